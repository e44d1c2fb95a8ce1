// The real service and the login manager's sleep signal. A stand-in login
// manager (python3-dbusmock's logind template) runs on a private bus that
// the service takes for the system bus (DBUS_SYSTEM_BUS_ADDRESS).
#include "Ambiente.h"
#include "Configuracoes.h"
#include "ServicoEmTeste.h"
#include "ServidorHttp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>

namespace {
const QString A1 = QStringLiteral("203.0.113.41");
const QString A2 = QStringLiteral("203.0.113.42");
const QString AVISO = QStringLiteral("Resume from sleep is not watched");
const QString PYTHON = QStringLiteral("/usr/bin/python3");

// DBUS_SYSTEM_BUS_ADDRESS for this process and the ones it starts, while it lives.
class EnderecoBarramento {
public:
    explicit EnderecoBarramento(const QString& endereco)
        : m_antes(qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS")
                      ? std::optional(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"))
                      : std::nullopt) {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", endereco.toUtf8());
    }
    ~EnderecoBarramento() {
        if (m_antes)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", *m_antes);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    EnderecoBarramento(const EnderecoBarramento&) = delete;
    EnderecoBarramento& operator=(const EnderecoBarramento&) = delete;

private:
    std::optional<QByteArray> m_antes;
};

// A private bus with the stand-in login manager on it.
class LoginManagerFalso {
public:
    ~LoginManagerFalso() {
        for (QProcess* p : {&m_logind, &m_barramento})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
    }

    /// Empty when it runs; else what is missing or what went wrong.
    QString inicia() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("dbus-daemon is not installed (package dbus-daemon)");
        if (QProcess::execute(PYTHON, {"-c", "import dbusmock, dbus"}) != 0)
            return QStringLiteral("python3-dbusmock is not installed");
        const QString socket = m_pasta.arquivo("bus");
        endereco = QStringLiteral("unix:path=") + socket;
        m_barramento.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_barramento.start(QStringLiteral("dbus-daemon"),
                           {"--session", "--nofork", "--nopidfile", "--address=" + endereco});
        if (!esperaAte([&] { return QFile::exists(socket); }, 10000))
            return QStringLiteral("the private bus did not start");
        m_ambiente.emplace(endereco);
        m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_logind.start(PYTHON, {"-m", "dbusmock", "--system", "--template", "logind"});
        if (!esperaAte(
                [&] {
                    return python(QStringLiteral(
                               "import dbus\n"
                               "b = dbus.SystemBus()\n"
                               "assert b.name_has_owner('org.freedesktop.login1')\n")) == 0;
                },
                20000))
            return QStringLiteral("the stand-in login manager did not appear on the bus");
        return {};
    }

    /// The login manager's signal before a sleep (true) and after the resume (false).
    bool preparaParaDormir(bool dormindo) {
        return python(QStringLiteral("import dbus\n"
                                     "o = dbus.SystemBus().get_object('org.freedesktop.login1', "
                                     "'/org/freedesktop/login1')\n"
                                     "o.EmitSignal('org.freedesktop.login1.Manager', "
                                     "'PrepareForSleep', 'b', [%1], "
                                     "dbus_interface='org.freedesktop.DBus.Mock')\n")
                          .arg(dormindo ? "True" : "False")) == 0;
    }

    QString endereco;

private:
    static int python(const QString& roteiro) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(PYTHON, {"-c", roteiro});
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    PastaTemp m_pasta;
    QProcess m_barramento;
    QProcess m_logind;
    std::optional<EnderecoBarramento> m_ambiente;
};

class RetornoSono : public ::testing::Test {
protected:
    void SetUp() override {
        SqlTeste sql;
        sql.limpa();
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                 "(1, 1, 'LOJA', '198.51.100.1')");
        eco.responde(200, corpoEco(A1.toLatin1()));
        sql.exec(
            QStringLiteral("INSERT INTO endereco_ip (endereco_ip) VALUES ('%1')").arg(eco.url()));
        servico = std::make_unique<ServicoEmTeste>(QStringLiteral(NORVALEIP_SERVICE_BIN));
        grava_bases(servico->pasta.caminho(), {QStringLiteral("1#1#LOJA")});
    }

    ServidorHttp eco;
    std::unique_ptr<ServicoEmTeste> servico;
};
} // namespace

// The timers stood still while the machine slept: with a 300 s refresh only
// the resume can publish the new address within seconds.
TEST_F(RetornoSono, AResumeChecksAtOnceAndPublishesTheNewAddress) {
    LoginManagerFalso logind;
    const QString falta = logind.inicia();
    if (!falta.isEmpty())
        GTEST_SKIP() << "NOT TESTED: " << falta.toStdString() << " (scripts/deps installs it)";
    grava_sistema(servico->pasta.caminho(), QStringLiteral("1"), QString(), 300, false);
    ASSERT_TRUE(servico->inicia()) << servico->erros().toStdString();
    ASSERT_TRUE(esperaAte([] { return ipDaLoja() == A1; }, 30000))
        << servico->erros().toStdString();
    // Timer3 has run: periodic publication began, 300 s away.
    ASSERT_TRUE(esperaAte([&] { return servico->pasta.existe("servico_iniciado.txt"); }));
    EXPECT_FALSE(servico->erros().contains(AVISO)) << servico->erros().toStdString();

    eco.responde(200, corpoEco(A2.toLatin1()));
    const int pedidos = eco.pedidos();
    // Going to sleep asks nothing.
    ASSERT_TRUE(logind.preparaParaDormir(true));
    QElapsedTimer relogio;
    relogio.start();
    ASSERT_TRUE(logind.preparaParaDormir(false));
    ASSERT_TRUE(esperaAte([] { return ipDaLoja() == A2; }, 60000))
        << servico->erros().toStdString();
    std::cout << "resume to central row: " << relogio.elapsed() << " ms (refresh 300 s)"
              << std::endl;
    EXPECT_EQ(eco.pedidos(), pedidos + 1);
    EXPECT_EQ(servico->para(), 0);
}

// Without a system bus the service says so once and keeps publishing at its
// refresh interval, as it always did.
TEST_F(RetornoSono, WithoutASystemBusTheServicePollsAsBeforeAndSaysSoOnce) {
    PastaTemp vazia;
    const EnderecoBarramento nenhum(QStringLiteral("unix:path=") + vazia.arquivo("nenhum"));
    grava_sistema(servico->pasta.caminho(), QStringLiteral("1"), QString(), 1, false);
    ASSERT_NO_FATAL_FAILURE(confereQuePublicaSemVigia(*servico, eco, A1, A2, AVISO));
    EXPECT_EQ(servico->para(), 0);
}
