// The service program as systemd runs it: the real binary, copied into a
// fresh folder (the program's folder is the executable's), the test MariaDB
// and a notification socket the test reads.
#include "SocketNotificacao.h"
#include "Ambiente.h"
#include "Configuracoes.h"
#include "UnidadeSystemd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// gtest looks up PrintTo through the argument's own namespace. QString is a global type, so this
// overload must stay outside the unnamed namespace below to be found; failed comparisons then show
// the text in quotes.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
const QString ENDERECO = QStringLiteral("203.0.113.7");
const QString PASTA_UNIDADES = QStringLiteral("/etc/systemd/system");
// The real system path, not a copy: RegistroNoSistema must make sure that nothing is there before
// a test writes or deletes it.
const QString UNIDADE = PASTA_UNIDADES + QStringLiteral("/NorvaleIPServico.service");

// A program folder holding a copy of the service binary, its output in files.
class Programa {
public:
    // Throws on failure because the ASSERT macros return from the function they stand in, which a
    // constructor does not allow.
    Programa() {
        binario = pasta.arquivo("NorvaleIPService");
        if (!QFile::copy(QStringLiteral(NORVALEIP_SERVICE_BIN), binario))
            throw std::runtime_error("cannot copy the service binary");
        // Resolved only after the copy, since canonicalFilePath() is empty for a file that does
        // not exist. The registration tests compare this path with the one in the unit.
        binario = QFileInfo(binario).canonicalFilePath();
        ambiente = QProcessEnvironment::systemEnvironment();
        // Lines must reach stderr, as they do outside the journal.
        ambiente.remove(QStringLiteral("JOURNAL_STREAM"));
        // A socket inherited from whoever runs the tests would make the program look managed. A
        // test that wants the manager inserts its own socket before inicia().
        ambiente.remove(QStringLiteral("NOTIFY_SOCKET"));
    }
    // A failed ASSERT leaves a test with the program still running. It is ended here, before the
    // members go and their folders with them.
    ~Programa() {
        if (processo.state() != QProcess::NotRunning) {
            processo.kill();
            processo.waitForFinished(10000);
        }
    }

    void inicia(const QStringList& argumentos = {}) {
        // The environment is handed over here, so changes to `ambiente` after inicia() do not
        // reach the program.
        processo.setProcessEnvironment(ambiente);
        // Files rather than pipes: erros() can be read again and again while the program runs, and
        // the program never blocks on a full pipe.
        processo.setStandardOutputFile(m_saidas.arquivo("stdout"));
        processo.setStandardErrorFile(m_saidas.arquivo("stderr"));
        processo.start(binario, argumentos);
        if (!processo.waitForStarted(10000))
            throw std::runtime_error("the service binary did not start");
    }
    /// Runs to the end; the exit status, or -1 when it did not end by itself.
    int executa(const QStringList& argumentos = {}) {
        inicia(argumentos);
        // A timeout after 60 seconds and a death by signal both give -1. That is also non-zero, so
        // tests that expect a failure check for -1 separately. After a timeout the destructor
        // kills the program.
        if (!processo.waitForFinished(60000) || processo.exitStatus() != QProcess::NormalExit)
            return -1;
        return processo.exitCode();
    }
    QString saida() const { return texto("stdout"); }
    QString erros() const { return texto("stderr"); }

    PastaTemp pasta;
    QString binario;
    QProcessEnvironment ambiente;
    QProcess processo;

private:
    QString texto(const char* nome) const {
        return m_saidas.existe(nome) ? QString::fromUtf8(m_saidas.le(nome)) : QString();
    }
    // Kept apart from `pasta`, because INSTALL refuses a program folder that holds files not its
    // own.
    PastaTemp m_saidas;
};

// One branch whose row the service keeps at its detected address.
class ServicoComBanco : public ::testing::Test {
protected:
    void SetUp() override {
        sql.limpa();
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) "
                 "VALUES (1, 1, 'LOJA', '198.51.100.1'), (1, 2, 'OUTRA', '198.51.100.2')");
        // A loopback address, so looking up the address never leaves the machine; the address the
        // tests expect is the one in teste_ip.cfg.
        sql.exec("INSERT INTO endereco_ip (endereco_ip) VALUES ('http://127.0.0.1:1/ip')");
        const QString pasta = programa.pasta.caminho();
        gravaCnf(programa.pasta);
        grava_sistema(pasta, QStringLiteral("1"), QString(), 1, false);
        // Names the first row alone: 1#1#LOJA matches empresa 1, filial 1, LOJA. The row of filial
        // 2 is the control and must keep 198.51.100.2.
        grava_bases(pasta, {QStringLiteral("1#1#LOJA")});
        programa.pasta.grava("teste_ip.cfg", ENDERECO.toLatin1() + "\r\n");
    }
    QString ipLoja() { return sql.valor("SELECT ip FROM ips_filiais WHERE filial = 1"); }

    // Members are destroyed in reverse order, so the program is ended before the database helper
    // goes.
    SqlTeste sql;
    Programa programa;
};

TEST_F(ServicoComBanco, RunsUnderTheManagerRepublishesAndStopsOnSigterm) {
    // The socket has to exist, and its path be in the environment, before inicia(), or READY=1
    // would have nowhere to go.
    SocketNotificacao notificacao(programa.pasta.arquivo("notify.sock"));
    programa.ambiente.insert(QStringLiteral("NOTIFY_SOCKET"),
                             QString::fromUtf8(notificacao.caminho()));
    programa.inicia();

    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    // The start-up sequence published before the service started.
    EXPECT_EQ(ipLoja(), ENDERECO);
    EXPECT_EQ(sql.valor("SELECT ip FROM ips_filiais WHERE filial = 2"), "198.51.100.2");

    // The address does not change, yet the service's first periodic cycle
    // writes the row again.
    sql.exec("UPDATE ips_filiais SET ip = '0.0.0.0' WHERE filial = 1");
    ASSERT_TRUE(esperaAte([&] { return programa.pasta.existe("servico_iniciado.txt"); }));
    EXPECT_EQ(programa.pasta.le("servico_iniciado.txt"), "S\r\n");
    ASSERT_TRUE(esperaAte([&] { return ipLoja() == ENDERECO; }))
        << "no periodic cycle republished; stderr: " << programa.erros().toStdString();

    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
    // terminate() sends SIGTERM. A program that merely died of it would give CrashExit, so
    // NormalExit shows that the signal was handled.
    EXPECT_EQ(programa.processo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programa.processo.exitCode(), 0);
    EXPECT_TRUE(notificacao.estados().contains("STOPPING=1"));
    EXPECT_FALSE(programa.pasta.existe("servico_iniciado.txt"));
    EXPECT_FALSE(programa.pasta.existe("ultimo_ip.cfg"));
}

TEST_F(ServicoComBanco, UnwritableMarkerIsLoggedAndNoPeriodicCycleRuns) {
    // A folder in the marker's place cannot be written as a file.
    ASSERT_TRUE(QDir(programa.pasta.caminho()).mkdir("servico_iniciado.txt"));
    SocketNotificacao notificacao(programa.pasta.arquivo("notify.sock"));
    programa.ambiente.insert(QStringLiteral("NOTIFY_SOCKET"),
                             QString::fromUtf8(notificacao.caminho()));
    programa.inicia();

    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    sql.exec("UPDATE ips_filiais SET ip = '0.0.0.0' WHERE filial = 1");
    // Waits until the failure is logged before the quiet period starts; otherwise the check below
    // could pass just because the service had not got that far.
    ASSERT_TRUE(esperaAte([&] { return programa.erros().contains("servico_iniciado.txt"); }))
        << programa.erros().toStdString();
    EXPECT_TRUE(programa.erros().contains("NorvaleIPService["));

    // Three refresh intervals: an armed Timer2 would have republished by now.
    QThread::msleep(3000);
    EXPECT_EQ(ipLoja(), "0.0.0.0");

    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
    EXPECT_EQ(programa.processo.exitStatus(), QProcess::NormalExit);
    // The failed marker does not bring the service down: it reported READY=1, ran on until SIGTERM
    // and still ends with status 0.
    EXPECT_EQ(programa.processo.exitCode(), 0);
    EXPECT_TRUE(notificacao.estados().contains("STOPPING=1"));
}

// No socket is inserted here, and Programa removed any inherited one, so the program finds no
// manager. The start-up cycle still publishes before the program gives up.
TEST_F(ServicoComBanco, OutsideTheManagerPublishesOnceLogsAndFails) {
    const int status = programa.executa();
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "the program did not end by itself";
    EXPECT_EQ(ipLoja(), ENDERECO);
    const QString erros = programa.erros();
    EXPECT_TRUE(erros.contains("not started by the service manager")) << erros.toStdString();
    EXPECT_TRUE(erros.contains("systemctl start NorvaleIPServico")) << erros.toStdString();
    EXPECT_FALSE(programa.pasta.existe("servico_iniciado.txt"));
    EXPECT_FALSE(programa.pasta.existe("ultimo_ip.cfg"));
}

TEST(ServicoSemBanco, StartUpMessageGoesToTheLogWithoutWaiting) {
    Programa programa;
    gravaCnfPortaFechada(programa.pasta);
    const int status = programa.executa();
    EXPECT_NE(status, 0);
    // A program that waited for someone to dismiss the message would run into the 60-second limit
    // and give -1.
    EXPECT_NE(status, -1) << "the program did not end by itself";
    const QString erros = programa.erros();
    EXPECT_TRUE(erros.contains(QStringLiteral("não foi possível conectar no mysql")))
        << erros.toStdString();
    EXPECT_EQ(programa.saida(), "");
}

// Registration through the real binary writes the system's unit folder, so
// it runs only as root and never over a unit that was already there.
class RegistroNoSistema : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0 || !QFileInfo(PASTA_UNIDADES).isDir())
            GTEST_SKIP() << "needs root and " << PASTA_UNIDADES.toStdString();
        if (QFile::exists(UNIDADE))
            GTEST_SKIP() << UNIDADE.toStdString() << " exists; left untouched";
        // Set only once both checks have passed. TearDown runs after a skip too, and without this
        // flag it would delete a unit that was there before.
        m_limpar = true;
        gravaCnfPortaFechada(programa.pasta);
    }
    void TearDown() override {
        if (m_limpar)
            QFile::remove(UNIDADE);
    }

    void systemctlFalso(int status) {
        QByteArray script = "#!/bin/sh\necho \"$*\" >> '" +
                            QFile::encodeName(m_ferramentas.arquivo("chamadas.txt")) + "'\n";
        if (status != 0)
            script += "echo 'Failed to do it: simulated refusal' >&2\nexit " +
                      QByteArray::number(status) + "\n";
        m_ferramentas.grava("systemctl", script);
        QFile::setPermissions(m_ferramentas.arquivo("systemctl"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        programa.ambiente.insert(QStringLiteral("PATH"),
                                 m_ferramentas.caminho() + QLatin1Char(':') +
                                     programa.ambiente.value(QStringLiteral("PATH")));
    }
    QString chamadas() const {
        return m_ferramentas.existe("chamadas.txt")
                   ? QString::fromUtf8(m_ferramentas.le("chamadas.txt"))
                   : QString();
    }

    Programa programa;

private:
    PastaTemp m_ferramentas;
    bool m_limpar = false;
};

struct CasoRegistro {
    const char* nome;
    QStringList argumentos;
    bool instalar;
    bool silencioso;
};

// Without this, gtest would print the parameter as raw bytes.
void PrintTo(const CasoRegistro& c, std::ostream* os) {
    *os << c.nome;
}

class RegistroBinario : public RegistroNoSistema,
                        public ::testing::WithParamInterface<CasoRegistro> {};

TEST_P(RegistroBinario, SucceedsAndSaysSoUnlessSilent) {
    const CasoRegistro c = GetParam();
    if (!c.instalar) {
        // Uninstalling needs a unit to remove. The temporary QFile closes at once and leaves an
        // empty file, which is enough here.
        ASSERT_TRUE(QFile(UNIDADE).open(QIODevice::WriteOnly));
    }
    systemctlFalso(0);

    EXPECT_EQ(programa.executa(c.argumentos), 0) << programa.erros().toStdString();

    const QString mensagem = c.instalar ? QStringLiteral("Service installed successfully\n")
                                        : QStringLiteral("Service uninstalled successfully\n");
    EXPECT_EQ(programa.saida(), c.silencioso ? QString() : mensagem);
    if (c.instalar) {
        // The order matters: systemd has to reload before it knows the new unit and can enable it.
        // Uninstalling goes the other way, disabling first and reloading last.
        EXPECT_EQ(chamadas(), "daemon-reload\nenable NorvaleIPServico.service\n");
        QFile unidade(UNIDADE);
        ASSERT_TRUE(unidade.open(QIODevice::ReadOnly));
        const QString texto = QString::fromUtf8(unidade.readAll());
        EXPECT_EQ(texto,
                  textoUnidade({"NorvaleIPServico", "Norvale IP Service", programa.binario}));
        // The expected text comes from textoUnidade() itself, so these two lines are also checked
        // literally; a mistake there would otherwise appear on both sides.
        EXPECT_TRUE(texto.contains("\nExecStart=" + programa.binario + "\n"));
        EXPECT_TRUE(texto.contains("\nWorkingDirectory=" + programa.pasta.caminho() + "\n"));
    } else {
        EXPECT_EQ(chamadas(), "disable NorvaleIPServico.service\ndaemon-reload\n");
        EXPECT_FALSE(QFile::exists(UNIDADE));
    }
    // Registration is all that happens: the service itself does not start.
    EXPECT_FALSE(programa.erros().contains("not started by the service manager"));
}

// The cases mix slash and dash, and upper and lower case, for both switches. The names become part
// of the test names, where gtest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Linhas, RegistroBinario,
    ::testing::Values(CasoRegistro{"INSTALL", {"/INSTALL"}, true, false},
                      CasoRegistro{"dash_install", {"-install"}, true, false},
                      CasoRegistro{"slash_Install_SILENT", {"/Install", "/SILENT"}, true, true},
                      CasoRegistro{"UNINSTALL", {"/UNINSTALL"}, false, false},
                      CasoRegistro{"uninstall_silent", {"-uninstall", "-silent"}, false, true}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoFalha {
    const char* nome;
    QStringList argumentos;
    const char* verbo; // nullptr: silent, nothing is said
};

void PrintTo(const CasoFalha& c, std::ostream* os) {
    *os << c.nome;
}

class RegistroFalho : public RegistroNoSistema, public ::testing::WithParamInterface<CasoFalha> {};

TEST_P(RegistroFalho, FailsWithNonZeroStatusNamingTheService) {
    const CasoFalha c = GetParam();
    systemctlFalso(1);

    const int status = programa.executa(c.argumentos);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "the program did not end by itself";
    EXPECT_EQ(programa.saida(), "");
    const QString erros = programa.erros();
    if (c.verbo) {
        EXPECT_TRUE(erros.contains(QStringLiteral("Service \"Norvale IP Service\" failed to %1")
                                       .arg(QLatin1String(c.verbo))))
            << erros.toStdString();
        EXPECT_TRUE(erros.contains("simulated refusal")) << erros.toStdString();
    } else {
        EXPECT_FALSE(erros.contains("failed to")) << erros.toStdString();
    }
    // For install, a unit written before the refusal must not stay behind. For uninstall there was
    // none to begin with, as SetUp made sure.
    EXPECT_FALSE(QFile::exists(UNIDADE));
}

INSTANTIATE_TEST_SUITE_P(Linhas, RegistroFalho,
                         ::testing::Values(CasoFalha{"install", {"/install"}, "install"},
                                           CasoFalha{"uninstall", {"-UNINSTALL"}, "uninstall"},
                                           CasoFalha{
                                               "install_silent", {"-install", "/silent"}, nullptr}),
                         [](const auto& info) { return std::string(info.param.nome); });
} // namespace
