#include "GerenciadorSystemd.h"
#include "Ambiente.h"
#include "AplicacaoServico.h"
#include "AvisosSyslog.h"
#include "Erro.h"
#include "UnidadeSystemd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// A stand-in systemctl first on PATH for as long as it lives: it appends its
// arguments to chamadas.txt and fails with a message when told to.
class SystemctlFalso {
public:
    explicit SystemctlFalso(int status = 0) : m_pathAntigo(qgetenv("PATH")) {
        QByteArray script = "#!/bin/sh\necho \"$*\" >> '" +
                            QFile::encodeName(m_pasta.arquivo("chamadas.txt")) + "'\n";
        if (status != 0)
            script += "echo 'Failed to do it: simulated refusal' >&2\nexit " +
                      QByteArray::number(status) + "\n";
        m_pasta.grava("systemctl", script);
        QFile::setPermissions(m_pasta.arquivo("systemctl"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
};

static void PrintTo(const CasoCaminho& c, std::ostream* os) {
    *os << c.executavel;
}

class UnidadeCaminho : public ::testing::TestWithParam<CasoCaminho> {};

TEST_P(UnidadeCaminho, ProgramAndFolderReachSystemdLiterally) {
    const CasoCaminho c = GetParam();
    const QString texto =
        textoUnidade({SERVICO.nome, SERVICO.nomeExibicao, QString::fromUtf8(c.executavel)});
    EXPECT_EQ(linhaCom(texto, "ExecStart="), QString::fromUtf8(c.execStart));
    EXPECT_EQ(linhaCom(texto, "WorkingDirectory="), QString::fromUtf8(c.pasta));
}

INSTANTIATE_TEST_SUITE_P(
    Caminhos, UnidadeCaminho,
    ::testing::Values(CasoCaminho{"/opt/norvaleip/NorvaleIPService",
                                  "/opt/norvaleip/NorvaleIPService", "/opt/norvaleip"},
                      CasoCaminho{"/opt/Norvale IP/NorvaleIPService",
                                  "\"/opt/Norvale IP/NorvaleIPService\"", "/opt/Norvale IP"},
                      CasoCaminho{"/srv/100%/NorvaleIPService", "/srv/100%%/NorvaleIPService",
                                  "/srv/100%%"},
                      CasoCaminho{"/srv/a$b c/NorvaleIPService", "\"/srv/a$$b c/NorvaleIPService\"",
                                  "/srv/a$b c"},
                      CasoCaminho{"/srv/a\"b\\c/NorvaleIPService",
                                  "\"/srv/a\\\"b\\\\c/NorvaleIPService\"", "/srv/a\"b\\c"}));

TEST(Unidade, StartsAfterTheNetworkAsRootAndNotifiesReadiness) {
    const QString texto = textoUnidade(SERVICO);
    EXPECT_EQ(linhaCom(texto, "Description="), "Norvale IP Service");
    EXPECT_EQ(linhaCom(texto, "Type="), "notify");
    EXPECT_EQ(linhaCom(texto, "After="), "network-online.target");
    EXPECT_EQ(linhaCom(texto, "Wants="), "network-online.target");
    EXPECT_EQ(linhaCom(texto, "WantedBy="), "multi-user.target");
    EXPECT_FALSE(texto.contains("User=")) << "the service runs as root";
    EXPECT_FALSE(texto.contains('@')) << "a placeholder was left unfilled:\n"
                                      << texto.toStdString();
}

TEST(Unidade, InstalledUnitTemplateIsTheOneTheProgramWrites) {
    // The source tree is where this file was compiled from.
    const QString modelo =
        QFileInfo(QStringLiteral(__FILE__))
            .dir()
            .filePath(QStringLiteral("../../packaging/NorvaleIPServico.service.in"));
    QFile f(modelo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << modelo.toStdString();
    EXPECT_EQ(f.readAll(), QByteArray(MODELO_UNIDADE));
}

struct CasoLinha {
    QStringList argumentos;
    TAcaoServico acao;
    bool silencioso;
};

static void PrintTo(const CasoLinha& c, std::ostream* os) {
    *os << '[' << c.argumentos.join(' ').toStdString() << ']';
}

class LinhaComando : public ::testing::TestWithParam<CasoLinha> {};

TEST_P(LinhaComando, SwitchesTakeAnOptionalSlashOrDashAndIgnoreCase) {
    const CasoLinha c = GetParam();
    const TLinhaComando l = leLinhaComando(c.argumentos);
    EXPECT_EQ(l.acao, c.acao) << c.argumentos.join(' ').toStdString();
    EXPECT_EQ(l.silencioso, c.silencioso) << c.argumentos.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Linhas, LinhaComando,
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

class Registro : public ::testing::Test {
protected:
    PastaTemp unidades;
    TGerenciadorSystemd gerenciador{unidades.caminho(), 30000};
    QString arquivo() const { return unidades.arquivo("NorvaleIPServico.service"); }
};

TEST_F(Registro, InstallWritesTheUnitThenReloadsAndEnables) {
    SystemctlFalso systemctl;
    gerenciador.instala(SERVICO);
    EXPECT_EQ(QString::fromUtf8(unidades.le("NorvaleIPServico.service")), textoUnidade(SERVICO));
    EXPECT_EQ(QFileInfo(arquivo()).permissions() & (QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(systemctl.chamadas(), "daemon-reload\nenable NorvaleIPServico.service\n");
}

TEST_F(Registro, UninstallDisablesRemovesTheUnitThenReloads) {
    unidades.grava("NorvaleIPServico.service", "[Unit]\n");
    SystemctlFalso systemctl;
    gerenciador.desinstala(SERVICO);
    EXPECT_FALSE(unidades.existe("NorvaleIPServico.service"));
    EXPECT_EQ(systemctl.chamadas(), "disable NorvaleIPServico.service\ndaemon-reload\n");
}

TEST_F(Registro, UninstallWithoutOurUnitFileStillDisables) {
    // A unit installed by the package lives in another folder.
    SystemctlFalso systemctl;
    gerenciador.desinstala(SERVICO);
    EXPECT_EQ(systemctl.chamadas(), "disable NorvaleIPServico.service\ndaemon-reload\n");
}

TEST_F(Registro, FailedInstallReportsSystemctlAndLeavesNoNewUnit) {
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

TEST_F(Registro, FailedReinstallKeepsTheUnitThatWasThere) {
    unidades.grava("NorvaleIPServico.service", "[Unit]\n");
    SystemctlFalso systemctl(1);
    EXPECT_THROW(gerenciador.instala(SERVICO), Erro);
    EXPECT_TRUE(unidades.existe("NorvaleIPServico.service"));
}

TEST_F(Registro, FailedDisableKeepsTheUnit) {
    unidades.grava("NorvaleIPServico.service", "[Unit]\n");
    SystemctlFalso systemctl(1);
    EXPECT_THROW(gerenciador.desinstala(SERVICO), Erro);
    EXPECT_TRUE(unidades.existe("NorvaleIPServico.service"));
    EXPECT_EQ(systemctl.chamadas(), "disable NorvaleIPServico.service\n");
}

TEST_F(Registro, MissingSystemctlIsAnError) {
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

TEST_F(Registro, UnwritableUnitFolderIsAnErrorNamingTheFile) {
    SystemctlFalso systemctl;
    TGerenciadorSystemd semPasta(unidades.arquivo("nao-existe"));
    try {
        semPasta.instala(SERVICO);
        FAIL() << "installation succeeded without a unit folder";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("NorvaleIPServico.service")) << e.what();
    }
    EXPECT_EQ(systemctl.chamadas(), "") << "systemctl ran although the unit was not written";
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

TEST(Conexao, WithoutNotifySocketNothingStarts) {
    VariavelTemporaria semSocket("NOTIFY_SOCKET", QByteArray());
    g_codigos.clear();
    TGerenciadorSystemd gerenciador;
    EXPECT_FALSE(gerenciador.conecta(&registraCodigo));
    EXPECT_TRUE(g_codigos.empty());
}

TEST(Conexao, StartsThenSignalsReadyAndTurnsSigtermIntoStop) {
    PastaTemp pasta;
    const QByteArray caminho = QFile::encodeName(pasta.arquivo("notify.sock"));
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    std::strncpy(endereco.sun_path, caminho.constData(), sizeof endereco.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    VariavelTemporaria socketNotificacao("NOTIFY_SOCKET", caminho);

    g_codigos.clear();
    {
        TGerenciadorSystemd gerenciador;
        ASSERT_TRUE(gerenciador.conecta(&registraCodigo));
        EXPECT_EQ(g_codigos, std::vector<TCodigoControle>{TCodigoControle::Inicia});
        char buf[256] = {};
        const ssize_t n = recv(fd, buf, sizeof buf - 1, MSG_DONTWAIT);
        EXPECT_EQ(QByteArray(buf, n > 0 ? int(n) : 0), "READY=1");

        // The handler only writes to the pipe; the stop is passed on by the loop.
        ASSERT_EQ(raise(SIGTERM), 0);
        EXPECT_EQ(g_codigos.size(), 1u);
        QDeadlineTimer prazo(10000);
        while (g_codigos.size() < 2 && !prazo.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(g_codigos,
                  (std::vector<TCodigoControle>{TCodigoControle::Inicia, TCodigoControle::Para}));
    }
    close(fd);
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

class Journal : public ::testing::TestWithParam<CasoJournal> {};

TEST_P(Journal, StderrIsTheJournalOnlyWhenDeviceAndInodeMatch) {
    const CasoJournal c = GetParam();
    struct stat st {};
    ASSERT_EQ(fstat(2, &st), 0);
    const QByteArray valor = c.mesmoArquivo ? QByteArray::number(qulonglong(st.st_dev)) + ":" +
                                                  QByteArray::number(qulonglong(st.st_ino))
                                            : QByteArray(c.valor);
    VariavelTemporaria journal("JOURNAL_STREAM", valor);
    EXPECT_EQ(TAvisosSyslog::stderrEhJournal(), c.journal);
}

INSTANTIATE_TEST_SUITE_P(Casos, Journal,
                         ::testing::Values(CasoJournal{"stderr", true, nullptr, true},
                                           CasoJournal{"unset", false, nullptr, false},
                                           CasoJournal{"other", false, "1:1", false},
                                           CasoJournal{"garbage", false, "journal", false}),
                         [](const auto& info) { return std::string(info.param.nome); });
