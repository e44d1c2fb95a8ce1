/*
 * Decides whether the folder of an executable may be shared with the service's group, then moves
 * the program's files there to that group in a way that can be undone. recusaPastaAlheia is the
 * gate and throws at the first test the folder fails. TEntregaPasta then keeps the folder and the
 * files open, so later steps act on the files that were examined, whatever their names lead to by
 * then. The order matters: construct it, let the caller change the folder's group and mode, call
 * daArquivos, and call desfaz if a step fails.
 */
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
#include <utility>

namespace {
const QString PASTA_SUGERIDA = QStringLiteral("/opt/norvaleip");

// What the programs write and rewrite as their own.
const QStringList GRAVADOS = {NomesArquivos::SISTEMA,    NomesArquivos::BASES,
                              NomesArquivos::ULTIMO_IP,  NomesArquivos::TESTE_IP,
                              NomesArquivos::SALVA_LOG,  NomesArquivos::SALVA_LOG1,
                              NomesArquivos::SALVA_LOG2, NomesArquivos::MARCADOR_SERVICO};

// The executable's own file name is added, so a renamed binary still counts. A new file that the
// programs write belongs in GRAVADOS instead, because that list also drives the handover and the
// match of leftovers.
QStringList nomesDoPrograma(const QString& executavel) {
    return GRAVADOS + QStringList{QStringLiteral("NorvaleIP"),
                                  QStringLiteral("NorvaleIPService"),
                                  QStringLiteral("NorvaleIPCentral"),
                                  QFileInfo(executavel).fileName(),
                                  NomesArquivos::CONEXAO,
                                  NomesArquivos::CONEXAO_EXEMPLO,
                                  NomesArquivos::FUNDO,
                                  NomesArquivos::FUNDO_LOGIN,
                                  NomesArquivos::FOTO_USUARIO};
}

// canonicalFilePath is empty for a path that does not exist. The cleaned path stands in then, so
// an absent /libx32 still compares as /libx32 rather than as an empty string.
QString canonica(const QString& caminho) {
    const QString c = QFileInfo(caminho).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(caminho) : c;
}

// The home folder of an account other than the service's, if `pasta` is one.
QString contaComCasa(const QString& pasta) {
    QString conta;
    // Rewinds the account database, since an earlier walk in this process may have left it part
    // way.
    setpwent();
    while (const passwd* p = getpwent()) {
        if (!p->pw_dir || !p->pw_name || CONTA_SERVICO == QLatin1String(p->pw_name))
            continue;
        const QString casa = QFile::decodeName(p->pw_dir);
        // `pasta` must already be resolved, since only the home is resolved here. Accounts whose
        // home is / are passed over; / itself is refused through pastasDoSistema.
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
    // The greedy group takes everything up to the last .novo- suffix: with X in GRAVADOS,
    // X.novo-3f is accepted, while X.novo-3F and X.novo-1.novo-2 are not.
    const QRegularExpressionMatch m = sobra.match(nome);
    return m.hasMatch() && GRAVADOS.contains(m.captured(1));
}

// Returns the first match, so the order of lugaresOcultos decides which setting the message names.
// The added slash keeps to whole path parts: /home covers /home/x/app but not /homes/app.
std::optional<TLugarOculto> lugarQueOculta(const QString& pasta) {
    for (const TLugarOculto& lugar : lugaresOcultos())
        // Where the place itself is a link (/home to /var/home), the mount
        // covers what it leads to.
        for (const QString& oculto : {QDir::cleanPath(lugar.pasta), canonica(lugar.pasta)})
            if (pasta == oculto || pasta.startsWith(oculto + QLatin1Char('/')))
                return lugar;
    return std::nullopt;
}

void recusaPastaAlheia(const QString& executavel) {
    const QString pasta = canonica(QFileInfo(executavel).absolutePath());
    for (const QString& doSistema : pastasDoSistema())
        if (canonica(doSistema) == pasta)
            recusa(pasta, QStringLiteral("it is a standard system folder"));
    if (const std::optional<TLugarOculto> lugar = lugarQueOculta(pasta))
        throw Erro(QStringLiteral("%1 is out of the service's reach: the unit's %2 hides %3 from "
                                  "the service. Put NorvaleIPService and NorvaleIP in a folder of "
                                  "their own, such as %4, and run INSTALL from there")
                       .arg(pasta, lugar->ajuste, lugar->pasta, PASTA_SUGERIDA));
    const QString conta = contaComCasa(pasta);
    if (!conta.isEmpty())
        recusa(pasta, QStringLiteral("it is the home folder of the account %1").arg(conta));

    const QDir dir(pasta);
    // canonica returns a path for a missing folder too, so existence is tested here; otherwise the
    // empty listing below would pass as a folder without foreign entries.
    if (!dir.exists())
        throw Erro(QStringLiteral("The program's folder %1 does not exist").arg(pasta));
    QStringList alheios;
    // Hidden and System bring in dot files, broken links, sockets and FIFOs, which a plain listing
    // would leave out of the check.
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

namespace {
QString donoDe(uid_t uid) {
    const passwd* p = getpwuid(uid);
    return p && p->pw_name ? QFile::decodeName(p->pw_name) : QString::number(uid);
}

// Why a file under one of the program's names is not given to the group;
// empty when it is.
QString porqueDeixar(const struct stat& st) {
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    // Also catches a count of 0, which fstat reports for a file deleted while its descriptor is
    // open.
    if (st.st_nlink != 1)
        return QStringLiteral("it has %1 hard links, and the group would reach its other names too")
            .arg(st.st_nlink);
    // Null while the account does not exist, for example before a first registration has created
    // it; then only files owned by root qualify.
    const passwd* servico = getpwnam(CONTA_SERVICO.toLatin1().constData());
    if (st.st_uid != 0 && !(servico && servico->pw_uid == st.st_uid))
        return QStringLiteral("it belongs to %1, not to root or %2")
            .arg(donoDe(st.st_uid), CONTA_SERVICO);
    return {};
}

QString grupoEModo(const struct stat& st) {
    return QStringLiteral("group %1, mode %2")
        .arg(st.st_gid)
        .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
}
} // namespace

TEntregaPasta::TEntregaPasta(const QString& executavel)
    : m_pasta(canonica(QFileInfo(executavel).absolutePath())) {
    // The destructor does not run for an object whose constructor throws, so the descriptors
    // opened so far are closed here before the error goes on.
    try {
        m_fdPasta = ::open(QFile::encodeName(m_pasta).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // This snapshot is what desfaz returns the folder to, so the object has to exist before
        // the caller changes the folder's group or mode.
        if (m_fdPasta < 0 || ::fstat(m_fdPasta, &m_pastaAntes) != 0)
            throw Erro(QStringLiteral("cannot open the program's folder %1: %2")
                           .arg(m_pasta, textoErrno(errno)));
        for (const QString& nome : GRAVADOS + QStringList{NomesArquivos::CONEXAO}) {
            const QString caminho = arquivoDaPasta(m_pasta, nome);
            const QByteArray nome8 = QFile::encodeName(nome);
            struct stat st {};
            // Describes a link rather than its target, which porqueDeixar depends on. A missing
            // file is no error and is passed over.
            if (::fstatat(m_fdPasta, nome8.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                throw Erro(QStringLiteral("cannot read %1: %2").arg(caminho, textoErrno(errno)));
            }
            const QString porque = porqueDeixar(st);
            if (!porque.isEmpty()) {
                m_deixados << QStringLiteral("%1 was not given to the group %2: %3")
                                  .arg(caminho, CONTA_SERVICO, porque);
                continue;
            }
            // Never through a link, never waiting on a FIFO: members of the
            // group may put anything under these names.
            TArquivo a;
            a.caminho = caminho;
            a.escrito = nome != NomesArquivos::CONEXAO;
            a.fd = ::openat(m_fdPasta, nome8.constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (a.fd < 0)
                throw Erro(QStringLiteral("cannot open %1: %2").arg(caminho, textoErrno(errno)));
            // Stored before the next check can throw, so that fecha finds the descriptor and
            // closes it.
            m_arquivos.push_back(a);
            if (::fstat(a.fd, &m_arquivos.back().antes) != 0)
                throw Erro(QStringLiteral("cannot read %1: %2").arg(caminho, textoErrno(errno)));
            // fstatat and openat look the name up separately. Device and inode together identify
            // the file, so a difference means that the checks above were made on another one.
            if (m_arquivos.back().antes.st_ino != st.st_ino ||
                m_arquivos.back().antes.st_dev != st.st_dev)
                throw Erro(
                    QStringLiteral("%1 was replaced while INSTALL looked at it").arg(caminho));
        }
    } catch (...) {
        fecha();
        throw;
    }
}

TEntregaPasta::~TEntregaPasta() {
    fecha();
}

void TEntregaPasta::fecha() {
    for (TArquivo& a : m_arquivos)
        if (a.fd >= 0)
            ::close(std::exchange(a.fd, -1));
    if (m_fdPasta >= 0)
        ::close(std::exchange(m_fdPasta, -1));
}

void TEntregaPasta::daArquivos() {
    // The target group is read from the folder as it is now; run before the caller's change, this
    // would hand out the old group.
    struct stat pasta {};
    if (::fstat(m_fdPasta, &pasta) != 0)
        throw Erro(
            QStringLiteral("cannot read the group of %1: %2").arg(m_pasta, textoErrno(errno)));
    for (TArquivo& a : m_arquivos) {
        struct stat agora {};
        if (::fstat(a.fd, &agora) != 0)
            throw Erro(QStringLiteral("cannot read %1: %2").arg(a.caminho, textoErrno(errno)));
        // A hard link made since the first look would take the group too.
        const QString porque = porqueDeixar(agora);
        if (!porque.isEmpty())
            throw Erro(QStringLiteral("%1 changed while INSTALL ran: %2").arg(a.caminho, porque));
        // Bits are added and none taken away: a written file goes from 0640 or 0600 to 0660, while
        // the option file at 0640 stays there.
        const mode_t modo =
            a.escrito ? (agora.st_mode & 07777) | S_IRGRP | S_IWGRP : (agora.st_mode & 07777);
        if (agora.st_gid == pasta.st_gid && (agora.st_mode & 07777) == modo)
            continue;
        // Noted first: a file whose group changed but not its mode goes back too.
        a.antes = agora;
        // `antes` now holds the state just before the change instead of the constructor's, and
        // this mark tells desfaz to go back to it.
        a.mudado = true;
        // Root's chown clears set-user-ID bits; the mode goes on after it.
        if (::fchown(a.fd, uid_t(-1), pasta.st_gid) != 0 || ::fchmod(a.fd, modo) != 0)
            throw Erro(QStringLiteral("cannot give %1 to the group of %2: %3")
                           .arg(a.caminho, m_pasta, textoErrno(errno)));
    }
}

// Goes on after a failure and collects it, so one stubborn file does not keep the others from
// being put back.
QStringList TEntregaPasta::desfaz() {
    QStringList falhas;
    const auto volta = [&](int fd, const QString& caminho, const struct stat& antes) {
        struct stat agora {};
        if (::fstat(fd, &agora) == 0 && agora.st_gid == antes.st_gid &&
            (agora.st_mode & 07777) == (antes.st_mode & 07777))
            return;
        // uid_t(-1) leaves the owner alone. The mode follows the group because changing the group
        // may clear set-ID bits, which fchmod then restores.
        if (::fchown(fd, uid_t(-1), antes.st_gid) != 0 || ::fchmod(fd, antes.st_mode & 07777) != 0)
            falhas << QStringLiteral("%1 could not be put back to %2: %3")
                          .arg(caminho, grupoEModo(antes), textoErrno(errno));
    };
    // Clearing the mark makes a second call skip these files, including one that could not be put
    // back.
    for (auto a = m_arquivos.rbegin(); a != m_arquivos.rend(); ++a)
        if (std::exchange(a->mudado, false))
            volta(a->fd, a->caminho, a->antes);
    // The caller changed the folder, so no mark exists for it; volta compares it with the snapshot
    // and does nothing when group and mode already match.
    volta(m_fdPasta, m_pasta, m_pastaAntes);
    return falhas;
}
