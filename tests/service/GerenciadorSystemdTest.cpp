#include "GerenciadorSystemd.h"
#include "Ambiente.h"
#include "AplicacaoServico.h"
#include "AvisosSyslog.h"
#include "Erro.h"
#include "PastaAoAlcance.h"
#include "PastaServico.h"
#include "SocketNotificacao.h"
#include "UnidadeSystemd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Without this GoogleTest would print a QString as a list of characters. It stands beside QString
// in the global namespace, where argument lookup finds it.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
// The texts built from this need no such program on disk; the tests that install use a real folder
// instead.
const TDefinicaoServico SERVICO{QStringLiteral("NorvaleIPServico"),
                                QStringLiteral("Norvale IP Service"),
                                QStringLiteral("/opt/norvaleip/NorvaleIPService")};

// Returns what follows the key on the first line that starts with it. The key includes the equals
// sign, so that "Restart=" does not match "RestartSec=". The marker for an absent line differs
// from an empty string, which is what a key with no value gives.
QString linhaCom(const QString& texto, const QString& chave) {
    for (const QString& l : texto.split(QLatin1Char('\n')))
        if (l.startsWith(chave))
            return l.mid(chave.size());
    return QStringLiteral("<missing>");
}

// Stand-ins first on PATH for as long as they live, for every tool the
// registration runs: each appends its name and arguments to chamadas.txt;
// systemctl fails with a message when told to. Nothing reaches the system's
// accounts or units.
class SystemctlFalso {
public:
    explicit SystemctlFalso(int status = 0) : m_pathAntigo(qgetenv("PATH")) {
        gravaFerramentasFalsas(m_pasta, status);
        qputenv("PATH", QFile::encodeName(m_pasta.caminho()) + ":" + m_pathAntigo);
    }
    // The destructor's body runs before the members are destroyed, so PATH no longer names the
    // folder when m_pasta goes.
    ~SystemctlFalso() { qputenv("PATH", m_pathAntigo); }
    // The log appears with the first call, so no file means that no tool was run; the refusal
    // tests compare with an empty string for that.
    QString chamadas() const {
        return m_pasta.existe("chamadas.txt") ? QString::fromUtf8(m_pasta.le("chamadas.txt"))
                                              : QString();
    }

private:
    PastaTemp m_pasta;
    QByteArray m_pathAntigo;
};
} // namespace

// One program path and how three lines of the unit must spell it. pasta and gravavel name the same
// folder, but WorkingDirectory= takes the rest of the line as it is, while ReadWritePaths= is a
// list split at blanks and needs quotes.
struct CasoCaminho {
    const char* executavel;
    const char* execStart;
    const char* pasta;
    const char* gravavel; // ReadWritePaths=
};

static void PrintTo(const CasoCaminho& c, std::ostream* os) {
    *os << c.executavel;
}

class UnidadeSystemdCaminho : public ::testing::TestWithParam<CasoCaminho> {};

TEST_P(UnidadeSystemdCaminho, ProgramAndFolderReachSystemdLiterally) {
    const CasoCaminho c = GetParam();
    const QString texto =
        textoUnidade({SERVICO.nome, SERVICO.nomeExibicao, QString::fromUtf8(c.executavel)});
    EXPECT_EQ(linhaCom(texto, "ExecStart="), QString::fromUtf8(c.execStart));
    EXPECT_EQ(linhaCom(texto, "WorkingDirectory="), QString::fromUtf8(c.pasta));
    EXPECT_EQ(linhaCom(texto, "ReadWritePaths="), QString::fromUtf8(c.gravavel));
}

// A percent sign starts a specifier in systemd, so it is doubled in all three lines. A dollar sign
// is doubled only in ExecStart=, where variables are expanded: for "/srv/a$b c" the command has
// "a$$b c" and the two folder lines keep "a$b c". Quotes appear only where a blank, a quote or a
// backslash needs them, and inside them the quote and the backslash get a backslash in front.
INSTANTIATE_TEST_SUITE_P(
    Caminhos, UnidadeSystemdCaminho,
    ::testing::Values(
        CasoCaminho{"/opt/norvaleip/NorvaleIPService", "/opt/norvaleip/NorvaleIPService",
                    "/opt/norvaleip", "/opt/norvaleip"},
        CasoCaminho{"/opt/Norvale IP/NorvaleIPService", "\"/opt/Norvale IP/NorvaleIPService\"",
                    "/opt/Norvale IP", "\"/opt/Norvale IP\""},
        CasoCaminho{"/srv/100%/NorvaleIPService", "/srv/100%%/NorvaleIPService", "/srv/100%%",
                    "/srv/100%%"},
        CasoCaminho{"/srv/a$b c/NorvaleIPService", "\"/srv/a$$b c/NorvaleIPService\"", "/srv/a$b c",
                    "\"/srv/a$b c\""},
        CasoCaminho{"/srv/a\"b\\c/NorvaleIPService", "\"/srv/a\\\"b\\\\c/NorvaleIPService\"",
                    "/srv/a\"b\\c", "\"/srv/a\\\"b\\\\c\""}));

TEST(UnidadeSystemd, StartsAfterTheNetworkAsTheServiceAccountAndRestartsAfterACrash) {
    const QString texto = textoUnidade(SERVICO);
    EXPECT_EQ(linhaCom(texto, "Description="), "Norvale IP Service");
    EXPECT_EQ(linhaCom(texto, "Type="), "notify");
    EXPECT_EQ(linhaCom(texto, "After="), "network-online.target");
    EXPECT_EQ(linhaCom(texto, "Wants="), "network-online.target");
    EXPECT_EQ(linhaCom(texto, "WantedBy="), "multi-user.target");
    EXPECT_EQ(linhaCom(texto, "User="), "norvaleip");
    EXPECT_EQ(linhaCom(texto, "Group="), "norvaleip");
    EXPECT_EQ(linhaCom(texto, "Restart="), "on-failure");
    EXPECT_EQ(linhaCom(texto, "RestartSec="), "30s");
    // Past the default 90 s: the start-up cycle before READY=1 may wait that long.
    EXPECT_EQ(linhaCom(texto, "TimeoutStartSec="), "10min");
    EXPECT_FALSE(texto.contains("@NORVALEIP_")) << "a placeholder was left unfilled:\n"
                                                << texto.toStdString();
    // The account line has to create the same name that User= and Group= ask for, or systemd could
    // not start the service. The "u" type makes a user together with a group of that name.
    EXPECT_TRUE(QString::fromUtf8(LINHA_SYSUSERS).startsWith("u norvaleip "));
}

// The program's folder is the one writable path: the places every service
// shares (/run with /run/lock, /dev/shm, /dev/mqueue), which the other
// sandbox settings leave writable, are made read-only.
TEST(Unidade, SharedRuntimePlacesAreReadOnlyAndTheStopWaitFitsTheStop) {
    const QString texto = textoUnidade(SERVICO);
    // Whole entries are compared, so "/run/lock" alone in the list would not pass for "/run".
    const QStringList leitura =
        linhaCom(texto, "ReadOnlyPaths=").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const char* lugar : {"/run", "/dev/shm", "/dev/mqueue"})
        EXPECT_TRUE(leitura.contains(QLatin1String(lugar))) << lugar;
    // A stop no longer waits for a cycle's limits, only for a name lookup
    // under way: under systemd's default 90 s, over the resolver's 30 s.
    EXPECT_EQ(linhaCom(texto, "TimeoutStopSec="), "40s");
}

// The watchdog is fed from the event loop, which a cycle blocks as long as
// the start-up cycle before READY=1 may take: the same bound for both.
TEST(Unidade, TheWatchdogOutlastsTheLongestCycle) {
    const QString texto = textoUnidade(SERVICO);
    // The two lines are compared with each other rather than with a number, so changing one of
    // them alone fails here.
    EXPECT_EQ(linhaCom(texto, "WatchdogSec="), linhaCom(texto, "TimeoutStartSec="));
    // systemd counts a watchdog timeout as a failure, so this setting also brings back a service
    // that stopped feeding it.
    EXPECT_EQ(linhaCom(texto, "Restart="), "on-failure");
}

// INSTALL refuses what the unit it writes would hide: read from the unit.
TEST(UnidadeSystemd, TheShippedUnitHidesTheHomesTheTemporaryFoldersAndDev) {
    // Called without an argument, lugaresOcultos answers for the program's own unit. Each place is
    // joined with the setting that hides it, because the refusal message names both, and the
    // comparison includes the order.
    QStringList lugares;
    for (const TLugarOculto& l : lugaresOcultos())
        lugares << l.pasta + QLatin1Char(' ') + l.ajuste;
    EXPECT_EQ(lugares, (QStringList{"/home ProtectHome=yes", "/root ProtectHome=yes",
                                    "/run/user ProtectHome=yes", "/tmp PrivateTmp=yes",
                                    "/var/tmp PrivateTmp=yes", "/dev PrivateDevices=yes"}));
}

// One set of [Service] lines and the places they hide, written as the folder, a blank and the
// setting as it stands in the unit.
struct CasoSandbox {
    const char* nome;
    const char* servico; // the [Service] lines
    QStringList lugares; // "folder setting"
};

static void PrintTo(const CasoSandbox& c, std::ostream* os) {
    *os << c.nome;
}

class LugaresOcultos : public ::testing::TestWithParam<CasoSandbox> {};

TEST_P(LugaresOcultos, AreReadAsSystemdReadsTheSettings) {
    const CasoSandbox c = GetParam();
    QStringList lugares;
    // The ProtectHome=yes under [Unit] is a decoy: systemd reads that setting only in [Service],
    // so a reader that ignored sections would add three home folders to every case.
    for (const TLugarOculto& l :
         lugaresOcultos(QStringLiteral("[Unit]\nProtectHome=yes\n[Service]\n") +
                        QString::fromUtf8(c.servico) + QStringLiteral("\n[Install]\n")))
        lugares << l.pasta + QLatin1Char(' ') + l.ajuste;
    EXPECT_EQ(lugares, c.lugares);
}

// A setting is reported as it was written, so "on" and "true" stay as they are.
// ProtectHome=read-only hides nothing, since the files can still be read. A later assignment
// replaces an earlier one, and an empty one clears a list. In "-/srv/a" the dash is dropped from
// the folder but kept in the setting, and "/mnt:ro" gives the folder /mnt.
INSTANTIATE_TEST_SUITE_P(
    Ajustes, LugaresOcultos,
    ::testing::Values(
        CasoSandbox{
            "nothing_hidden", "ProtectHome=read-only\nPrivateTmp=no\n# PrivateDevices=yes", {}},
        CasoSandbox{
            "homes_under_tmpfs",
            "ProtectHome=tmpfs",
            {"/home ProtectHome=tmpfs", "/root ProtectHome=tmpfs", "/run/user ProtectHome=tmpfs"}},
        CasoSandbox{"last_assignment_wins", "PrivateTmp=yes\nPrivateTmp=false", {}},
        CasoSandbox{"temporary_folders",
                    "PrivateTmp=true",
                    {"/tmp PrivateTmp=true", "/var/tmp PrivateTmp=true"}},
        CasoSandbox{"devices", "PrivateDevices=on", {"/dev PrivateDevices=on"}},
        CasoSandbox{"listed_paths",
                    "InaccessiblePaths=-/srv/a /var/b\nTemporaryFileSystem=/mnt:ro",
                    {"/srv/a InaccessiblePaths=-/srv/a", "/var/b InaccessiblePaths=/var/b",
                     "/mnt TemporaryFileSystem=/mnt:ro"}},
        CasoSandbox{"emptied_list", "InaccessiblePaths=/srv\nInaccessiblePaths=", {}}),
    [](const auto& info) { return std::string(info.param.nome); });

namespace {
// The package's install rule for the unit, run into the staging root `raiz`
// (`mais`: further arguments, such as another prefix).
void instalaUnidade(const QString& raiz, const QStringList& mais = {}) {
    // ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE;
    // otherwise they would go on to read a unit that was not installed.
    QProcess instalacao;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of every absolute install path, so the rule writes below raiz
    // and not into the system's unit folder.
    ambiente.insert(QStringLiteral("DESTDIR"), raiz);
    instalacao.setProcessEnvironment(ambiente);
    // With both channels merged, the text shown on a failure includes what cmake wrote to stderr.
    instalacao.setProcessChannelMode(QProcess::MergedChannels);
    instalacao.start(QStringLiteral("cmake"),
                     QStringList{QStringLiteral("--install"), QStringLiteral(NORVALEIP_BUILD_DIR),
                                 QStringLiteral("--component"), QStringLiteral("unidade")} +
                         mais);
    ASSERT_TRUE(instalacao.waitForFinished(60000));
    ASSERT_EQ(instalacao.exitCode(), 0) << instalacao.readAll().toStdString();
}

// systemd-analyze's offline figure for a unit file; -1 when it gave none.
double exposicao(const QString& unidade, QString* saida) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("systemd-analyze"),
            {QStringLiteral("security"), QStringLiteral("--offline=true"), unidade});
    if (!p.waitForFinished(60000))
        return -1;
    *saida = QString::fromUtf8(p.readAll());
    // The figure is the first word after the colon that follows this mark: "Overall exposure level
    // for X.service: 1.8 OK" gives 1.8. A missing mark, or a word that is no number, gives -1, and
    // the output is left in saida for the failure message.
    const QString marca = QStringLiteral("Overall exposure level for ");
    const qsizetype i = saida->indexOf(marca);
    if (i < 0)
        return -1;
    const QString resto = saida->mid(saida->indexOf(QLatin1Char(':'), i) + 1).trimmed();
    bool ok = false;
    const double valor = resto.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? valor : -1;
}
} // namespace

TEST(UnidadeSystemd, ProgramsAndPackagedUnitsAreSandboxedToExposureTwoAtMost) {
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
    PastaTemp pasta;
    // The unit INSTALL writes, for a folder with a blank in its name too.
    for (const QString& executavel : {QStringLiteral("/opt/norvaleip/NorvaleIPService"),
                                      QStringLiteral("/srv/Norvale IP/NorvaleIPService")}) {
        // Each round overwrites the same file, since the unit's name stays the same and only the
        // program's folder differs.
        pasta.grava("NorvaleIPServico.service",
                    textoUnidade({SERVICO.nome, SERVICO.nomeExibicao, executavel}).toUtf8());
        QString saida;
        const double nivel = exposicao(pasta.arquivo("NorvaleIPServico.service"), &saida);
        // Needed beside the upper limit: the -1 for "no figure" would pass a check for at most 2.0
        // on its own.
        EXPECT_GE(nivel, 0) << saida.toStdString();
        EXPECT_LE(nivel, 2.0) << executavel.toStdString() << "\n" << saida.toStdString();
    }

    // The unit the package installs: the install rule run into a staging root.
    PastaTemp raiz;
    ASSERT_NO_FATAL_FAILURE(instalaUnidade(raiz.caminho()));
    // The unit folder is an absolute path, so it is appended to the staging root just as DESTDIR
    // does it.
    const QString pacote = raiz.caminho() + QStringLiteral(NORVALEIP_UNIT_DIR) +
                           QStringLiteral("/NorvaleIPServico.service");
    QFile f(pacote);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << pacote.toStdString();
    // Filled from the same template with the same folder: the same text.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              textoUnidade({SERVICO.nome, SERVICO.nomeExibicao,
                            QStringLiteral(NORVALEIP_PREFIXO "/NorvaleIPService")}));
    QString saida;
    const double nivel = exposicao(pacote, &saida);
    EXPECT_GE(nivel, 0) << saida.toStdString();
    EXPECT_LE(nivel, 2.0) << saida.toStdString();
}

// The package's unit comes from the install rule, INSTALL's from the
// program: one filler, the same text for any folder, however odd its name.
class UnidadePacote : public ::testing::TestWithParam<const char*> {};

// The staging root and the prefix are separate things: the root decides where the file lands
// during the test, the prefix is the folder that the unit's text must name.
TEST_P(UnidadePacote, InstallRuleWritesTheUnitInstallWouldWriteForThatFolder) {
    const QString prefixo = QString::fromUtf8(GetParam());
    PastaTemp raiz;
    ASSERT_NO_FATAL_FAILURE(instalaUnidade(raiz.caminho(), {QStringLiteral("--prefix"), prefixo}));
    QFile f(raiz.caminho() + QStringLiteral(NORVALEIP_UNIT_DIR "/NorvaleIPServico.service"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              textoUnidade({SERVICO.nome, SERVICO.nomeExibicao,
                            prefixo + QStringLiteral("/NorvaleIPService")}));
}

// The folders hold the characters that the unit's syntax or the install script's own quoting could
// trip over. The last one has a real tab in its name: "\t" is the escape and "here" follows it.
INSTANTIATE_TEST_SUITE_P(Prefixos, UnidadePacote,
                         ::testing::Values("/opt/norvaleip", "/opt/Norvale IP", "/srv/100%",
                                           "/srv/a$b c", "/srv/a\"b\\c", "/srv/it's here",
                                           "/srv/tab\there"));

// One command line, without the program's name, and what must be read from it.
struct CasoLinha {
    QStringList argumentos;
    TAcaoServico acao;
    bool silencioso;
};

static void PrintTo(const CasoLinha& c, std::ostream* os) {
    *os << '[' << c.argumentos.join(' ').toStdString() << ']';
}

class AplicacaoServico : public ::testing::TestWithParam<CasoLinha> {};

TEST_P(AplicacaoServico, SwitchesTakeAnOptionalSlashOrDashAndIgnoreCase) {
    const CasoLinha c = GetParam();
    const TLinhaComando l = leLinhaComando(c.argumentos);
    EXPECT_EQ(l.acao, c.acao) << c.argumentos.join(' ').toStdString();
    EXPECT_EQ(l.silencioso, c.silencioso) << c.argumentos.join(' ').toStdString();
}

// At most one leading slash or dash is taken off, so "--install" is no switch, and the whole word
// must match, so "-installx" is none either. Unknown words are passed over, as the "x" before
// "/uninstall" shows. SILENT may stand on either side of the action, and on its own it is still
// noted while the service runs normally. With "-uninstall" followed by "/install" the result is an
// installation.
INSTANTIATE_TEST_SUITE_P(
    Linhas, AplicacaoServico,
    ::testing::Values(CasoLinha{{}, TAcaoServico::Executa, false},
                      CasoLinha{{"INSTALL"}, TAcaoServico::Instala, false},
                      CasoLinha{{"/INSTALL"}, TAcaoServico::Instala, false},
                      CasoLinha{{"-install"}, TAcaoServico::Instala, false},
                      CasoLinha{{"/Install", "SILENT"}, TAcaoServico::Instala, true},
                      CasoLinha{{"uninstall", "silent"}, TAcaoServico::Desinstala, true},
                      CasoLinha{{"/Install", "-Silent"}, TAcaoServico::Instala, true},
                      CasoLinha{{"--install"}, TAcaoServico::Executa, false},
                      CasoLinha{{"-installx"}, TAcaoServico::Executa, false},
                      CasoLinha{{"x", "/uninstall"}, TAcaoServico::Desinstala, false},
                      CasoLinha{{"/SILENT", "-UNINSTALL"}, TAcaoServico::Desinstala, true},
                      CasoLinha{{"-uninstall", "/install"}, TAcaoServico::Instala, false},
                      CasoLinha{{"/silent"}, TAcaoServico::Executa, true}));

// Gives each test a unit folder of its own and a program folder where installation is allowed. The
// members are initialised in the order they are declared, so programa has to stay above servico
// and unidades above gerenciador, which use their paths.
class GerenciadorSystemd : public ::testing::Test {
protected:
    PastaTemp unidades;
    /// The program's folder: the service binary's name alone in it, where
    /// the unit's sandbox would not hide it.
    PastaTemp programa{baseAoAlcance()};
    // The path is resolved to its canonical form because the tests expect that form in the
    // commands and in the refusal messages, even where the temporary folder is reached through a
    // link.
    const TDefinicaoServico servico{SERVICO.nome, SERVICO.nomeExibicao,
                                    QFileInfo(programa.caminho()).canonicalFilePath() +
                                        QStringLiteral("/NorvaleIPService")};
    TGerenciadorSystemd gerenciador{unidades.caminho(), 30000};
    QString arquivo() const { return unidades.arquivo("NorvaleIPServico.service"); }
    // Where every folder at hand lies in a place the unit hides, installation would refuse it for
    // that reason and the tests could show nothing. Skipping here keeps the test's body from
    // running.
    void SetUp() override {
        if (lugarQueOculta(QFileInfo(servico.executavel).absolutePath()))
            GTEST_SKIP() << "no folder at hand outside the places the unit hides "
                            "(the temporary folder and the build tree are both there)";
        programa.grava("NorvaleIPService", "binary");
    }
};

TEST_F(GerenciadorSystemd, InstallWritesTheUnitThenReloadsAndEnables) {
    SystemctlFalso systemctl;
    gerenciador.instala(servico);
    EXPECT_EQ(QString::fromUtf8(unidades.le("NorvaleIPServico.service")), textoUnidade(servico));
    // Neither the group nor others may write the unit: systemd reads it as root, so whoever can
    // change it decides what runs.
    EXPECT_EQ(QFileInfo(arquivo()).permissions() & (QFile::WriteGroup | QFile::WriteOther), 0);
    // The account and the folder's group before the unit that names them.
    const QString pasta = QFileInfo(servico.executavel).absolutePath();
    // The exact log fixes the order. The account has to exist before chgrp can name its group, and
    // daemon-reload has to come before enable so that systemd knows the new unit. The "s" in the
    // chmod makes files created in the folder later take the folder's group.
    EXPECT_EQ(systemctl.chamadas(), QStringLiteral("systemd-sysusers --inline %1\n"
                                                   "chgrp norvaleip %2\n"
                                                   "chmod g+rwxs %2\n"
                                                   "systemctl daemon-reload\n"
                                                   "systemctl enable NorvaleIPServico.service\n")
                                        .arg(QString::fromUtf8(LINHA_SYSUSERS).trimmed(), pasta));
}

// Registration gives the folder to a group that desktop users join: a folder
// that anything else lives in would let them plant files there (programs in
// root's PATH, a home's start-up files).
TEST_F(GerenciadorSystemd, InstallRefusesEveryStandardSystemFolderBeforeChangingAnything) {
    SystemctlFalso systemctl;
    for (const QString& pasta : pastasDoSistema()) {
        SCOPED_TRACE(pasta.toStdString());
        // QDir joins the name without doubling the slash when the folder already ends in one.
        const TDefinicaoServico ali{SERVICO.nome, SERVICO.nomeExibicao,
                                    QDir(pasta).filePath(QStringLiteral("NorvaleIPService"))};
        // A try block instead of EXPECT_THROW, because the text of the message matters.
        // ADD_FAILURE does not leave the test, so the remaining folders are still tried after one
        // is wrongly accepted.
        try {
            gerenciador.instala(ali);
            ADD_FAILURE() << "installation accepted " << pasta.toStdString();
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains("is not a folder of the program's own: it is a "
                                              "standard system folder"))
                << e.what();
            EXPECT_TRUE(e.mensagem().contains("such as /opt/norvaleip")) << e.what();
        }
    }
    EXPECT_EQ(systemctl.chamadas(), QString());
    EXPECT_FALSE(unidades.existe("NorvaleIPServico.service"));
}

// The unit's sandbox mounts other folders over these: a service registered
// there would start in an empty folder, or not at all.
TEST_F(GerenciadorSystemd, InstallRefusesEveryPlaceTheUnitHidesNamingTheSetting) {
    SystemctlFalso systemctl;
    for (const TLugarOculto& lugar : lugaresOcultos()) {
        SCOPED_TRACE(lugar.pasta.toStdString());
        // A folder below the hidden place is used, so a check for the place itself would not be
        // enough. With /home the message must say that /home/site is out of reach and that
        // ProtectHome=yes hides /home.
        const TDefinicaoServico ali{SERVICO.nome, SERVICO.nomeExibicao,
                                    lugar.pasta + QStringLiteral("/site/NorvaleIPService")};
        try {
            gerenciador.instala(ali);
            ADD_FAILURE() << "installation accepted " << lugar.pasta.toStdString();
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains(QStringLiteral("/site is out of the service's "
                                                             "reach: the unit's %1 hides %2 from "
                                                             "the service")
                                                  .arg(lugar.ajuste, lugar.pasta)))
                << e.what();
            EXPECT_TRUE(e.mensagem().contains("such as /opt/norvaleip")) << e.what();
        }
    }
    // The refusal has to come before any step with an effect: no account made, no group changed,
    // no unit written.
    EXPECT_EQ(systemctl.chamadas(), QString());
    EXPECT_FALSE(unidades.existe("NorvaleIPServico.service"));
}

TEST_F(GerenciadorSystemd, InstallRefusesAFolderHoldingAnythingButTheProgramsFiles) {
    SystemctlFalso systemctl;
    // Every name the programs use is theirs, a cut-short replacement too.
    for (const char* nome :
         {"NorvaleIP", "norvaleip.cnf", "norvaleip.cnf.sample", "nip.bmp", "AccessKeySystem.bmp",
          "user.bmp", "system.cfg", "bases.cfg", "ultimo_ip.cfg", "teste_ip.cfg", "salva.log",
          "salva1.log", "salva2.log", "servico_iniciado.txt", "system.cfg.novo-1x2y"})
        programa.grava(QLatin1String(nome), "x");
    // The last name in the list is a program file's name with the suffix of an unfinished
    // replacement. "notas.txt.novo-1" below is refused, so the suffix excuses only names that are
    // the program's own.
    EXPECT_NO_THROW(gerenciador.instala(servico));

    for (const char* alheio : {"ls", ".bashrc", "notas.txt.novo-1"}) {
        SCOPED_TRACE(alheio);
        programa.grava(QLatin1String(alheio), "x");
        SystemctlFalso outro;
        try {
            gerenciador.instala(servico);
            ADD_FAILURE() << "installation accepted a folder holding " << alheio;
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains(QStringLiteral("it holds %1 besides the program's "
                                                             "files")
                                                  .arg(QLatin1String(alheio))))
                << e.what();
            EXPECT_TRUE(e.mensagem().contains(QFileInfo(programa.caminho()).canonicalFilePath()))
                << e.what();
        }
        EXPECT_EQ(outro.chamadas(), QString());
        // Removed before the next round, so that the folder holds one foreign file at a time and
        // the message has to name that one.
        QFile::remove(programa.arquivo(QLatin1String(alheio)));
    }
}

// The start-up cycle runs as root before registration and leaves its files
// in root's group; registration gives them the folder's group. Links and
// other entries are never followed or changed.
TEST_F(GerenciadorSystemd, InstallGivesTheFilesThereTheFoldersGroupAndGroupWrite) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving files to another group needs root (chown)";
    const gid_t grupo = 4242;
    ASSERT_EQ(::chown(QFile::encodeName(programa.caminho()).constData(), uid_t(-1), grupo), 0);
    PastaTemp fora;
    fora.grava("alvo", "x");
    ASSERT_EQ(::chmod(QFile::encodeName(fora.arquivo("alvo")).constData(), 0600), 0);
    // The link and the directory below carry names the programs use, so installation is not
    // refused because of them, yet neither is a regular file. Following the link would change a
    // file outside the folder.
    ASSERT_TRUE(QFile::link(fora.arquivo("alvo"), programa.arquivo("ultimo_ip.cfg")));
    ASSERT_TRUE(QDir(programa.caminho()).mkdir("servico_iniciado.txt"));
    // A file's mode before and after, and whether it takes the folder's group. Files the service
    // writes gain read and write for the group: 0644 becomes 0664 and 0600 becomes 0660. The
    // settings file gets the group only, and the binary and the picture keep both as they were.
    struct Caso {
        const char* nome;
        mode_t antes;
        mode_t depois;
        bool doGrupo;
    } casos[] = {{"salva.log", 0644, 0664, true},
                 {"system.cfg", 0600, 0660, true},
                 {"norvaleip.cnf", 0640, 0640, true}, // the mode stays the site's choice
                 {"NorvaleIPService", 0755, 0755, false},
                 {"nip.bmp", 0644, 0644, false}};
    for (const Caso& c : casos) {
        programa.grava(QLatin1String(c.nome), "x");
        // The mode is set after writing, since a new file's mode depends on the umask of whoever
        // runs the tests.
        ASSERT_EQ(::chmod(QFile::encodeName(programa.arquivo(QLatin1String(c.nome))), c.antes), 0);
    }
    SystemctlFalso systemctl;
    gerenciador.instala(servico);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(programa.arquivo(QLatin1String(c.nome))), &st), 0);
        // The mask leaves the permission bits, with setuid, setgid and sticky among them, and
        // drops the file type that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, c.depois);
        // Compared as a yes or no, so a file that should have been left alone but took the group
        // fails as well.
        EXPECT_EQ(st.st_gid == grupo, c.doGrupo);
    }
    struct stat alvo {};
    ASSERT_EQ(::stat(QFile::encodeName(fora.arquivo("alvo")), &alvo), 0);
    EXPECT_EQ(alvo.st_mode & 07777, 0600u) << "changed through a link";
    EXPECT_NE(alvo.st_gid, grupo) << "changed through a link";
}

// The existing unit file is a bare stub: removal goes by the unit's name and does not depend on
// what the file says.
TEST_F(GerenciadorSystemd, UninstallDisablesRemovesTheUnitThenReloads) {
    unidades.grava("NorvaleIPServico.service", "[Unit]\n");
    SystemctlFalso systemctl;
    gerenciador.desinstala(SERVICO);
    EXPECT_FALSE(unidades.existe("NorvaleIPServico.service"));
    EXPECT_EQ(systemctl.chamadas(),
              "systemctl disable NorvaleIPServico.service\nsystemctl daemon-reload\n");
}

TEST_F(GerenciadorSystemd, UninstallWithoutOurUnitFileStillDisables) {
    // A unit installed by the package lives in another folder.
    SystemctlFalso systemctl;
    // No unit file was written to the folder, and its absence must not count as an error; the same
    // two commands are expected as when there is one.
    gerenciador.desinstala(SERVICO);
    EXPECT_EQ(systemctl.chamadas(),
              "systemctl disable NorvaleIPServico.service\nsystemctl daemon-reload\n");
}

TEST_F(GerenciadorSystemd, FailedInstallReportsSystemctlAndLeavesNoNewUnit) {
    // Only systemctl takes the failing status, so the account and group steps pass and the first
    // failure is daemon-reload, which comes after the unit is written.
    SystemctlFalso systemctl(3);
    try {
        gerenciador.instala(servico);
        FAIL() << "installation succeeded with a failing systemctl";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("systemctl daemon-reload")) << e.what();
        EXPECT_TRUE(e.mensagem().contains("exit status 3")) << e.what();
        EXPECT_TRUE(e.mensagem().contains("simulated refusal")) << e.what();
    }
    // The unit had been written by the time systemctl failed, so this shows that a failed
    // installation takes its own new file away again.
    EXPECT_FALSE(unidades.existe("NorvaleIPServico.service"));
}

// The counterpart of removing a new unit after a failure: a file that was there before must not be
// deleted with it. Only its presence is checked, not its text.
TEST_F(GerenciadorSystemd, FailedReinstallKeepsTheUnitThatWasThere) {
    unidades.grava("NorvaleIPServico.service", "[Unit]\n");
    SystemctlFalso systemctl(1);
    EXPECT_THROW(gerenciador.instala(servico), Erro);
    EXPECT_TRUE(unidades.existe("NorvaleIPServico.service"));
}

// Disabling comes first, and its failure stops the rest. The unit stays in place and the log ends
// without a daemon-reload, so the removal can be tried again.
TEST_F(GerenciadorSystemd, FailedDisableKeepsTheUnit) {
    unidades.grava("NorvaleIPServico.service", "[Unit]\n");
    SystemctlFalso systemctl(1);
    EXPECT_THROW(gerenciador.desinstala(SERVICO), Erro);
    EXPECT_TRUE(unidades.existe("NorvaleIPServico.service"));
    EXPECT_EQ(systemctl.chamadas(), "systemctl disable NorvaleIPServico.service\n");
}

TEST_F(GerenciadorSystemd, MissingSystemctlIsAnError) {
    PastaTemp vazia;
    const QByteArray antigo = qgetenv("PATH");
    // PATH becomes a single empty folder, so no tool can be found at all. SystemctlFalso would not
    // do here, as it keeps the old PATH behind its own.
    qputenv("PATH", QFile::encodeName(vazia.caminho()));
    try {
        gerenciador.instala(servico);
        // ADD_FAILURE and not FAIL, which would return at once and leave the empty PATH to the
        // tests that follow.
        ADD_FAILURE() << "installation succeeded without systemctl";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("could not be started")) << e.what();
    }
    qputenv("PATH", antigo);
    EXPECT_FALSE(unidades.existe("NorvaleIPServico.service"));
}

TEST_F(GerenciadorSystemd, UnwritableUnitFolderIsAnErrorNamingTheFile) {
    SystemctlFalso systemctl;
    // The unit folder is a path that was never created, so writing the unit is the step that
    // fails.
    TGerenciadorSystemd semPasta(unidades.arquivo("nao-existe"));
    try {
        semPasta.instala(servico);
        FAIL() << "installation succeeded without a unit folder";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("NorvaleIPServico.service")) << e.what();
    }
    // The log need not be empty: the account and group commands run before the unit is written.
    // None of their lines contains "systemctl", so only a reload or enable would match.
    EXPECT_FALSE(systemctl.chamadas().contains("systemctl"))
        << "systemctl ran although the unit was not written";
}

namespace {
// conecta is given a plain function, which cannot carry a list of its own, so the codes are
// collected here. They outlast a test, and each test that reads them has to clear them first.
std::vector<TCodigoControle> g_codigos;
void registraCodigo(TCodigoControle c) {
    g_codigos.push_back(c);
}

// Sets or removes an environment variable for as long as the object lives, then restores the
// earlier state. m_tinha is kept beside the value because a variable that is set but empty is not
// the same as one that is missing. The name is held as a pointer, so it has to outlive the object,
// as a literal does.
class VariavelTemporaria {
public:
    VariavelTemporaria(const char* nome, const QByteArray& valor)
        : m_nome(nome), m_tinha(qEnvironmentVariableIsSet(nome)), m_antigo(qgetenv(nome)) {
        // A null QByteArray asks for removal, while an empty one that is not null sets the
        // variable to nothing.
        if (valor.isNull())
            qunsetenv(nome);
        else
            qputenv(nome, valor);
    }
    ~VariavelTemporaria() {
        if (m_tinha)
            qputenv(m_nome, m_antigo);
        else
            qunsetenv(m_nome);
    }

private:
    const char* m_nome;
    bool m_tinha;
    QByteArray m_antigo;
};
} // namespace

TEST(GerenciadorSystemdConexao, WithoutNotifySocketNothingStarts) {
    VariavelTemporaria semSocket("NOTIFY_SOCKET", QByteArray());
    g_codigos.clear();
    TGerenciadorSystemd gerenciador;
    // Without the variable there is no service manager to report to. conecta says so by returning
    // false and must not pass Inicia to the callback.
    EXPECT_FALSE(gerenciador.conecta(&registraCodigo));
    EXPECT_TRUE(g_codigos.empty());
}

class GerenciadorSystemdParada : public ::testing::TestWithParam<int> {};

TEST_P(GerenciadorSystemdParada, StartsThenSignalsReadyAndTurnsTheSignalIntoStop) {
    PastaTemp pasta;
    // The listening socket comes before conecta, which sends READY=1 to the address in the
    // variable; it also outlives the manager, which is destroyed at the end of the inner block.
    SocketNotificacao notificacao(pasta.arquivo("notify.sock"));
    VariavelTemporaria socketNotificacao("NOTIFY_SOCKET", notificacao.caminho());

    g_codigos.clear();
    {
        TGerenciadorSystemd gerenciador;
        ASSERT_TRUE(gerenciador.conecta(&registraCodigo));
        // The start code is already there when conecta returns, without the event loop having run.
        EXPECT_EQ(g_codigos, std::vector<TCodigoControle>{TCodigoControle::Inicia});
        EXPECT_TRUE(notificacao.espera("READY=1", 5000));

        // The handler only writes to the pipe; the stop is passed on by the loop.
        ASSERT_EQ(raise(GetParam()), 0);
        // raise returns only after the handler has run in this thread, so a count of still one
        // shows that the handler itself does not call the callback.
        EXPECT_EQ(g_codigos.size(), 1u);
        // The loop ends as soon as the second code arrives; the deadline only keeps a lost signal
        // from hanging the test.
        QDeadlineTimer prazo(10000);
        while (g_codigos.size() < 2 && !prazo.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(g_codigos,
                  (std::vector<TCodigoControle>{TCodigoControle::Inicia, TCodigoControle::Para}));
    }
}

INSTANTIATE_TEST_SUITE_P(Sinais, GerenciadorSystemdParada, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST(GerenciadorSystemdConexao, HangupAndUser1NeitherStopNorEndTheProcess) {
    PastaTemp pasta;
    SocketNotificacao notificacao(pasta.arquivo("notify.sock"));
    VariavelTemporaria socketNotificacao("NOTIFY_SOCKET", notificacao.caminho());
    g_codigos.clear();
    // Called before the manager connects, so that both signals are already ignored when they are
    // raised.
    TGerenciadorSystemd::ignoraSinaisAvulsos();
    TGerenciadorSystemd gerenciador;
    ASSERT_TRUE(gerenciador.conecta(&registraCodigo));
    // Unhandled, either would end this test process here.
    ASSERT_EQ(raise(SIGHUP), 0);
    ASSERT_EQ(raise(SIGUSR1), 0);
    // Gives the loop a turn to deliver a stop, had either signal been taken for one; without it
    // the comparison below would pass too early.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(g_codigos, std::vector<TCodigoControle>{TCodigoControle::Inicia});
}

TEST(GerenciadorSystemdConexao, StatusReachesTheManagerAsOneLine) {
    PastaTemp pasta;
    SocketNotificacao notificacao(pasta.arquivo("notify.sock"));
    VariavelTemporaria socketNotificacao("NOTIFY_SOCKET", notificacao.caminho());
    // conecta is not called here: the socket's address in the environment is enough for a status
    // to be sent.
    TGerenciadorSystemd gerenciador;
    gerenciador.avisaStatus(QStringLiteral("Published 203.0.113.7 at 16/12/2026 10:30:00"));
    // An error text's later lines would otherwise become assignments of their own.
    gerenciador.avisaStatus(QStringLiteral("Erro data4: connection refused\rREADY=1\nMAINPID=1"));
    gerenciador.avisaStatus(QStringLiteral("não conectou\nsecond line"));
    // Only the last status is waited for. Datagrams on a local socket arrive in the order they
    // were sent, so the two before it are there as well.
    EXPECT_TRUE(notificacao.espera("STATUS=n\xc3\xa3o conectou", 5000));
    // The whole list is compared, so a stray READY=1 or MAINPID=1 would show as an extra entry.
    // The text is cut at the first carriage return or line feed, and accented letters go out as
    // UTF-8.
    EXPECT_EQ(
        notificacao.estados(),
        (QList<QByteArray>{"STATUS=Published 203.0.113.7 at 16/12/2026 10:30:00",
                           "STATUS=Erro data4: connection refused", "STATUS=n\xc3\xa3o conectou"}));
}

// Other control characters from outside reach the manager as "?": a NUL
// would end the message there, and the rest of the text with it.
TEST(Conexao, StatusShowsControlCharactersAsQuestionMarks) {
    PastaTemp pasta;
    SocketNotificacao notificacao(pasta.arquivo("notify.sock"));
    VariavelTemporaria socketNotificacao("NOTIFY_SOCKET", notificacao.caminho());
    TGerenciadorSystemd gerenciador;
    // The NUL is joined as a QChar because "\0" directly before the 2 in one literal would be read
    // as the octal escape \02. In the second text the escape character, the tab and the delete
    // character each become one "?", while the printable "[2J" stays.
    const struct {
        QString texto;
        QByteArray estado;
    } casos[] = {
        {QStringLiteral("Cycle failed: '1") + QChar(0) + QStringLiteral("2' is not a number"),
         "STATUS=Cycle failed: '1?2' is not a number"},
        {QStringLiteral("a\x1b[2J\tb\x7f"), "STATUS=a?[2J?b?"},
    };
    QList<QByteArray> esperados;
    for (const auto& c : casos) {
        gerenciador.avisaStatus(c.texto);
        esperados << c.estado;
    }
    EXPECT_TRUE(notificacao.espera(esperados.last(), 5000));
    EXPECT_EQ(notificacao.estados(), esperados);
}

// A report is one syslog line: the line breaks of a worded report become
// spaces, other control characters "?" (a NUL would cut the line there).
// Read from the copy the lines get on stderr when that is not the journal.
TEST(AvisosSyslog, ReportIsOneLineWithControlCharactersAsQuestionMarks) {
    // With the variable removed, stderr does not count as the journal, so the lines are copied
    // there.
    VariavelTemporaria semJournal("JOURNAL_STREAM", QByteArray());
    int tubo[2];
    // Non-blocking, so the read below fails at once instead of hanging if nothing was written.
    ASSERT_EQ(pipe2(tubo, O_CLOEXEC | O_NONBLOCK), 0);
    // Keeps the real stderr so that it can be put back. While descriptor 2 is the pipe, anything
    // else written to stderr would land in it as well, so nothing is asserted until it is
    // restored.
    const int stderrAntes = dup(2);
    ASSERT_GE(stderrAntes, 0);
    ASSERT_EQ(dup2(tubo[1], 2), 2);
    {
        // The inner block ends the object's life while stderr is still the pipe.
        TAvisosSyslog avisos(QStringLiteral("norvaleip-teste"));
        avisos.relataErro(QStringLiteral("conta '1") + QChar(0) +
                          QStringLiteral("2'\r\nsegunda\rlinha \x1b[2J\x7f fim"));
    }
    dup2(stderrAntes, 2);
    close(stderrAntes);
    close(tubo[1]);
    char bytes[4096];
    const ssize_t n = read(tubo[0], bytes, sizeof bytes);
    close(tubo[0]);
    ASSERT_GT(n, 0);
    const QByteArray copia(bytes, n);
    // The break "\r\n" becomes one space, not two, and the lone "\r" one space as well. The NUL,
    // the escape and the delete character become "?". Only the end of the line is compared, since
    // a prefix stands before the message.
    EXPECT_TRUE(copia.endsWith(": conta '1?2' segunda linha ?[2J? fim\n")) << copia.toStdString();
    // One newline in all: an unreplaced break inside the text would make a second one.
    EXPECT_EQ(copia.count('\n'), 1) << copia.toStdString();
}

struct CasoJournal {
    const char* nome;
    bool mesmoArquivo; // JOURNAL_STREAM names stderr itself
    const char* valor; // used when not mesmoArquivo
    bool journal;
};

static void PrintTo(const CasoJournal& c, std::ostream* os) {
    *os << c.nome;
}

class AvisosSyslog : public ::testing::TestWithParam<CasoJournal> {};

TEST_P(AvisosSyslog, StderrIsTheJournalOnlyWhenDeviceAndInodeMatch) {
    const CasoJournal c = GetParam();
    struct stat st {};
    // The test asks about whatever stderr is at the moment, so it works with a terminal, a file or
    // a pipe.
    ASSERT_EQ(fstat(2, &st), 0);
    // JOURNAL_STREAM holds the device and inode numbers in decimal with a colon between them. For
    // the "unset" case the value is a null pointer, which gives a null QByteArray, and
    // VariavelTemporaria then removes the variable.
    const QByteArray valor = c.mesmoArquivo ? QByteArray::number(qulonglong(st.st_dev)) + ":" +
                                                  QByteArray::number(qulonglong(st.st_ino))
                                            : QByteArray(c.valor);
    VariavelTemporaria journal("JOURNAL_STREAM", valor);
    EXPECT_EQ(TAvisosSyslog::stderrEhJournal(), c.journal);
}

// "1:1" has the right form but names some other file, as when stderr was redirected after the
// service started; "journal" has no numbers at all. Both must give false instead of an error.
INSTANTIATE_TEST_SUITE_P(Casos, AvisosSyslog,
                         ::testing::Values(CasoJournal{"stderr", true, nullptr, true},
                                           CasoJournal{"unset", false, nullptr, false},
                                           CasoJournal{"other", false, "1:1", false},
                                           CasoJournal{"garbage", false, "journal", false}),
                         [](const auto& info) { return std::string(info.param.nome); });
