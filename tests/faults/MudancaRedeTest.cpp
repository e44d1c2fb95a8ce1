// The real service and the machine's own network: an address change in a
// private network namespace publishes at once, a burst of changes costs a
// cycle or two, refreshed lifetimes cost nothing, and a sandbox that refuses
// netlink leaves polling as it was.
#include "Ambiente.h"
#include "Configuracoes.h"
#include "ServicoEmTeste.h"
#include "ServidorHttp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {
const QString A1 = QStringLiteral("203.0.113.31");
const QString A2 = QStringLiteral("203.0.113.32");
const QString A3 = QStringLiteral("203.0.113.33");
const QString AVISO = QStringLiteral("Network changes are not watched");

int contaStatus(ServicoEmTeste& s) {
    int n = 0;
    for (const QByteArray& e : s.estados())
        n += e.count("STATUS=");
    return n;
}

class MudancaRede : public ::testing::Test {
protected:
    void SetUp() override {
        SqlTeste sql;
        sql.limpa();
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                 "(1, 1, 'LOJA', '198.51.100.1')");
        servico = std::make_unique<ServicoEmTeste>(QStringLiteral(NORVALEIP_SERVICE_BIN));
        grava_bases(servico->pasta.caminho(), {QStringLiteral("1#1#LOJA")});
    }
    void TearDown() override {
        servico.reset();
        if (pidEco > 0)
            ::kill(pid_t(pidEco), SIGTERM);
    }

    /// Starts the service in a network namespace of its own, loopback up
    /// and `preparo` run there first, with the echo service inside it
    /// answering what `ip.txt` says (`A1` to begin with) and noting every
    /// request; the central database is reached over its unix socket, which
    /// crosses namespaces. The refresh is 300 s.
    bool iniciaNaRede(const QString& preparo) {
        const QString socket = qEnvironmentVariable("NORVALEIP_TEST_DBDIR") + "/run/mysqld.sock";
        if (!QFile::exists(socket)) {
            ADD_FAILURE() << socket.toStdString();
            return false;
        }
        const QString cnf = servico->pasta.arquivo("norvaleip.cnf");
        servico->pasta.grava("norvaleip.cnf",
                             "[client]\nhost=localhost\nsocket=" + socket.toUtf8() +
                                 "\ndatabase=norvale\nuser=norvaleip\n"
                                 "password=norvaleip-test\n");
        QFile::setPermissions(cnf, QFile::ReadOwner | QFile::WriteOwner);
        grava_sistema(servico->pasta.caminho(), QStringLiteral("1"), QString(), 300, false);
        SqlTeste().exec(
            "INSERT INTO endereco_ip (endereco_ip) VALUES ('http://127.0.0.1:8080/ip')");
        extra.grava("ip.txt", A1.toLatin1() + "\n");
        extra.grava("pedidos", {});

        // The shell prepares the namespace, starts the echo and becomes the
        // service.
        const QString roteiro =
            QStringLiteral(
                "ip link set lo up || exit 1\n"
                "%5"
                "'%1' --port 8080 --file '%2' --registro '%6' >'%3' 2>&1 &\n"
                "echo $! >'%4'\n"
                "for i in $(seq 100); do grep -q listening '%3' && break; sleep 0.05; done\n"
                "exec \"$@\"\n")
                .arg(QStringLiteral(NORVALEIP_ECO_BIN), extra.arquivo("ip.txt"),
                     extra.arquivo("eco.out"), extra.arquivo("eco.pid"), preparo,
                     extra.arquivo("pedidos"));
        servico->antes = QStringList{"unshare", "-n", "--", "/bin/sh", "-c", roteiro, "sh"};
        if (!servico->inicia()) {
            ADD_FAILURE() << servico->erros().toStdString();
            return false;
        }
        pidEco = extra.le("eco.pid").trimmed().toLongLong();
        return true;
    }

    /// Requests the echo service received.
    int pedidosEco() const { return int(extra.le("pedidos").count('\n')); }

    /// Runs `argumentos` in the service's network namespace.
    int naRede(const QStringList& argumentos) {
        return QProcess::execute(QStringLiteral("nsenter"),
                                 QStringList{"-t", QString::number(servico->pid()), "-n", "--"} +
                                     argumentos);
    }

    std::unique_ptr<ServicoEmTeste> servico;
    PastaTemp extra;
    qint64 pidEco = 0;
};
} // namespace

// A new local address changes what the echo answers and sends RTM_NEWADDR:
// with a 300 s refresh, only the event can publish it within seconds.
TEST_F(MudancaRede, ANewLocalAddressIsPublishedWithinSecondsAndABurstCostsACycleOrTwo) {
    if (geteuid() != 0)
        GTEST_SKIP() << "NOT TESTED: needs root to make a private network namespace";
    ASSERT_TRUE(iniciaNaRede({}));
    ASSERT_TRUE(esperaAte([] { return ipDaLoja() == A1; }, 30000))
        << servico->erros().toStdString();
    EXPECT_FALSE(servico->erros().contains(AVISO)) << servico->erros().toStdString();
    QThread::msleep(500); // Timer3: periodic publication begins

    extra.grava("ip.txt", A2.toLatin1() + "\n");
    QElapsedTimer relogio;
    relogio.start();
    ASSERT_EQ(naRede({"ip", "addr", "add", "192.0.2.1/32", "dev", "lo"}), 0);
    ASSERT_TRUE(esperaAte([] { return ipDaLoja() == A2; }, 60000))
        << servico->erros().toStdString();
    std::cout << "address change to central row: " << relogio.elapsed() << " ms (refresh 300 s)"
              << std::endl;

    // A few hundred changes in a row: one cycle for the burst, perhaps a
    // second one for its tail after the minimum gap.
    QByteArray lote;
    for (int i = 0; i < 300; ++i)
        lote += QStringLiteral("addr add 198.18.%1.%2/32 dev lo\n")
                    .arg(1 + i / 200)
                    .arg(1 + i % 200)
                    .toLatin1();
    extra.grava("lote.txt", lote);
    extra.grava("ip.txt", A3.toLatin1() + "\n");
    const int statusAntes = contaStatus(*servico);
    ASSERT_EQ(naRede({"ip", "-batch", extra.arquivo("lote.txt")}), 0);
    ASSERT_TRUE(esperaAte([] { return ipDaLoja() == A3; }, 60000))
        << servico->erros().toStdString();
    QThread::msleep(13000); // past the quiet time and the minimum gap
    const int ciclos = contaStatus(*servico) - statusAntes;
    std::cout << "cycles for a burst of 300 address changes: " << ciclos << std::endl;
    EXPECT_GE(ciclos, 1);
    EXPECT_LE(ciclos, 2);
    EXPECT_EQ(servico->para(), 0);
}

// What router advertisements and lease renewals send every few seconds: the
// lifetimes of addresses that are already there, refreshed. Every second for
// 30 s an IPv4 and an IPv6 address get new lifetimes and the echo is not
// asked once; an IPv4 address added afterwards is still published within
// seconds, by the one check it costs.
TEST_F(MudancaRede, LifetimeRefreshesCostNoCheckAndANewAddressStillPublishes) {
    if (geteuid() != 0)
        GTEST_SKIP() << "NOT TESTED: needs root to make a private network namespace";
    ASSERT_TRUE(iniciaNaRede(QStringLiteral(
        "ip addr add 192.0.2.50/32 dev lo valid_lft 1000 preferred_lft 1000 || exit 1\n"
        "ip -6 addr add 2001:db8::50/128 dev lo valid_lft 1800 preferred_lft 1800 "
        "|| exit 1\n")));
    ASSERT_TRUE(esperaAte([] { return ipDaLoja() == A1; }, 30000))
        << servico->erros().toStdString();
    QThread::msleep(500); // Timer3: periodic publication begins
    const int antes = pedidosEco();

    for (int i = 0; i < 30; ++i) {
        const QString vida = QString::number(990 - i);
        ASSERT_EQ(naRede({"ip", "addr", "change", "192.0.2.50/32", "dev", "lo", "valid_lft", vida,
                          "preferred_lft", vida}),
                  0);
        ASSERT_EQ(naRede({"ip", "-6", "addr", "change", "2001:db8::50/128", "dev", "lo",
                          "valid_lft", "1800", "preferred_lft", "1800"}),
                  0);
        QThread::msleep(1000);
    }
    QThread::msleep(4000); // past the quiet time after the last refresh
    EXPECT_EQ(pedidosEco(), antes) << "the echo was asked because of a refresh";

    extra.grava("ip.txt", A2.toLatin1() + "\n");
    ASSERT_EQ(naRede({"ip", "addr", "add", "192.0.2.51/32", "dev", "lo"}), 0);
    ASSERT_TRUE(esperaAte([] { return ipDaLoja() == A2; }, 60000))
        << servico->erros().toStdString();
    EXPECT_EQ(pedidosEco(), antes + 1);
    EXPECT_EQ(servico->para(), 0);
}

// Under a sandbox that refuses netlink the service says so once and keeps
// publishing at its refresh interval, as it always did.
TEST_F(MudancaRede, WithoutNetlinkTheServicePollsAsBeforeAndSaysSoOnce) {
    ServidorHttp eco;
    eco.responde(200, corpoEco(A1.toLatin1()));
    SqlTeste().exec(
        QStringLiteral("INSERT INTO endereco_ip (endereco_ip) VALUES ('%1')").arg(eco.url()));
    grava_sistema(servico->pasta.caminho(), QStringLiteral("1"), QString(), 1, false);
    servico->antes = QStringList{QStringLiteral(NORVALEIP_SEM_NETLINK_BIN)};
    ASSERT_NO_FATAL_FAILURE(confereQuePublicaSemVigia(*servico, eco, A1, A2, AVISO));
    EXPECT_TRUE(servico->erros().contains("Address family not supported"))
        << servico->erros().toStdString();
    EXPECT_EQ(servico->para(), 0);
}
