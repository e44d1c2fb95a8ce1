#include "DiagnosticoConexao.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString motivoDoErro(int erro, int limiteMs) {
    switch (erro) {
    case 0:
        return {};
    case ECONNREFUSED:
        return QStringLiteral("the connection was refused (no server listens on that port, or a "
                              "firewall rejects it)");
    case ETIMEDOUT:
        return QStringLiteral("no answer within %1 s (the host is down, or a firewall drops "
                              "the connection)")
            .arg(limiteMs / 1000.0);
    case EHOSTUNREACH:
    case ENETUNREACH:
        return QStringLiteral("the host cannot be reached from this machine (no route)");
    default:
        return QString::fromLocal8Bit(std::strerror(erro));
    }
}

struct Soquete {
    int fd;
    ~Soquete() {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

QString motivoFalhaTcp(const QString& host, unsigned int porta, int limiteMs) {
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    addrinfo* enderecos = nullptr;
    const int r = getaddrinfo(host.toUtf8().constData(), QByteArray::number(porta).constData(),
                              &dica, &enderecos);
    if (r != 0)
        return QStringLiteral("the host name cannot be resolved (%1)")
            .arg(QString::fromLocal8Bit(gai_strerror(r)));
    // The first address is the one the client library tries first too.
    const addrinfo* a = enderecos;
    Soquete s{
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol)};
    if (s.fd < 0) {
        const int erro = errno;
        freeaddrinfo(enderecos);
        return motivoDoErro(erro, limiteMs);
    }
    int erro = ::connect(s.fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    freeaddrinfo(enderecos);
    if (erro == EINPROGRESS) {
        pollfd p{s.fd, POLLOUT, 0};
        const int pronto = ::poll(&p, 1, limiteMs);
        if (pronto == 0)
            return motivoDoErro(ETIMEDOUT, limiteMs);
        socklen_t tamanho = sizeof erro;
        if (pronto < 0 || ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho) != 0)
            erro = errno;
    }
    return motivoDoErro(erro, limiteMs);
}
