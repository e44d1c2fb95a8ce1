// INSTALL through the real binary, in a private mount namespace: the unit
// folder, /etc/passwd and /etc/group the binary sees are copies (a tmpfs and
// bind mounts), systemd-sysusers and systemctl are stand-ins that only note
// their calls, so the host stays as it was. chgrp and chmod are the real
// ones, on a scratch folder.
#include "Ambiente.h"
#include "UnidadeSystemd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Mounts, then runs the binary with INSTALL and keeps the unit it wrote.
//   $1 folder of stand-ins  $2 passwd  $3 group  $4 output folder
//   $5 binary  $6 folder to put it in ("" : it stays where it is)  $7 option file
const char* const ROTEIRO = R"sh(set -e
mount -t tmpfs tmpfs /etc/systemd/system
mount --bind "$2" /etc/passwd
mount --bind "$3" /etc/group
bin="$5"
if [ -n "$6" ]; then
  mount -t tmpfs tmpfs "$6"
  cp "$5" "$7" "$6/"
  bin="$6/NorvaleIPService"
fi
rc=0
PATH="$1:$PATH" "$bin" INSTALL >"$4/stdout" 2>"$4/stderr" || rc=$?
cp /etc/systemd/system/NorvaleIPServico.service "$4/unidade" 2>/dev/null || true
exit "$rc"
)sh";

gid_t idLivre(gid_t desde) {
    for (gid_t id = desde;; ++id)
        if (!getpwuid(uid_t(id)) && !getgrgid(id))
            return id;
}

QByteArray leArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PastaServico : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "a private mount namespace needs root (unshare, mount)";
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            GTEST_SKIP() << "unshare is not installed (package util-linux)";
        if (!QFileInfo(QStringLiteral("/etc/systemd/system")).isDir())
            GTEST_SKIP() << "no /etc/systemd/system to hide";
        binario = programa.arquivo("NorvaleIPService");
        ASSERT_TRUE(QFile::copy(QStringLiteral(NORVALEIP_SERVICE_BIN), binario));
        binario = QFileInfo(binario).canonicalFilePath();
        gravaCnfPortaFechada(programa);

        // The service account as the system would have it after
        // systemd-sysusers, in copies the binary alone sees.
        const group* g = getgrnam("norvaleip");
        grupo = g ? g->gr_gid : idLivre(61000);
        QByteArray passwd = leArquivo(QStringLiteral("/etc/passwd"));
        QByteArray grupos = leArquivo(QStringLiteral("/etc/group"));
        if (!getpwnam("norvaleip"))
            passwd += "norvaleip:x:" + QByteArray::number(grupo) + ":" + QByteArray::number(grupo) +
                      "::/nonexistent:/usr/sbin/nologin\n";
        if (!g)
            grupos += "norvaleip:x:" + QByteArray::number(grupo) + ":\n";
        contas.grava("passwd", passwd);
        contas.grava("group", grupos);
        for (const char* ferramenta : {"systemctl", "systemd-sysusers"}) {
            contas.grava(QLatin1String(ferramenta),
                         "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" +
                             QFile::encodeName(saida.arquivo("chamadas")) + "'\n");
            QFile::setPermissions(contas.arquivo(QLatin1String(ferramenta)),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    /// INSTALL with the binary where it is, or copied into `pastaSistema`
    /// (hidden under a tmpfs first). The exit status, or -1.
    int instala(const QString& pastaSistema = QString()) {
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
                 contas.caminho(), contas.arquivo("passwd"), contas.arquivo("group"),
                 saida.caminho(), binario, pastaSistema, programa.arquivo("norvaleip.cnf")});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        roteiro = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString texto(const char* nome) const {
        return saida.existe(QLatin1String(nome)) ? QString::fromUtf8(saida.le(QLatin1String(nome)))
                                                 : QString();
    }
    QString relato() const { return roteiro + texto("stdout") + texto("stderr"); }

    PastaTemp programa;
    PastaTemp contas;
    PastaTemp saida;
    QString binario;
    gid_t grupo = 0;
    QString roteiro;
};

// `sudo /usr/local/bin/NorvaleIPService INSTALL` must not open root's PATH
// to the group that desktop users join.
TEST_F(PastaServico, InstallRefusesAStandardSystemFolderAndSaysWhereToPutTheProgram) {
    for (const QString& pasta : {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt")}) {
        SCOPED_TRACE(pasta.toStdString());
        if (!QFileInfo(pasta).isDir())
            continue;
        QFile::remove(saida.arquivo("chamadas"));
        EXPECT_NE(instala(pasta), 0) << relato().toStdString();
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
        EXPECT_FALSE(saida.existe("unidade"));
    }
}

TEST_F(PastaServico, InstallRefusesAFolderHoldingSomethingElseAndNamesIt) {
    programa.grava("backup.tar", "x");
    EXPECT_NE(instala(), 0) << relato().toStdString();
    const QString erros = texto("stderr");
    EXPECT_TRUE(erros.contains(QStringLiteral("%1 is not a folder of the program's own: it holds "
                                              "backup.tar besides the program's files")
                                   .arg(QFileInfo(binario).absolutePath())))
        << relato().toStdString();
    EXPECT_EQ(texto("chamadas"), QString());
    EXPECT_FALSE(saida.existe("unidade"));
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
    EXPECT_EQ(texto("unidade"), textoUnidade({"NorvaleIPServico", "Norvale IP Service", binario}));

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
} // namespace
