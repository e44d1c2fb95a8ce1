#include "AcessoMotor.h"
#include "Ambiente.h"
#include "Ansi.h"
#include "Central.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "Controlador.h"
#include "Falsos.h"
#include "Motor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <mysql.h>
#include <stdexcept>
#include <thread>

namespace {

QString pastaCluster() {
    return qEnvironmentVariable("NORVALEIP_TEST_CLUSTERDIR");
}
int portaBase() {
    return qEnvironmentVariableIntValue("NORVALEIP_TEST_CLUSTERPORT");
}
int portaNo(int n) {
    return portaBase() + n - 1;
}

QString dbctl(const QStringList& argumentos) {
    const QString programa = qEnvironmentVariable("NORVALEIP_DBCTL");
    if (programa.isEmpty() || pastaCluster().isEmpty() || portaBase() == 0)
        throw std::runtime_error("NORVALEIP_DBCTL, NORVALEIP_TEST_CLUSTERDIR or "
                                 "NORVALEIP_TEST_CLUSTERPORT is not set: run through scripts/test");
    QProcess p;
    p.start(programa, QStringList{QStringLiteral("cluster")} + argumentos);
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        throw std::runtime_error("dbctl cluster " + argumentos.join(' ').toStdString() +
                                 " failed: " + p.readAllStandardError().toStdString());
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void noCluster(const char* comando, int no) {
    dbctl({QString::fromLatin1(comando), pastaCluster(), QString::number(no)});
}
QString sqlNo(int no, const QString& sql) {
    return dbctl({QStringLiteral("sql"), pastaCluster(), QString::number(no), sql});
}
void iniciaCluster() {
    dbctl({QStringLiteral("start"), pastaCluster(), QString::number(portaBase())});
}
void paraCluster() {
    try {
        dbctl({QStringLiteral("stop"), pastaCluster()});
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

// Starts the cluster once for the whole table and stops every node at the
// end, whatever happened in between.
class AmbienteCluster : public ::testing::Environment {
public:
    void SetUp() override { iniciaCluster(); }
    void TearDown() override { paraCluster(); }
};
[[maybe_unused]] ::testing::Environment* const ambiente =
    ::testing::AddGlobalTestEnvironment(new AmbienteCluster);

struct CasoCluster {
    const char* nome;
    /// Ports of the list, as node numbers; 0 and below name closed ports.
    std::vector<int> nos;
    const char* senha;
    /// What is done to the cluster before the cycle.
    std::function<void()> antes;
    /// Runs beside the cycle (in its own thread), given how the cycle ends.
    std::function<void()> durante;
    /// Undoes `antes` / `durante` after the cycle, on every path.
    std::function<void()> depois;
    /// The cluster needs a fresh start afterwards (a node was hung: once
    /// resumed, it may have been cut off and given up).
    bool refazCluster;
    TDesfecho::Tipo esperado;
    /// Texts the error of a failed cycle holds, and texts it must not.
    std::vector<QString> noErro;
    std::vector<QString> foraDoErro;
    /// The node that took the publication.
    int noQuePublicou = 0;
    /// bases.cfg, when not both branch rows of the account.
    QStringList bases = {};
    /// The rows afterwards, when not those of the outcome.
    const char* linhasDepois = nullptr;
};

void PrintTo(const CasoCluster& c, std::ostream* os) {
    *os << c.nome;
}

QString nomeNo(int n) {
    // Closed loopback ports for the "every server down" case: no node listens
    // on base+5 and after.
    const int porta = n > 0 ? portaNo(n) : portaBase() + 5 - n;
    return QStringLiteral("127.0.0.1:%1").arg(porta);
}

// norvaleip.cnf listing the nodes `nos` (as nomeNo names them), the
// account's two branch rows and PATH_FOTOS as they were before any cycle, and
// bases.cfg naming `bases`.
void preparaSite(const PastaTemp& pasta, const std::vector<int>& nos, const char* senha,
                 const QStringList& bases) {
    QStringList lista;
    for (int n : nos)
        lista << nomeNo(n);
    QFile f(pasta.arquivo("norvaleip.cnf"));
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write norvaleip.cnf");
    f.write(QStringLiteral("[client]\nhost=127.0.0.1\nport=%1\ndatabase=norvale\n"
                           "user=norvaleip\npassword=%2\n[norvaleip]\nservidores=%3\n")
                .arg(portaNo(1))
                .arg(QString::fromLatin1(senha), lista.join(QLatin1Char(',')))
                .toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Node 3 is never touched by a case: the fixture works through it.
    sqlNo(3, QStringLiteral("DELETE FROM ips_filiais; DELETE FROM aluguel; "
                            "INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                            "(123, 1, 'LOJA', 'velho'), (123, 2, 'LOJA', 'velho'); "
                            "INSERT INTO aluguel (codigo, fantasia, nome, PATH_FOTOS) VALUES "
                            "(123, 'F', 'N', 'http://10.0.0.1:8080/fotos/')"));
    grava_bases(pasta.caminho(), bases.isEmpty() ? QStringList{"123#1#LOJA", "123#2#LOJA"} : bases);
}

QString linhasCentrais() {
    return sqlNo(3, QStringLiteral("SET SESSION wsrep_sync_wait = 1; "
                                   "SELECT GROUP_CONCAT(ip ORDER BY filial) FROM ips_filiais; "
                                   "SELECT PATH_FOTOS FROM aluguel WHERE codigo = 123"));
}

class ClusterTest : public ::testing::TestWithParam<CasoCluster> {
protected:
    void SetUp() override {
        const CasoCluster& c = GetParam();
        preparaSite(pasta, c.nos, c.senha, c.bases);
        campos(motor).aluguel = "000123";
        campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
        campos(motor).ip_fixo = "200.1.2.3";
        campos(motor).troca_http = "S";
    }

    void TearDown() override {
        if (GetParam().depois)
            GetParam().depois();
        if (GetParam().refazCluster)
            iniciaCluster();
    }

    QString linhas() { return linhasCentrais(); }

    PastaTemp pasta;
    TClienteCurl http{2000, 4000};
    TMotor motor{pasta.caminho(), http};
};

TEST_P(ClusterTest, CycleEndsAsExpected) {
    const CasoCluster& c = GetParam();
    if (c.antes)
        c.antes();
    std::thread lado;
    if (c.durante)
        lado = std::thread(c.durante);
    TDesfecho d;
    try {
        d = motor.arruma(campos(motor).ultimo, 1);
    } catch (const std::exception& e) {
        d = {TDesfecho::Falhou, {}, mensagemDe(e), textoNaJanela(e), {}};
    }
    if (lado.joinable())
        lado.join();

    EXPECT_EQ(d.tipo, c.esperado) << d.erro.toStdString();
    for (const QString& t : c.noErro)
        EXPECT_TRUE(d.erro.contains(t)) << d.erro.toStdString() << " lacks " << t.toStdString();
    for (const QString& t : c.foraDoErro)
        EXPECT_FALSE(d.erro.contains(t)) << d.erro.toStdString() << " has " << t.toStdString();
    EXPECT_FALSE(campos(motor).Database1.estaAberta());
    if (c.linhasDepois) {
        EXPECT_EQ(linhas().toStdString(), c.linhasDepois);
        EXPECT_EQ(d.servidor.toStdString(), nomeNo(c.noQuePublicou).toStdString());
    } else if (c.esperado == TDesfecho::Adotado) {
        EXPECT_EQ(linhas().toStdString(), "200.1.2.3,200.1.2.3\nhttp://200.1.2.3:8080/fotos/");
        EXPECT_EQ(campos(motor).ultimo.legenda(), "200.1.2.3");
        EXPECT_EQ(d.servidor.toStdString(), nomeNo(c.noQuePublicou).toStdString());
    } else {
        EXPECT_EQ(linhas().toStdString(), "velho,velho\nhttp://10.0.0.1:8080/fotos/");
        EXPECT_EQ(campos(motor).ultimo.legenda(), "1.1.1.1");
    }
    // A publication that had to leave node 1 names it, and the node that
    // took it, in salva.log; one taken by the first server logs no open.
    if (c.esperado == TDesfecho::Adotado) {
        const QString linha = pasta.existe("salva.log") ? deAnsi(pasta.le("salva.log")) : QString();
        if (c.noQuePublicou == 1) {
            EXPECT_FALSE(linha.contains("Erro data1")) << linha.toStdString();
        } else {
            EXPECT_TRUE(linha.startsWith("Erro data1: Servidor central " + nomeNo(1) + ": "))
                << linha.toStdString();
            EXPECT_TRUE(linha.contains("; o endereço foi publicado em " + nomeNo(c.noQuePublicou)))
                << linha.toStdString();
        }
    }
}

const char* const senha = "norvaleip-test";

// A transaction of the fixture on node 1 that makes the cycle's first
// update the victim of a deadlock (1213): it holds the second branch row and
// has changed more rows than the cycle, so the server rolls the cycle back.
MYSQL* g_rival = nullptr;

void rivalExecuta(const char* sql) {
    if (mysql_query(g_rival, sql) != 0)
        throw std::runtime_error(std::string("rival: ") + mysql_error(g_rival));
}

void rivalSeguraASegundaLinha() {
    g_rival = mysql_init(nullptr);
    if (!mysql_real_connect(g_rival, "127.0.0.1", "norvaleip", "norvaleip-test", "norvale",
                            static_cast<unsigned int>(portaNo(1)), nullptr, 0))
        throw std::runtime_error(std::string("rival: ") + mysql_error(g_rival));
    rivalExecuta("BEGIN");
    rivalExecuta("UPDATE ips_filiais SET ip = 'rival' WHERE empresa = 123 AND filial = 2");
    for (int i = 0; i < 50; ++i)
        rivalExecuta("INSERT INTO endereco_ip VALUES ('http://peso.invalid/')");
}

// Once the cycle waits for the second row, asks for the first one: a
// deadlock. The rival then gives everything up, so a retry goes through.
void rivalFechaOCiclo() {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    mysql_query(g_rival, "UPDATE ips_filiais SET ip = 'rival' WHERE empresa = 123 AND filial = 1");
    mysql_query(g_rival, "ROLLBACK");
}

// The cycle's first update waits for a row the rival holds on node 1, and
// node 1 is killed meanwhile.
void rivalSeguraAPrimeiraLinha() {
    rivalSeguraASegundaLinha();
    rivalExecuta("SELECT ip FROM ips_filiais WHERE empresa = 123 AND filial = 1 FOR UPDATE");
}

void mataNo1DuranteOCiclo() {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    noCluster("kill", 1);
}

// Node 1 holds a PATH_FOTOS with no host to rewrite, then stops applying
// what the others commit (a global read lock desyncs and pauses it) while
// node 3 stores a good value; the lock goes after a few seconds. A read on
// node 1 that does not wait for what the cluster committed would see the old
// value and leave PATH_FOTOS alone; the cycle must rewrite the new one.
QProcess* g_pausa = nullptr;

void no1AtrasadoQuandoPathFotosMuda() {
    sqlNo(3, QStringLiteral("UPDATE aluguel SET PATH_FOTOS = 'sem:porta' WHERE codigo = 123"));
    sqlNo(1, QStringLiteral("SET SESSION wsrep_sync_wait = 1; SELECT PATH_FOTOS FROM aluguel"));
    g_pausa = new QProcess;
    g_pausa->start(qEnvironmentVariable("NORVALEIP_DBCTL"),
                   {QStringLiteral("cluster"), QStringLiteral("sql"), pastaCluster(),
                    QStringLiteral("1"),
                    QStringLiteral("FLUSH TABLES WITH READ LOCK; DO SLEEP(4); UNLOCK TABLES")});
    g_pausa->waitForStarted();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sqlNo(3,
          QStringLiteral(
              "UPDATE aluguel SET PATH_FOTOS = 'http://10.0.0.1:9090/novo/' WHERE codigo = 123"));
}

void no1VoltaAAplicar() {
    if (!g_pausa)
        return;
    if (!g_pausa->waitForFinished(30000))
        g_pausa->kill();
    g_pausa->waitForFinished();
    delete g_pausa;
    g_pausa = nullptr;
}

void rivalSai() {
    if (g_rival)
        mysql_close(g_rival);
    g_rival = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ClusterTest,
    ::testing::Values(
        CasoCluster{
            "AllHealthy", {1, 2, 3}, senha, {}, {}, {}, false, TDesfecho::Adotado, {}, {}, 1},
        CasoCluster{"FirstNodeNotReady",
                    {1, 2, 3},
                    senha,
                    [] { sqlNo(1, QStringLiteral("SET GLOBAL wsrep_reject_queries = ALL")); },
                    {},
                    [] { sqlNo(1, QStringLiteral("SET GLOBAL wsrep_reject_queries = NONE")); },
                    false,
                    TDesfecho::Adotado,
                    {},
                    {},
                    2},
        CasoCluster{"EveryServerDownNamesEach",
                    {0, -1, -2},
                    senha,
                    {},
                    {},
                    {},
                    false,
                    TDesfecho::SemConexao,
                    {nomeNo(0), nomeNo(-1), nomeNo(-2), QStringLiteral("servidores")},
                    {}},
        CasoCluster{"WrongPasswordStopsAtTheFirstServer",
                    {1, 2, 3},
                    "errada",
                    {},
                    {},
                    {},
                    false,
                    TDesfecho::SemConexao,
                    {QStringLiteral("Central server ") + nomeNo(1)},
                    {nomeNo(2), nomeNo(3)}},
        CasoCluster{"DeadlockIsRetried",
                    {1, 2, 3},
                    senha,
                    rivalSeguraASegundaLinha,
                    rivalFechaOCiclo,
                    rivalSai,
                    false,
                    TDesfecho::Adotado,
                    {},
                    {},
                    1},
        // Only a key of another account is chosen, so the cycle's first
        // statement is the read of PATH_FOTOS.
        CasoCluster{"PathFotosReadIsNeverStale",
                    {1, 2, 3},
                    senha,
                    no1AtrasadoQuandoPathFotosMuda,
                    {},
                    no1VoltaAAplicar,
                    false,
                    TDesfecho::Adotado,
                    {},
                    {},
                    1,
                    {"999#1#LOJA"},
                    "velho,velho\nhttp://200.1.2.3:9090/novo/"},
        CasoCluster{"FirstNodeHung",
                    {1, 2, 3},
                    senha,
                    [] { noCluster("hang", 1); },
                    {},
                    [] { noCluster("cont", 1); },
                    true,
                    TDesfecho::Adotado,
                    {},
                    {},
                    2},
        CasoCluster{"FirstNodeKilledBeforeTheCycle",
                    {1, 2, 3},
                    senha,
                    [] { noCluster("kill", 1); },
                    {},
                    [] { noCluster("restart", 1); },
                    false,
                    TDesfecho::Adotado,
                    {},
                    {},
                    2},
        CasoCluster{"FirstNodeKilledDuringTheCycle",
                    {1, 2, 3},
                    senha,
                    rivalSeguraAPrimeiraLinha,
                    mataNo1DuranteOCiclo,
                    [] {
                        rivalSai();
                        noCluster("restart", 1);
                    },
                    false,
                    TDesfecho::Adotado,
                    {},
                    {},
                    2}),
    [](const auto& info) { return std::string(info.param.nome); });

// The start-up meets the list exactly as a cycle does: node 1 accepts the
// connection but is not ready, so the echo URLs are read on node 2, nothing
// stays open on node 1, the start-up cycle publishes through node 2, and
// node 1 is named in salva.log and in the cycle's outcome.
TEST(ClusterInicio, StartUpMovesPastAFirstNodeThatIsNotReady) {
    PastaTemp pasta;
    preparaSite(pasta, {1, 2, 3}, senha, {});
    grava_sistema(pasta.caminho(), "000123", "200.1.2.3", 60, true);
    sqlNo(1, QStringLiteral("SET GLOBAL wsrep_reject_queries = ALL"));
    struct Volta {
        ~Volta() {
            sqlNo(1, QStringLiteral("SET GLOBAL wsrep_reject_queries = NONE"));
            QDir::setCurrent(QCoreApplication::applicationDirPath());
        }
    } volta;
    TClienteCurl http{2000, 4000};
    AvisosGravados avisos;
    TControlador c(pasta.caminho(), http, avisos);
    QElapsedTimer relogio;
    relogio.start();
    c.inicia();
    std::cout << "start-up published in " << relogio.elapsed() << " ms\n";

    const TDesfecho& d = c.ultimoDesfecho();
    EXPECT_EQ(d.tipo, TDesfecho::Adotado) << d.erro.toStdString();
    EXPECT_EQ(d.servidor.toStdString(), nomeNo(2).toStdString());
    ASSERT_EQ(d.pulados.size(), 1) << d.pulados.join('|').toStdString();
    EXPECT_TRUE(d.pulados[0].startsWith("Servidor central " + nomeNo(1) + ": "))
        << d.pulados[0].toStdString();
    EXPECT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join('\n').toStdString();
    EXPECT_TRUE(avisos.mensagens.isEmpty()) << avisos.mensagens.join('\n').toStdString();
    EXPECT_EQ(linhasCentrais().toStdString(), "200.1.2.3,200.1.2.3\nhttp://200.1.2.3:8080/fotos/");
    const QString linha = deAnsi(pasta.le("salva.log"));
    EXPECT_TRUE(linha.startsWith("Erro data4: Servidor central " + nomeNo(1) + ": "))
        << linha.toStdString();
    EXPECT_TRUE(linha.contains("a conexão foi aberta em " + nomeNo(2))) << linha.toStdString();
}

// A site login made through node 1 reaches every node: the login, its
// rights and its views replicate (they are made by statements), and the
// site publishes through node 2 with it, its own rows alone.
TEST(ClusterSite, ASiteLoginMadeOnOneNodeWorksOnAnother) {
    PastaTemp pasta;
    preparaSite(pasta, {2}, senha, {});
    sqlNo(3, QStringLiteral("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                            "(999, 1, 'LOJA', 'velho')"));
    sqlNo(1, QStringLiteral("CREATE OR REPLACE USER 'nip_admin'@'127.0.0.1' IDENTIFIED BY "
                            "'adm-pw'; GRANT ALL ON *.* TO 'nip_admin'@'127.0.0.1' WITH GRANT "
                            "OPTION"));
    struct Volta {
        ~Volta() {
            sqlNo(1, QStringLiteral("DROP USER IF EXISTS 'norvale_site_123'@'%'; DROP DATABASE "
                                    "IF EXISTS norvale_site_123; DROP USER IF EXISTS "
                                    "'norvale_vistas'@'localhost'; DROP USER IF EXISTS "
                                    "'nip_admin'@'127.0.0.1'; DELETE FROM ips_filiais WHERE "
                                    "empresa = 999"));
        }
    } volta;
    const QString admin = pasta.arquivo("admin.cnf");
    {
        QFile f(admin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[client]\nhost=127.0.0.1\nport=%1\nuser=nip_admin\n"
                               "password=adm-pw\ndatabase=norvale\n")
                    .arg(portaNo(1))
                    .toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QString cnf, erros;
    QTextStream saida(&cnf), mensagens(&erros);
    ASSERT_EQ(
        Central::principal({"--defaults-file=" + admin, "conta", "123", "--servidor", nomeNo(2)},
                           saida, mensagens),
        0)
        << erros.toStdString();
    saida.flush();
    // What node 1 made, node 2 holds once it has applied what came before.
    EXPECT_EQ(sqlNo(2, QStringLiteral("SET SESSION wsrep_sync_wait = 15; "
                                      "SELECT count(*) FROM mysql.user WHERE User = "
                                      "'norvale_site_123'; SELECT count(*) FROM "
                                      "information_schema.VIEWS WHERE TABLE_SCHEMA = "
                                      "'norvale_site_123'; SELECT count(*) FROM "
                                      "mysql.columns_priv WHERE Db = 'norvale_site_123'"))
                  .toStdString(),
              "1\n4\n2");
    {
        QFile f(pasta.arquivo("norvaleip.cnf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cnf.toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    TClienteCurl http{2000, 4000};
    TMotor motor{pasta.caminho(), http};
    campos(motor).aluguel = "000123";
    campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
    campos(motor).ip_fixo = "200.1.2.3";
    campos(motor).troca_http = "S";
    const TDesfecho d = motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(d.tipo, TDesfecho::Adotado) << d.erro.toStdString();
    EXPECT_EQ(sqlNo(3, QStringLiteral("SET SESSION wsrep_sync_wait = 1; SELECT "
                                      "GROUP_CONCAT(concat(empresa, '#', filial, '=', ip) ORDER BY "
                                      "empresa, filial) FROM ips_filiais; SELECT PATH_FOTOS FROM "
                                      "aluguel WHERE codigo = 123"))
                  .toStdString(),
              "123#1=200.1.2.3,123#2=200.1.2.3,999#1=velho\nhttp://200.1.2.3:8080/fotos/");
}

} // namespace
