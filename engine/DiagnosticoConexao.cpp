#include "DiagnosticoConexao.h"

#include "ArquivoOpcoes.h"
#include "Erro.h"
#include "Mensagens.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <errmsg.h>
#include <mysql.h>

namespace {
// Why a connect failed, in Portuguese; `ingles`, when given, the same for
// the journal.
QString motivoDoErro(int erro, int limiteMs, QString* ingles) {
    QString en, pt;
    switch (erro) {
    case 0:
        break;
    case ECONNREFUSED:
        en = QStringLiteral("the connection was refused (no server listens on that port, or a "
                            "firewall rejects it)");
        pt = QStringLiteral("a conexão foi recusada (nenhum servidor atende nessa porta, ou um "
                            "firewall a rejeita)");
        break;
    case ETIMEDOUT:
        en = QStringLiteral("no answer within %1 s (the server is off, or a firewall drops the "
                            "connection)")
                 .arg(limiteMs / 1000.0);
        pt = QStringLiteral("sem resposta em %1 s (o servidor está desligado, ou um firewall "
                            "descarta a conexão)")
                 .arg(limiteMs / 1000.0);
        break;
    case EHOSTUNREACH:
    case ENETUNREACH:
        en = QStringLiteral("the server cannot be reached from this machine (no route)");
        pt = QStringLiteral("o servidor não pode ser alcançado desta máquina (não há rota)");
        break;
    default:
        en = pt = QString::fromLocal8Bit(std::strerror(erro));
        break;
    }
    if (ingles)
        *ingles = en;
    return pt;
}

// Why the option file was not there for the library: absent, or a link
// that leads nowhere, which is a different fault to fix.
QString semArquivo(const QString& cnf) {
    const QByteArray nome = QFile::encodeName(cnf);
    struct stat st {};
    if (::lstat(nome.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return QStringLiteral("Não existe %1").arg(cnf);
    const int erro = ::stat(nome.constData(), &st) == 0 ? 0 : errno;
    const QString alvo = QFile::symLinkTarget(cnf);
    if (erro == ELOOP)
        return QStringLiteral("%1 é um link simbólico em laço (leva, por outros links, a si "
                              "mesmo) e não leva a arquivo algum")
            .arg(cnf);
    if (erro == ENOENT)
        return QStringLiteral("%1 é um link simbólico para %2, que não existe").arg(cnf, alvo);
    return QStringLiteral("%1 é um link simbólico para %2, que não pode ser alcançado (%3)")
        .arg(cnf, alvo, QString::fromLocal8Bit(std::strerror(erro)));
}

// The last value of each option the client library read, as it reads them.
// A file the library drops whole (a byte-order mark) leaves its defaults.
QMap<QString, QString> opcoesDoCliente(const QString& cnf) {
    QMap<QString, QString> opcoes;
    try {
        for (const TOpcaoArquivo& o : leOpcoesCliente(cnf, QFileInfo(cnf).absolutePath())) {
            if (o.valor)
                opcoes.insert(o.chave, *o.valor);
            else if (o.semFimDeLinha)
                opcoes.remove(o.chave);
        }
    } catch (const Erro&) {
        opcoes.clear();
    }
    return opcoes;
}

// The library's numbers: atoi() of the value ("tcp" is 0).
int numeroDaBiblioteca(const QString& valor) {
    return std::atoi(valor.toUtf8().constData());
}

struct Soquete {
    int fd;
    ~Soquete() {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

QString motivoFalhaTcp(const QString& host, unsigned int porta, int limiteMs, QString* ingles) {
    if (ingles)
        ingles->clear();
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    dica.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* enderecos = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(porta).constData(), &dica,
                    &enderecos) != 0)
        return {};
    // The first address is the one the client library tries first too.
    const addrinfo* a = enderecos;
    Soquete s{
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol)};
    if (s.fd < 0) {
        const int erro = errno;
        freeaddrinfo(enderecos);
        return motivoDoErro(erro, limiteMs, ingles);
    }
    int erro = ::connect(s.fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    freeaddrinfo(enderecos);
    if (erro == EINPROGRESS) {
        pollfd p{s.fd, POLLOUT, 0};
        const int pronto = ::poll(&p, 1, limiteMs);
        if (pronto == 0)
            return motivoDoErro(ETIMEDOUT, limiteMs, ingles);
        socklen_t tamanho = sizeof erro;
        if (pronto < 0 || ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho) != 0)
            erro = errno;
    }
    return motivoDoErro(erro, limiteMs, ingles);
}

QString explicaFalhaDeConexao(unsigned int codigo, const QString& cliente, const QString& cnf,
                              bool temArquivo, qint64 decorridoMs, unsigned int limiteConexaoS,
                              QString* ingles) {
    // What the client read from the file, read again the library's way,
    // since the library keeps none of it after a failed connect.
    const QMap<QString, QString> opcoes =
        temArquivo ? opcoesDoCliente(cnf) : QMap<QString, QString>();
    const QString host = opcoes.value(QStringLiteral("host"));
    const QString servidor = host.isEmpty() ? QStringLiteral("localhost") : host;
    const int portaLida = numeroDaBiblioteca(opcoes.value(QStringLiteral("port")));
    const unsigned int porta = portaLida > 0 ? unsigned(portaLida) : MYSQL_PORT;
    const QString soquete = opcoes.value(QStringLiteral("socket"));
    // "localhost" means the local socket unless TCP was asked for; the
    // library takes the protocol as a number only (1: TCP), "tcp" reads 0.
    const bool viaSoquete =
        servidor == QStringLiteral("localhost") &&
        numeroDaBiblioteca(opcoes.value(QStringLiteral("protocol"))) != MYSQL_PROTOCOL_TCP;

    QString onde, ondeEn;
    QString motivo, motivoEn;
    const bool semConexao =
        codigo == CR_CONNECTION_ERROR || codigo == CR_CONN_HOST_ERROR || codigo == CR_UNKNOWN_HOST;
    if (viaSoquete) {
        const QString caminho = soquete.isEmpty() ? QStringLiteral(MARIADB_UNIX_ADDR) : soquete;
        onde = QStringLiteral("o soquete local %1").arg(caminho);
        ondeEn = QStringLiteral("the local socket %1").arg(caminho);
        if (semConexao) {
            motivo = QStringLiteral("nenhum servidor atende ali");
            motivoEn = QStringLiteral("no server listens there");
        }
    } else if (codigo == CR_UNKNOWN_HOST) {
        // The library has just looked the name up; another lookup would tell
        // nothing more and could wait without limit.
        onde = QStringLiteral("%1, porta %2").arg(servidor).arg(porta);
        ondeEn = QStringLiteral("%1 port %2").arg(servidor).arg(porta);
        motivo = QStringLiteral("o nome do servidor não pôde ser resolvido");
        motivoEn = QStringLiteral("the server's name could not be resolved");
    } else {
        onde = QStringLiteral("%1, porta %2").arg(servidor).arg(porta);
        ondeEn = QStringLiteral("%1 port %2").arg(servidor).arg(porta);
        if (semConexao) {
            // The client spent its whole time limit: the peer never answered.
            if (decorridoMs >= qint64(limiteConexaoS) * 1000 - 500) {
                motivo = QStringLiteral("sem resposta em %1 s").arg(limiteConexaoS);
                motivoEn = QStringLiteral("no answer within %1 s").arg(limiteConexaoS);
            } else {
                motivo = motivoFalhaTcp(servidor, porta, 3000, &motivoEn);
            }
        }
    }
    // Refusals of the server itself (user, password, database, host) and
    // whatever the socket check could not tell.
    if (motivo.isEmpty())
        motivo = Mensagens::causaBanco(codigo);
    const QString configuracao =
        temArquivo
            ? QStringLiteral("As configurações da conexão ficam em %1, grupo [client].").arg(cnf)
            : QStringLiteral("%1, então foram tentados os valores padrão da "
                             "biblioteca cliente; crie-o a partir de norvaleip.cnf.sample.")
                  .arg(semArquivo(cnf));
    // The journal's words carry the same diagnosis; the client's own
    // message may name the wrong cause ("(115)").
    if (ingles)
        *ingles = motivoEn.isEmpty() ? QStringLiteral("at %1").arg(ondeEn)
                                     : QStringLiteral("at %1: %2").arg(ondeEn, motivoEn);
    QString texto = QStringLiteral("Sem conexão com o banco central em %1").arg(onde);
    if (!motivo.isEmpty())
        texto += QStringLiteral(": ") + motivo;
    return texto + QStringLiteral(". ") + configuracao + QStringLiteral(" (") + cliente +
           QStringLiteral(")");
}
