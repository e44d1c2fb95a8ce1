#include "PastaServico.h"

#include "Erro.h"
#include "NomesArquivos.h"
#include "UnidadeSystemd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString PASTA_SUGERIDA = QStringLiteral("/opt/norvaleip");

// What the programs write and rewrite as their own.
const QStringList GRAVADOS = {NomesArquivos::SISTEMA,    NomesArquivos::BASES,
                              NomesArquivos::ULTIMO_IP,  NomesArquivos::TESTE_IP,
                              NomesArquivos::SALVA_LOG,  NomesArquivos::SALVA_LOG1,
                              NomesArquivos::SALVA_LOG2, NomesArquivos::MARCADOR_SERVICO};

QStringList nomesDoPrograma(const QString& executavel) {
    return GRAVADOS +
           QStringList{QStringLiteral("NorvaleIP"),      QStringLiteral("NorvaleIPService"),
                       QFileInfo(executavel).fileName(), NomesArquivos::CONEXAO,
                       NomesArquivos::CONEXAO_EXEMPLO,   NomesArquivos::FUNDO,
                       NomesArquivos::FUNDO_LOGIN,       NomesArquivos::FOTO_USUARIO};
}

QString canonica(const QString& caminho) {
    const QString c = QFileInfo(caminho).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(caminho) : c;
}

// The home folder of an account other than the service's, if `pasta` is one.
QString contaComCasa(const QString& pasta) {
    QString conta;
    setpwent();
    while (const passwd* p = getpwent()) {
        if (!p->pw_dir || !p->pw_name || CONTA_SERVICO == QLatin1String(p->pw_name))
            continue;
        const QString casa = QFile::decodeName(p->pw_dir);
        if (casa != QLatin1String("/") && canonica(casa) == pasta) {
            conta = QFile::decodeName(p->pw_name);
            break;
        }
    }
    endpwent();
    return conta;
}

[[noreturn]] void recusa(const QString& pasta, const QString& porque) {
    throw Erro(QStringLiteral("%1 is not a folder of the program's own: %2. Registration gives the "
                              "program's folder to the group %3 with group write, so it must hold "
                              "the program alone: put NorvaleIPService and NorvaleIP in a folder "
                              "of their own, such as %4, and run INSTALL from there")
                   .arg(pasta, porque, CONTA_SERVICO, PASTA_SUGERIDA));
}

struct Descritor {
    int fd;
    ~Descritor() {
        if (fd >= 0)
            ::close(fd);
    }
};

QString textoErrno(int erro) {
    return QString::fromLocal8Bit(std::strerror(erro));
}
} // namespace

QStringList pastasDoSistema() {
    return {QStringLiteral("/"),
            QStringLiteral("/bin"),
            QStringLiteral("/boot"),
            QStringLiteral("/dev"),
            QStringLiteral("/etc"),
            QStringLiteral("/home"),
            QStringLiteral("/lib"),
            QStringLiteral("/lib32"),
            QStringLiteral("/lib64"),
            QStringLiteral("/libx32"),
            QStringLiteral("/media"),
            QStringLiteral("/mnt"),
            QStringLiteral("/opt"),
            QStringLiteral("/proc"),
            QStringLiteral("/root"),
            QStringLiteral("/run"),
            QStringLiteral("/sbin"),
            QStringLiteral("/srv"),
            QStringLiteral("/sys"),
            QStringLiteral("/tmp"),
            QStringLiteral("/usr"),
            QStringLiteral("/usr/bin"),
            QStringLiteral("/usr/games"),
            QStringLiteral("/usr/include"),
            QStringLiteral("/usr/lib"),
            QStringLiteral("/usr/lib32"),
            QStringLiteral("/usr/lib64"),
            QStringLiteral("/usr/libexec"),
            QStringLiteral("/usr/local"),
            QStringLiteral("/usr/local/bin"),
            QStringLiteral("/usr/local/etc"),
            QStringLiteral("/usr/local/games"),
            QStringLiteral("/usr/local/lib"),
            QStringLiteral("/usr/local/sbin"),
            QStringLiteral("/usr/local/share"),
            QStringLiteral("/usr/sbin"),
            QStringLiteral("/usr/share"),
            QStringLiteral("/usr/src"),
            QStringLiteral("/var"),
            QStringLiteral("/var/lib"),
            QStringLiteral("/var/local"),
            QStringLiteral("/var/opt"),
            QStringLiteral("/var/tmp")};
}

bool ehDoPrograma(const QString& nome, const QString& executavel) {
    const QStringList nomes = nomesDoPrograma(executavel);
    if (nomes.contains(nome))
        return true;
    // A replacement that a write left behind when it was cut short.
    static const QRegularExpression sobra(QStringLiteral("^(.+)\\.novo-[0-9a-z]+$"));
    const QRegularExpressionMatch m = sobra.match(nome);
    return m.hasMatch() && GRAVADOS.contains(m.captured(1));
}

void recusaPastaAlheia(const QString& executavel) {
    const QString pasta = canonica(QFileInfo(executavel).absolutePath());
    for (const QString& doSistema : pastasDoSistema())
        if (canonica(doSistema) == pasta)
            recusa(pasta, QStringLiteral("it is a standard system folder"));
    const QString conta = contaComCasa(pasta);
    if (!conta.isEmpty())
        recusa(pasta, QStringLiteral("it is the home folder of the account %1").arg(conta));

    const QDir dir(pasta);
    if (!dir.exists())
        throw Erro(QStringLiteral("The program's folder %1 does not exist").arg(pasta));
    QStringList alheios;
    for (const QString& nome : dir.entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (!ehDoPrograma(nome, executavel))
            alheios << nome;
    if (alheios.isEmpty())
        return;
    constexpr qsizetype mostrados = 5;
    QString lista = alheios.mid(0, mostrados).join(QStringLiteral(", "));
    if (alheios.size() > mostrados)
        lista += QStringLiteral(" and %1 more").arg(alheios.size() - mostrados);
    recusa(pasta, QStringLiteral("it holds %1 besides the program's files").arg(lista));
}

void daArquivosAoGrupoDaPasta(const QString& executavel) {
    const QString pasta = QFileInfo(executavel).absolutePath();
    struct stat dir {};
    if (::stat(QFile::encodeName(pasta).constData(), &dir) != 0)
        throw Erro(QStringLiteral("cannot read the group of %1: %2").arg(pasta, textoErrno(errno)));
    for (const QString& nome : GRAVADOS + QStringList{NomesArquivos::CONEXAO}) {
        const QString caminho = arquivoDaPasta(pasta, nome);
        // Never through a link, never waiting on a FIFO: members of the group
        // may put anything under these names.
        Descritor d{::open(QFile::encodeName(caminho).constData(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        if (d.fd < 0) {
            if (errno == ENOENT || errno == ELOOP)
                continue;
            throw Erro(QStringLiteral("cannot open %1: %2").arg(caminho, textoErrno(errno)));
        }
        struct stat st {};
        if (::fstat(d.fd, &st) != 0)
            throw Erro(QStringLiteral("cannot read %1: %2").arg(caminho, textoErrno(errno)));
        if (!S_ISREG(st.st_mode))
            continue;
        const mode_t modo = nome == NomesArquivos::CONEXAO
                                ? (st.st_mode & 07777)
                                : (st.st_mode & 07777) | S_IRGRP | S_IWGRP;
        if ((st.st_gid != dir.st_gid && ::fchown(d.fd, uid_t(-1), dir.st_gid) != 0) ||
            ((st.st_mode & 07777) != modo && ::fchmod(d.fd, modo) != 0))
            throw Erro(QStringLiteral("cannot give %1 to the group of %2: %3")
                           .arg(caminho, pasta, textoErrno(errno)));
    }
}
