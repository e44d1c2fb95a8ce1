// INSTALL through the real binary, in a private mount namespace: the unit
// folder, /etc/passwd and /etc/group the binary sees are copies (a tmpfs and
// bind mounts), systemd-sysusers and systemctl are stand-ins that only note
// their calls, and the places a case needs (/home, /tmp, ...) are empty
// tmpfs mounts, so the host stays as it was. chgrp and chmod are the real
// ones, on the test's program folder, which the namespace shows where the
// case puts it.
#include "Ambiente.h"
#include "UnidadeSystemd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <grp.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Mounts, then runs the binary with INSTALL and keeps the unit it wrote.
//   $1 support folder (passwd, group, stand-ins in ferramentas/, outputs),
//      seen as /mnt: it stays reachable when /tmp is covered
//   $2 the program's folder  $3 where the program's folder appears
//   $4 places covered with an empty tmpfs first  $5 a link to $3 to run through
const char* const ROTEIRO = R"sh(set -e
mount --bind "$1" /mnt
mkdir -p /mnt/programa
mount --bind "$2" /mnt/programa
mount -t tmpfs tmpfs /etc/systemd/system
mount --bind /mnt/passwd /etc/passwd
mount --bind /mnt/group /etc/group
for lugar in $4; do mount -t tmpfs tmpfs "$lugar"; done
if [ "$3" != /mnt/programa ]; then
  mkdir -p "$3"
  mount --bind /mnt/programa "$3"
fi
bin="$3/NorvaleIPService"
if [ -n "$5" ]; then
  mkdir -p "$(dirname "$5")"
  ln -s "$3" "$5"
  bin="$5/NorvaleIPService"
fi
rc=0
PATH="/mnt/ferramentas:$PATH" "$bin" INSTALL >/mnt/stdout 2>/mnt/stderr || rc=$?
cp /etc/systemd/system/NorvaleIPServico.service /mnt/unidade 2>/dev/null || true
exit "$rc"
)sh";

// The program's folder as the namespace shows it when a case puts it nowhere else.
const QString PASTA_PADRAO = QStringLiteral("/mnt/programa");

gid_t idLivre(gid_t desde) {
    for (gid_t id = desde;; ++id)
        if (!getpwuid(uid_t(id)) && !getgrgid(id))
            return id;
}

QByteArray leArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Group, mode, owner, device and inode of one entry, never through a link.
struct Estado {
    gid_t grupo = 0;
    mode_t modo = 0;
    uid_t dono = 0;
    dev_t dispositivo = 0;
    ino_t inode = 0;
    bool operator==(const Estado&) const = default;
};

void PrintTo(const Estado& e, std::ostream* os) {
    *os << e.dono << ':' << e.grupo << ' ' << std::oct << e.modo << std::dec << " inode "
        << e.inode;
}

Estado estado(const QString& caminho) {
    struct stat st {};
    if (::lstat(QFile::encodeName(caminho).constData(), &st) != 0)
        return {};
    return {st.st_gid, mode_t(st.st_mode & 07777), st.st_uid, st.st_dev, st.st_ino};
}

// Where a case shows the program's folder.
struct Lugar {
    QString pasta = PASTA_PADRAO; // the program's folder
    QString cobertos;             // places under an empty tmpfs, blank-separated
    QString atalho;               // a link to the folder to run the binary through
};

class PastaServico : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "a private mount namespace needs root (unshare, mount)";
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            GTEST_SKIP() << "unshare is not installed (package util-linux)";
        if (!QFileInfo(QStringLiteral("/etc/systemd/system")).isDir() ||
            !QFileInfo(QStringLiteral("/mnt")).isDir())
            GTEST_SKIP() << "no /etc/systemd/system to hide or no /mnt";
        binario = programa.arquivo("NorvaleIPService");
        ASSERT_TRUE(QFile::copy(QStringLiteral(NORVALEIP_SERVICE_BIN), binario));
        binario = QFileInfo(binario).canonicalFilePath();
        gravaCnfPortaFechada(programa);

        // The service account as the system would have it after
        // systemd-sysusers, in copies the binary alone sees.
        const group* g = getgrnam("norvaleip");
        grupo = g ? g->gr_gid : idLivre(61000);
        const passwd* conta = getpwnam("norvaleip");
        contaServico = conta ? conta->pw_uid : uid_t(grupo);
        QByteArray passwd = leArquivo(QStringLiteral("/etc/passwd"));
        QByteArray grupos = leArquivo(QStringLiteral("/etc/group"));
        if (!conta)
            passwd += "norvaleip:x:" + QByteArray::number(contaServico) + ":" +
                      QByteArray::number(grupo) + "::/nonexistent:/usr/sbin/nologin\n";
        if (!g)
            grupos += "norvaleip:x:" + QByteArray::number(grupo) + ":\n";
        apoio.grava("passwd", passwd);
        apoio.grava("group", grupos);
        ASSERT_TRUE(QDir(apoio.caminho()).mkpath("ferramentas"));
        for (const char* ferramenta : {"systemctl", "systemd-sysusers"}) {
            const QString arquivo =
                apoio.arquivo(QStringLiteral("ferramentas/") + QLatin1String(ferramenta));
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> /mnt/chamadas\n");
            if (QByteArray(ferramenta) == "systemctl")
                f.write("if [ -e /mnt/systemctl-falha ]; then\n"
                        "  echo 'Failed to do it: simulated refusal' >&2; exit 1\nfi\n");
            f.close();
            QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    /// INSTALL with the program's folder where `lugar` shows it. The exit
    /// status, or -1.
    int instala(const Lugar& lugar = {}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.remove(QStringLiteral("NOTIFY_SOCKET"));
        ambiente.remove(QStringLiteral("JOURNAL_STREAM"));
        p.setProcessEnvironment(ambiente);
        p.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                 QStringLiteral("private"), QStringLiteral("--"), QStringLiteral("sh"),
                 QStringLiteral("-c"), QString::fromUtf8(ROTEIRO), QStringLiteral("sh"),
                 apoio.caminho(), programa.caminho(), lugar.pasta, lugar.cobertos, lugar.atalho});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        roteiro = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString texto(const char* nome) const {
        return apoio.existe(QLatin1String(nome)) ? QString::fromUtf8(apoio.le(QLatin1String(nome)))
                                                 : QString();
    }
    QString relato() const { return roteiro + texto("stdout") + texto("stderr"); }
    /// The program's folder and every entry in it.
    std::map<QString, Estado> estados() const {
        std::map<QString, Estado> e{{QStringLiteral("."), estado(programa.caminho())}};
        for (const QString& nome :
             QDir(programa.caminho())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            e[nome] = estado(programa.arquivo(nome));
        return e;
    }

    PastaTemp programa;
    PastaTemp apoio;
    QString binario;
    gid_t grupo = 0;
    uid_t contaServico = 0;
    QString roteiro;
};

// `sudo /usr/local/bin/NorvaleIPService INSTALL` must not open root's PATH
// to the group that desktop users join.
TEST_F(PastaServico, InstallRefusesAStandardSystemFolderAndSaysWhereToPutTheProgram) {
    for (const QString& pasta : {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt")}) {
        SCOPED_TRACE(pasta.toStdString());
        if (!QFileInfo(pasta).isDir())
            continue;
        QFile::remove(apoio.arquivo("chamadas"));
        EXPECT_NE(instala({pasta, pasta, {}}), 0) << relato().toStdString();
        const QString erros = texto("stderr");
        EXPECT_TRUE(erros.contains(QStringLiteral("Service \"Norvale IP Service\" failed to "
                                                  "install with error: \"%1 is not a folder of "
                                                  "the program's own: it is a standard system "
                                                  "folder")
                                       .arg(pasta)))
            << relato().toStdString();
        EXPECT_TRUE(erros.contains("such as /opt/norvaleip, and run INSTALL from there"))
            << relato().toStdString();
        EXPECT_EQ(texto("chamadas"), QString()) << "the account or the service was touched";
        EXPECT_FALSE(apoio.existe("unidade"));
    }
}

TEST_F(PastaServico, InstallRefusesAFolderHoldingSomethingElseAndNamesIt) {
    programa.grava("backup.tar", "x");
    EXPECT_NE(instala(), 0) << relato().toStdString();
    const QString erros = texto("stderr");
    EXPECT_TRUE(erros.contains(QStringLiteral("%1 is not a folder of the program's own: it holds "
                                              "backup.tar besides the program's files")
                                   .arg(PASTA_PADRAO)))
        << relato().toStdString();
    EXPECT_EQ(texto("chamadas"), QString());
    EXPECT_FALSE(apoio.existe("unidade"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(programa.caminho()).constData(), &st), 0);
    EXPECT_NE(st.st_gid, grupo);
    EXPECT_EQ(st.st_mode & S_ISGID, 0u);
}

// The start-up cycle runs first, as root, and writes salva.log before the
// folder is the group's; afterwards the service account must be able to
// rewrite it, and every other log and setting there.
TEST_F(PastaServico, InstallLeavesEveryFileTheStartUpCycleWroteRewritableByTheServiceAccount) {
    ASSERT_EQ(instala(), 0) << relato().toStdString();
    EXPECT_EQ(texto("stdout"), "Service installed successfully\n");
    EXPECT_TRUE(texto("chamadas").startsWith("systemd-sysusers --inline u norvaleip "))
        << texto("chamadas").toStdString();
    EXPECT_EQ(texto("unidade"), textoUnidade({"NorvaleIPServico", "Norvale IP Service",
                                              PASTA_PADRAO + QStringLiteral("/NorvaleIPService")}));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(programa.caminho()).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, grupo);
    EXPECT_EQ(st.st_mode & (S_ISGID | S_IRWXG), unsigned(S_ISGID | S_IRWXG));

    ASSERT_TRUE(programa.existe("salva.log")) << "the start-up cycle logged nothing";
    ASSERT_EQ(::stat(QFile::encodeName(programa.arquivo("salva.log")).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, grupo);
    EXPECT_EQ(st.st_mode & (S_IRGRP | S_IWGRP), unsigned(S_IRGRP | S_IWGRP));

    // The option file takes the group; its mode stays what the site chose.
    ASSERT_EQ(::stat(QFile::encodeName(programa.arquivo("norvaleip.cnf")).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, grupo);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The program itself stays root's alone.
    ASSERT_EQ(::stat(QFile::encodeName(binario).constData(), &st), 0);
    EXPECT_NE(st.st_gid, grupo);
    EXPECT_EQ(st.st_mode & S_IWGRP, 0u);
}

struct CasoOculto {
    const char* nome;
    Lugar lugar;
    const char* ajuste; // the unit's setting that hides it
    const char* oculto; // the place it hides
};

void PrintTo(const CasoOculto& c, std::ostream* os) {
    *os << c.nome;
}

class PastaServicoOculta : public PastaServico, public ::testing::WithParamInterface<CasoOculto> {};

// The unit mounts an empty or private folder over these: the service would
// start in a folder without its programs and settings, or not at all.
TEST_P(PastaServicoOculta, InstallRefusesAFolderTheUnitHidesAndChangesNothing) {
    const CasoOculto c = GetParam();
    if (!c.lugar.atalho.isEmpty() && !QFileInfo(QFileInfo(c.lugar.atalho).path()).isDir())
        GTEST_SKIP() << "no " << QFileInfo(c.lugar.atalho).path().toStdString() << " here";
    // What a run as root before left there, in root's group.
    programa.grava("system.cfg", "x");
    ::chmod(QFile::encodeName(programa.arquivo("system.cfg")).constData(), 0600);
    const std::map<QString, Estado> antes = estados();

    EXPECT_NE(instala(c.lugar), 0) << relato().toStdString();
    EXPECT_TRUE(texto("stderr").contains(
        QStringLiteral("Service \"Norvale IP Service\" failed to install with error: \"%1 is out "
                       "of the service's reach: the unit's %2 hides %3 from the service. Put "
                       "NorvaleIPService and NorvaleIP in a folder of their own, such as "
                       "/opt/norvaleip, and run INSTALL from there\"")
            .arg(c.lugar.pasta, QLatin1String(c.ajuste), QLatin1String(c.oculto))))
        << relato().toStdString();
    EXPECT_EQ(texto("chamadas"), QString()) << "the account or the service was touched";
    EXPECT_FALSE(apoio.existe("unidade"));
    // The start-up cycle ran before INSTALL and logged; nothing else changed.
    std::map<QString, Estado> depois = estados();
    depois.erase(QStringLiteral("salva.log"));
    EXPECT_EQ(depois, antes);
    EXPECT_NE(estado(programa.arquivo("salva.log")).grupo, grupo);
}

INSTANTIATE_TEST_SUITE_P(
    Lugares, PastaServicoOculta,
    ::testing::Values(
        CasoOculto{"home", {"/home/alice/apps/norvaleip", "/home", {}}, "ProtectHome=yes", "/home"},
        CasoOculto{"root", {"/root/norvaleip", "/root", {}}, "ProtectHome=yes", "/root"},
        CasoOculto{
            "run_user", {"/run/user/1000/norvaleip", "/run", {}}, "ProtectHome=yes", "/run/user"},
        CasoOculto{"tmp", {"/tmp/site/norvaleip", "/tmp", {}}, "PrivateTmp=yes", "/tmp"},
        CasoOculto{
            "var_tmp", {"/var/tmp/site/norvaleip", "/var/tmp", {}}, "PrivateTmp=yes", "/var/tmp"},
        CasoOculto{"dev_shm", {"/dev/shm/norvaleip", "/dev/shm", {}}, "PrivateDevices=yes", "/dev"},
        // Run through a link from a reachable folder: the link's target counts.
        CasoOculto{"link_into_home",
                   {"/home/alice/norvaleip", "/home /opt", "/opt/norvaleip"},
                   "ProtectHome=yes",
                   "/home"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The group reaches a file, not a name: a hard link would hand over the file
// under its other names too, and a file of another account is not the
// program's. Each one left out is named.
TEST_F(PastaServico, InstallGivesTheGroupOnlyToOwnFilesWithOneLinkAndNamesTheOthers) {
    apoio.grava("alvo", "x");
    const QByteArray alvo = QFile::encodeName(apoio.arquivo("alvo"));
    ASSERT_EQ(::chmod(alvo.constData(), 0600), 0);
    ASSERT_EQ(::chown(alvo.constData(), 0, 0), 0);
    ASSERT_EQ(::link(alvo.constData(), QFile::encodeName(programa.arquivo("salva2.log"))), 0);
    const Estado alvoAntes = estado(apoio.arquivo("alvo"));
    const uid_t outraConta = uid_t(idLivre(62000));
    programa.grava("system.cfg", "x");
    ASSERT_EQ(::chown(QFile::encodeName(programa.arquivo("system.cfg")).constData(), outraConta,
                      outraConta),
              0);
    const Estado outraAntes = estado(programa.arquivo("system.cfg"));
    ASSERT_TRUE(QFile::link(apoio.arquivo("alvo"), programa.arquivo("ultimo_ip.cfg")));
    programa.grava("bases.cfg", "x");
    ASSERT_EQ(
        ::chown(QFile::encodeName(programa.arquivo("bases.cfg")).constData(), contaServico, 0), 0);

    ASSERT_EQ(instala(), 0) << relato().toStdString();
    EXPECT_EQ(estado(apoio.arquivo("alvo")), alvoAntes) << "changed through a hard link";
    EXPECT_EQ(estado(programa.arquivo("system.cfg")), outraAntes);
    const QString erros = texto("stderr");
    for (const QString& deixado :
         {QStringLiteral("%1/salva2.log was not given to the group norvaleip: it has 2 hard "
                         "links, and the group would reach its other names too"),
          QStringLiteral("%1/system.cfg was not given to the group norvaleip: it belongs to "
                         "%2, not to root or norvaleip")
              .arg(QStringLiteral("%1"), QString::number(outraConta)),
          QStringLiteral("%1/ultimo_ip.cfg was not given to the group norvaleip: it is a "
                         "symbolic link")})
        EXPECT_TRUE(erros.contains(deixado.arg(PASTA_PADRAO))) << relato().toStdString();
    // The service account's own file and root's log are given.
    EXPECT_EQ(estado(programa.arquivo("bases.cfg")).grupo, grupo);
    EXPECT_EQ(estado(programa.arquivo("salva.log")).grupo, grupo);
    EXPECT_FALSE(erros.contains("bases.cfg")) << relato().toStdString();
}

// A step that fails after the folder and some files were given leaves them
// as they were: the group, the set-group-ID bit and group write taken back.
class PastaServicoFalha : public PastaServico, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        if (!m_imutavel.isEmpty())
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_imutavel});
    }
    /// Makes `caminho` immutable until the test ends; false where the file
    /// system does not allow it.
    bool tranca(const QString& caminho) {
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), caminho}) != 0)
            return false;
        m_imutavel = caminho;
        return true;
    }

private:
    QString m_imutavel;
};

TEST_P(PastaServicoFalha, FailedInstallPutsTheFolderAndItsFilesBack) {
    const QString falha = QString::fromUtf8(GetParam());
    // Written by a run as root before, in root's group: given first, then taken back.
    for (const char* nome : {"system.cfg", "bases.cfg", "ultimo_ip.cfg"}) {
        programa.grava(QLatin1String(nome), "x");
        ::chmod(QFile::encodeName(programa.arquivo(QLatin1String(nome))).constData(), 0600);
    }
    ::chmod(QFile::encodeName(programa.caminho()).constData(), 0750);
    if (falha == QLatin1String("systemctl")) {
        apoio.grava("systemctl-falha", "");
    } else if (!tranca(programa.arquivo("norvaleip.cnf"))) {
        // The option file is the last one given, after the others changed.
        GTEST_SKIP() << "chattr +i does not work on this file system";
    }
    const std::map<QString, Estado> antes = estados();

    EXPECT_NE(instala(), 0) << relato().toStdString();
    const QString erros = texto("stderr");
    EXPECT_TRUE(erros.contains(falha == QLatin1String("systemctl")
                                   ? QStringLiteral("simulated refusal")
                                   : QStringLiteral("cannot give %1/norvaleip.cnf to the group of "
                                                    "%1: Operation not permitted")
                                         .arg(PASTA_PADRAO)))
        << relato().toStdString();
    EXPECT_FALSE(apoio.existe("unidade"));
    EXPECT_FALSE(erros.contains("could not be put back")) << relato().toStdString();
    // The start-up cycle ran before INSTALL and logged; everything else is as it was.
    std::map<QString, Estado> depois = estados();
    EXPECT_NE(depois[QStringLiteral("salva.log")].grupo, grupo);
    depois.erase(QStringLiteral("salva.log"));
    EXPECT_EQ(depois, antes);
}

INSTANTIATE_TEST_SUITE_P(Passos, PastaServicoFalha,
                         ::testing::Values("systemctl", "immutable_option_file"),
                         [](const auto& info) { return std::string(info.param); });
} // namespace
