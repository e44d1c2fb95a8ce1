#include "GerenciadorSystemd.h"
#include "Ambiente.h"
#include "AplicacaoServico.h"
#include "AvisosSyslog.h"
#include "Erro.h"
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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
const TDefinicaoServico SERVICO{QStringLiteral("NorvaleIPServico"),
                                QStringLiteral("Norvale IP Service"),
                                QStringLiteral("/opt/norvaleip/NorvaleIPService")};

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
    ~SystemctlFalso() { qputenv("PATH", m_pathAntigo); }
    QString chamadas() const {
        return m_pasta.existe("chamadas.txt") ? QString::fromUtf8(m_pasta.le("chamadas.txt"))
                                              : QString();
    }

private:
    PastaTemp m_pasta;
    QByteArray m_pathAntigo;
};
} // namespace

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
    EXPECT_TRUE(QString::fromUtf8(LINHA_SYSUSERS).startsWith("u norvaleip "));
}

namespace {
// systemd-analyze's offline figure for a unit file; -1 when it gave none.
double exposicao(const QString& unidade, QString* saida) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("systemd-analyze"),
            {QStringLiteral("security"), QStringLiteral("--offline=true"), unidade});
    if (!p.waitForFinished(60000))
        return -1;
    *saida = QString::fromUtf8(p.readAll());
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
        pasta.grava("NorvaleIPServico.service",
                    textoUnidade({SERVICO.nome, SERVICO.nomeExibicao, executavel}).toUtf8());
        QString saida;
        const double nivel = exposicao(pasta.arquivo("NorvaleIPServico.service"), &saida);
        EXPECT_GE(nivel, 0) << saida.toStdString();
        EXPECT_LE(nivel, 2.0) << executavel.toStdString() << "\n" << saida.toStdString();
    }

    // The unit the package installs: the install rule run into a staging root.
    PastaTemp raiz;
    QProcess instalacao;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("DESTDIR"), raiz.caminho());
    instalacao.setProcessEnvironment(ambiente);
    instalacao.setProcessChannelMode(QProcess::MergedChannels);
    instalacao.start(QStringLiteral("cmake"),
                     {QStringLiteral("--install"), QStringLiteral(NORVALEIP_BUILD_DIR),
                      QStringLiteral("--component"), QStringLiteral("unidade")});
    ASSERT_TRUE(instalacao.waitForFinished(60000));
    ASSERT_EQ(instalacao.exitCode(), 0) << instalacao.readAll().toStdString();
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

class GerenciadorSystemd : public ::testing::Test {
protected:
    PastaTemp unidades;
    TGerenciadorSystemd gerenciador{unidades.caminho(), 30000};
    QString arquivo() const { return unidades.arquivo("NorvaleIPServico.service"); }
};

TEST_F(GerenciadorSystemd, InstallWritesTheUnitThenReloadsAndEnables) {
    SystemctlFalso systemctl;
    gerenciador.instala(SERVICO);
    EXPECT_EQ(QString::fromUtf8(unidades.le("NorvaleIPServico.service")), textoUnidade(SERVICO));
    EXPECT_EQ(QFileInfo(arquivo()).permissions() & (QFile::WriteGroup | QFile::WriteOther), 0);
    // The account and the folder's group before the unit that names them.
    EXPECT_EQ(systemctl.chamadas(), QStringLiteral("systemd-sysusers --inline %1\n"
                                                   "chgrp norvaleip /opt/norvaleip\n"
                                                   "chmod g+rwxs /opt/norvaleip\n"
                                                   "systemctl daemon-reload\n"
                                                   "systemctl enable NorvaleIPServico.service\n")
                                        .arg(QString::fromUtf8(LINHA_SYSUSERS).trimmed()));
}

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
    gerenciador.desinstala(SERVICO);
    EXPECT_EQ(systemctl.chamadas(),
              "systemctl disable NorvaleIPServico.service\nsystemctl daemon-reload\n");
}

TEST_F(GerenciadorSystemd, FailedInstallReportsSystemctlAndLeavesNoNewUnit) {
    SystemctlFalso systemctl(3);
    try {
        gerenciador.instala(SERVICO);
        FAIL() << "installation succeeded with a failing systemctl";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("systemctl daemon-reload")) << e.what();
        EXPECT_TRUE(e.mensagem().contains("exit status 3")) << e.what();
        EXPECT_TRUE(e.mensagem().contains("simulated refusal")) << e.what();
    }
    EXPECT_FALSE(unidades.existe("NorvaleIPServico.service"));
}

TEST_F(GerenciadorSystemd, FailedReinstallKeepsTheUnitThatWasThere) {
    unidades.grava("NorvaleIPServico.service", "[Unit]\n");
    SystemctlFalso systemctl(1);
    EXPECT_THROW(gerenciador.instala(SERVICO), Erro);
    EXPECT_TRUE(unidades.existe("NorvaleIPServico.service"));
}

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
    qputenv("PATH", QFile::encodeName(vazia.caminho()));
    try {
        gerenciador.instala(SERVICO);
        ADD_FAILURE() << "installation succeeded without systemctl";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("could not be started")) << e.what();
    }
    qputenv("PATH", antigo);
    EXPECT_FALSE(unidades.existe("NorvaleIPServico.service"));
}

TEST_F(GerenciadorSystemd, UnwritableUnitFolderIsAnErrorNamingTheFile) {
    SystemctlFalso systemctl;
    TGerenciadorSystemd semPasta(unidades.arquivo("nao-existe"));
    try {
        semPasta.instala(SERVICO);
        FAIL() << "installation succeeded without a unit folder";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("NorvaleIPServico.service")) << e.what();
    }
    EXPECT_FALSE(systemctl.chamadas().contains("systemctl"))
        << "systemctl ran although the unit was not written";
}

namespace {
std::vector<TCodigoControle> g_codigos;
void registraCodigo(TCodigoControle c) {
    g_codigos.push_back(c);
}

class VariavelTemporaria {
public:
    VariavelTemporaria(const char* nome, const QByteArray& valor)
        : m_nome(nome), m_tinha(qEnvironmentVariableIsSet(nome)), m_antigo(qgetenv(nome)) {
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
    EXPECT_FALSE(gerenciador.conecta(&registraCodigo));
    EXPECT_TRUE(g_codigos.empty());
}

class GerenciadorSystemdParada : public ::testing::TestWithParam<int> {};

TEST_P(GerenciadorSystemdParada, StartsThenSignalsReadyAndTurnsTheSignalIntoStop) {
    PastaTemp pasta;
    SocketNotificacao notificacao(pasta.arquivo("notify.sock"));
    VariavelTemporaria socketNotificacao("NOTIFY_SOCKET", notificacao.caminho());

    g_codigos.clear();
    {
        TGerenciadorSystemd gerenciador;
        ASSERT_TRUE(gerenciador.conecta(&registraCodigo));
        EXPECT_EQ(g_codigos, std::vector<TCodigoControle>{TCodigoControle::Inicia});
        EXPECT_TRUE(notificacao.espera("READY=1", 5000));

        // The handler only writes to the pipe; the stop is passed on by the loop.
        ASSERT_EQ(raise(GetParam()), 0);
        EXPECT_EQ(g_codigos.size(), 1u);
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
    TGerenciadorSystemd::ignoraSinaisAvulsos();
    TGerenciadorSystemd gerenciador;
    ASSERT_TRUE(gerenciador.conecta(&registraCodigo));
    // Unhandled, either would end this test process here.
    ASSERT_EQ(raise(SIGHUP), 0);
    ASSERT_EQ(raise(SIGUSR1), 0);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(g_codigos, std::vector<TCodigoControle>{TCodigoControle::Inicia});
}

TEST(GerenciadorSystemdConexao, StatusReachesTheManagerAsOneLine) {
    PastaTemp pasta;
    SocketNotificacao notificacao(pasta.arquivo("notify.sock"));
    VariavelTemporaria socketNotificacao("NOTIFY_SOCKET", notificacao.caminho());
    TGerenciadorSystemd gerenciador;
    gerenciador.avisaStatus(QStringLiteral("Published 203.0.113.7 at 16/12/2026 10:30:00"));
    // An error text's later lines would otherwise become assignments of their own.
    gerenciador.avisaStatus(QStringLiteral("Erro data4: connection refused\rREADY=1\nMAINPID=1"));
    gerenciador.avisaStatus(QStringLiteral("não conectou\nsecond line"));
    EXPECT_TRUE(notificacao.espera("STATUS=n\xc3\xa3o conectou", 5000));
    EXPECT_EQ(
        notificacao.estados(),
        (QList<QByteArray>{"STATUS=Published 203.0.113.7 at 16/12/2026 10:30:00",
                           "STATUS=Erro data4: connection refused", "STATUS=n\xc3\xa3o conectou"}));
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
    ASSERT_EQ(fstat(2, &st), 0);
    const QByteArray valor = c.mesmoArquivo ? QByteArray::number(qulonglong(st.st_dev)) + ":" +
                                                  QByteArray::number(qulonglong(st.st_ino))
                                            : QByteArray(c.valor);
    VariavelTemporaria journal("JOURNAL_STREAM", valor);
    EXPECT_EQ(TAvisosSyslog::stderrEhJournal(), c.journal);
}

INSTANTIATE_TEST_SUITE_P(Casos, AvisosSyslog,
                         ::testing::Values(CasoJournal{"stderr", true, nullptr, true},
                                           CasoJournal{"unset", false, nullptr, false},
                                           CasoJournal{"other", false, "1:1", false},
                                           CasoJournal{"garbage", false, "journal", false}),
                         [](const auto& info) { return std::string(info.param.nome); });
