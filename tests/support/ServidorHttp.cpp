/*
 * Runs a small HTTP server on its own thread, so that a test can choose the replies and later
 * inspect what arrived. The constructor opens the listening socket and starts roda, which accepts
 * one connection at a time and passes it to atende; there the head is read, the current mode is
 * looked up and the reply is sent. The test thread and the server thread share Estado, whose
 * settings and counters are guarded by its mutex. A byte written to the pipe acorda ends the poll
 * waits; the destructor joins the thread before the shared descriptors are closed.
 */
#include "ServidorHttp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// atende reads the mode once per request, so a change made while a reply is being sent affects
// only later requests.
enum class Modo { Responde, NaoResponde, FechaSemResposta, SemFim, EcoDoPar, Cru };

[[noreturn]] void falhaSistema(const char* oque) {
    throw std::runtime_error(std::string(oque) + " failed: " + std::strerror(errno));
}

sockaddr_in loopback(quint16 porta) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Asks the kernel which port it assigned, since the sockets here are bound to port 0.
quint16 portaDe(int fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        falhaSistema("getsockname");
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
}

/// Socket bound to 127.0.0.1 on a free port.
int socketLigado() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        falhaSistema("socket");
    sockaddr_in a = loopback(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        falhaSistema("bind");
    }
    return fd;
}

/// Socket bound to every address of both families ([::], not IPv6-only) on
/// a free port: a client reaches it over 127.0.0.1 and over ::1.
int socketDuplaPilha() {
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        falhaSistema("socket");
    // IPV6_V6ONLY has to be cleared before bind; IPv4 clients then arrive on this socket too, with
    // addresses such as ::ffff:127.0.0.1.
    const int nao = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &nao, sizeof nao);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        falhaSistema("bind");
    }
    return fd;
}

/// The peer's address as text, an IPv4-mapped IPv6 address as plain IPv4.
QByteArray textoDoPar(const sockaddr_storage& a) {
    char texto[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, texto, sizeof texto);
        return texto;
    }
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        inet_ntop(AF_INET, v6.s6_addr + 12, texto, sizeof texto);
        return texto;
    }
    inet_ntop(AF_INET6, &v6, texto, sizeof texto);
    return texto;
}

// Unlisted codes get a filler phrase: 418 yields "HTTP/1.1 418 Status".
QByteArray razao(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

void enviaTudo(int fd, const QByteArray& dados) {
    qsizetype feito = 0;
    while (feito < dados.size()) {
        // send may take only part of the data: if 60 of 100 bytes go out, the next round starts at
        // offset 60 with 40 left. MSG_NOSIGNAL turns a closed connection into an error return
        // instead of a SIGPIPE, which would end the test process.
        ssize_t n = send(fd, dados.constData() + feito, size_t(dados.size() - feito), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the client went away: nothing to report to
        feito += n;
    }
}
} // namespace

// escuta, acorda and porta are set before the thread starts and do not change while it runs, so
// they are read without the mutex. The fields declared after the mutex need it for as long as the
// thread is running.
struct ServidorHttp::Estado {
    int escuta = -1;
    int acorda[2] = {-1, -1}; // self-pipe: the destructor writes, the thread wakes
    quint16 porta = 0;
    std::thread thread;

    mutable std::mutex mutex;
    Modo modo = Modo::Responde;
    int status = 200;
    QByteArray corpo;
    QList<QByteArray> cabecalhos;
    int pedidos = 0;
    int bloco = 0;
    int intervaloMs = 0;
    qint64 enviados = 0;
    QByteArray ultimo;
    QByteArray par;      // address of the latest client, IPv4 as plain IPv4
    QByteArray paraIpv4; // EcoDoPar: the answer to IPv4 clients, when set
    // Connections left unanswered by NaoResponde, owned here until the destructor closes them.
    std::vector<int> retidos;

    ~Estado() {
        for (int fd : retidos)
            close(fd);
        // A value of -1 marks a descriptor that was never opened, as when the server's constructor
        // throws midway.
        for (int fd : {escuta, acorda[0], acorda[1]})
            if (fd >= 0)
                close(fd);
    }

    /// Waits until `fd` is readable; false when told to stop.
    bool espera(int fd) {
        // The stop byte is never read from the pipe, so once written it makes this poll and later
        // ones return at once.
        pollfd p[2] = {{fd, POLLIN, 0}, {acorda[0], POLLIN, 0}};
        for (;;) {
            int r = poll(p, 2, -1);
            if (r < 0 && errno == EINTR)
                continue;
            // A stop wins even when fd is ready as well.
            if (r < 0 || (p[1].revents & POLLIN))
                return false;
            return true;
        }
    }

    /// Sends all of `dados` unless the client goes away or the server is
    /// stopping; never blocks on a client that stopped reading.
    bool enviaOuPara(int fd, const QByteArray& dados) {
        qsizetype feito = 0;
        while (feito < dados.size()) {
            pollfd p[2] = {{fd, POLLOUT, 0}, {acorda[0], POLLIN, 0}};
            const int r = poll(p, 2, -1);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 || (p[1].revents & POLLIN))
                return false;
            // POLLOUT promises only some room. Without MSG_DONTWAIT a large chunk could block
            // inside send, where the stop byte goes unnoticed.
            const ssize_t n = send(fd, dados.constData() + feito, size_t(dados.size() - feito),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0)
                return false;
            feito += n;
        }
        return true;
    }

    /// Waits `ms`; false when told to stop meanwhile.
    bool pausa(int ms) {
        if (ms <= 0)
            return true;
        pollfd p{acorda[0], POLLIN, 0};
        // Zero means the time ran out without a stop byte.
        return poll(&p, 1, ms) == 0;
    }

    // Frames one piece of a chunked body, with the size in hexadecimal: "abc" is announced as 3,
    // and 65536 bytes as 10000.
    static QByteArray pedaco(const QByteArray& dados) {
        return QByteArray::number(dados.size(), 16) + "\r\n" + dados + "\r\n";
    }

    void semFim(int fd, const QByteArray& inicio, int tamanho, int intervalo) {
        if (!enviaOuPara(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n" +
                                 pedaco(inicio)))
            return;
        const QByteArray enchimento = pedaco(QByteArray(tamanho, 'x'));
        // With an interval of 0 pausa does not look at the pipe, but enviaOuPara does before each
        // send, so a stop still ends the loop.
        while (pausa(intervalo) && enviaOuPara(fd, enchimento)) {
            std::lock_guard trava(mutex);
            // Adds the filler of a completely sent chunk; inicio and the chunk framing are not
            // counted.
            enviados += tamanho;
        }
    }

    /// Reads up to the end of the request head; false when the client
    /// closed first or the server is stopping.
    bool lePedido(int fd, QByteArray& cabeca) {
        char buf[4096];
        // The whole buffer is searched again after each read, so an end mark split between two
        // reads is still found.
        while (!cabeca.contains("\r\n\r\n")) {
            if (!espera(fd))
                return false;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            cabeca.append(buf, n);
        }
        // Adding 4 keeps the blank line: with the mark at index 30 the head is 34 bytes long.
        // Bytes read beyond it are dropped.
        cabeca.truncate(cabeca.indexOf("\r\n\r\n") + 4);
        return true;
    }

    // Takes over fd and closes it on every path but NaoResponde, which hands it to retidos.
    void atende(int fd, const QByteArray& deQuem) {
        QByteArray cabeca;
        if (!lePedido(fd, cabeca)) {
            close(fd);
            return;
        }
        Modo m;
        QByteArray resposta;
        {
            // The reply is put together under the lock but sent after its release, so a slow
            // client does not hold up the test's setters and getters.
            std::lock_guard trava(mutex);
            ++pedidos;
            ultimo = cabeca;
            par = deQuem;
            m = modo;
            if (m == Modo::EcoDoPar) {
                // A colon appears only in IPv6 text, because textoDoPar has already reduced mapped
                // addresses to dotted form.
                const bool ipv4 = !deQuem.contains(':');
                const QByteArray corpoPar =
                    corpoEco(ipv4 && !paraIpv4.isEmpty() ? paraIpv4 : deQuem);
                resposta = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                           QByteArray::number(corpoPar.size()) + "\r\nConnection: close\r\n\r\n" +
                           corpoPar;
                // The bytes are complete, so the local mode switches to the ordinary send below;
                // the configured mode stays as it was.
                m = Modo::Responde;
            } else if (m == Modo::Cru) {
                resposta = corpo;
                m = Modo::Responde;
            } else if (m == Modo::Responde) {
                resposta = "HTTP/1.1 " + QByteArray::number(status) + ' ' + razao(status) +
                           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           QByteArray::number(corpo.size()) + "\r\nConnection: close\r\n";
                for (const QByteArray& c : cabecalhos)
                    resposta += c + "\r\n";
                resposta += "\r\n" + corpo;
            } else if (m == Modo::NaoResponde) {
                // Returning here skips the close, and the thread is free for the next client.
                retidos.push_back(fd);
                return;
            }
        }
        if (m == Modo::SemFim) {
            QByteArray inicio;
            int tamanho, intervalo;
            {
                std::lock_guard trava(mutex);
                inicio = corpo;
                tamanho = bloco;
                intervalo = intervaloMs;
            }
            semFim(fd, inicio, tamanho, intervalo);
        }
        // FechaSemResposta matches no branch above and goes straight to the close, with nothing
        // sent.
        if (m == Modo::Responde)
            enviaTudo(fd, resposta);
        shutdown(fd, SHUT_WR);
        close(fd);
    }

    void roda() {
        while (espera(escuta)) {
            sockaddr_storage deQuem{};
            socklen_t n = sizeof deQuem;
            int fd = accept4(escuta, reinterpret_cast<sockaddr*>(&deQuem), &n, SOCK_CLOEXEC);
            if (fd >= 0)
                atende(fd, textoDoPar(deQuem));
        }
    }
};

ServidorHttp::ServidorHttp(Familias familias) : m(std::make_unique<Estado>()) {
    if (pipe2(m->acorda, O_CLOEXEC) != 0)
        falhaSistema("pipe2");
    m->escuta = familias == Familias::Ipv4 ? socketLigado() : socketDuplaPilha();
    // Listening starts before the thread does, so clients can connect as soon as the constructor
    // returns; they queue until accepted.
    if (listen(m->escuta, 16) != 0)
        falhaSistema("listen");
    m->porta = portaDe(m->escuta);
    // The raw pointer stays valid because Estado lives on the heap and the destructor joins the
    // thread before releasing it.
    m->thread = std::thread([e = m.get()] { e->roda(); });
}

ServidorHttp::~ServidorHttp() {
    if (m->thread.joinable()) {
        char c = 0;
        // The write is retried when interrupted: without the byte, an idle thread would stay in
        // poll and join would not return.
        while (write(m->acorda[1], &c, 1) < 0 && errno == EINTR) {
        }
        m->thread.join();
    }
}

quint16 ServidorHttp::porta() const {
    return m->porta;
}

QString ServidorHttp::url(const QString& caminho) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m->porta).arg(caminho);
}

void ServidorHttp::responde(int status, const QByteArray& corpo,
                            const QList<QByteArray>& cabecalhos) {
    std::lock_guard trava(m->mutex);
    m->modo = Modo::Responde;
    m->status = status;
    m->corpo = corpo;
    m->cabecalhos = cabecalhos;
}

// corpo holds the entire reply in this mode; status and cabecalhos keep their values but are not
// used.
void ServidorHttp::respondeCru(const QByteArray& resposta) {
    std::lock_guard trava(m->mutex);
    m->modo = Modo::Cru;
    m->corpo = resposta;
}

void ServidorHttp::naoResponde() {
    std::lock_guard trava(m->mutex);
    m->modo = Modo::NaoResponde;
}

void ServidorHttp::fechaSemResposta() {
    std::lock_guard trava(m->mutex);
    m->modo = Modo::FechaSemResposta;
}

// The enviados total is not reset here, so it adds up over successive endless replies.
void ServidorHttp::respondeSemFim(const QByteArray& inicio, int bloco, int intervaloMs) {
    std::lock_guard trava(m->mutex);
    m->modo = Modo::SemFim;
    m->corpo = inicio;
    m->bloco = bloco;
    m->intervaloMs = intervaloMs;
}

qint64 ServidorHttp::enviados() const {
    std::lock_guard trava(m->mutex);
    return m->enviados;
}

// An empty paraIpv4 also clears a substitute set by an earlier call.
void ServidorHttp::respondeEnderecoDoPar(const QByteArray& paraIpv4) {
    std::lock_guard trava(m->mutex);
    m->modo = Modo::EcoDoPar;
    m->paraIpv4 = paraIpv4;
}

QByteArray ServidorHttp::ultimoPar() const {
    std::lock_guard trava(m->mutex);
    return m->par;
}

int ServidorHttp::pedidos() const {
    std::lock_guard trava(m->mutex);
    return m->pedidos;
}

QByteArray ServidorHttp::ultimoPedido() const {
    std::lock_guard trava(m->mutex);
    return m->ultimo;
}

// m_porta is computed from m_fd, which relies on m_fd being declared first in the class.
PortaFechada::PortaFechada() : m_fd(socketLigado()), m_porta(portaDe(m_fd)) {}

PortaFechada::~PortaFechada() {
    close(m_fd);
}

QString PortaFechada::url() const {
    return QStringLiteral("http://127.0.0.1:%1/ip").arg(m_porta);
}

QByteArray preambuloEco() {
    return "<html><head><title>Current IP Check</title></head><body>Current IP Address: ";
}

QByteArray corpoEco(const QByteArray& endereco, const QByteArray& depois) {
    return preambuloEco() + endereco + depois;
}
