// A stop asked while the engine blocks (a signal handler asks it while the
// main thread waits on the network) ends the wait, whatever limit it has:
// the echo request, an open, a statement on a locked row, a publication of
// many batches. The bounds below are far under each wait's own limit.
#include "Parada.h"
#include "AcessoMotor.h"
#include "Ambiente.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "Consulta.h"
#include "Motor.h"
#include "ServidorHttp.h"

#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Asks the stop from another thread after a moment, as the signal handler
// does while the main thread is blocked.
class PedidoAtrasado {
public:
    explicit PedidoAtrasado(TParada& parada)
        : m_thread([&parada] {
              std::this_thread::sleep_for(std::chrono::milliseconds(300));
              parada.pede();
          }) {}
    ~PedidoAtrasado() { m_thread.join(); }

private:
    std::thread m_thread;
};

// Runs `bloqueia`, which must end with TParadaPedida; the milliseconds it took.
qint64 terminaPelaParada(const std::function<void()>& bloqueia) {
    QElapsedTimer t;
    t.start();
    try {
        bloqueia();
        ADD_FAILURE() << "the wait ended without the stop";
    } catch (const TParadaPedida&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error than the stop: " << e.what();
    }
    return t.elapsed();
}

TEST(Parada, EchoRequestThatNeverAnswersEndsWhenTheStopIsAsked) {
    ServidorHttp servidor;
    servidor.naoResponde();
    TClienteCurl cliente; // 20 s for the whole request
    TParada parada;
    cliente.defineParada(&parada);
    PedidoAtrasado pedido(parada);
    EXPECT_LT(terminaPelaParada([&] { cliente.get(servidor.url()); }), 10000);
}

TEST(Parada, NoEchoRequestStartsOnceTheStopWasAsked) {
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("203.0.113.7"));
    TClienteCurl cliente;
    TParada parada;
    cliente.defineParada(&parada);
    parada.pede();
    terminaPelaParada([&] { cliente.get(servidor.url()); });
    EXPECT_EQ(servidor.pedidos(), 0);
}

// A peer that accepts the connection and never greets: the open waits in
// the handshake, up to its 30 s connect limit here.
TEST(Parada, OpenWaitingForAServerThatNeverGreetsEndsWhenTheStopIsAsked) {
    ServidorHttp mudo;
    mudo.naoResponde();
    PastaTemp pasta;
    pasta.grava("norvaleip.cnf", "[client]\nhost=127.0.0.1\nport=" +
                                     QByteArray::number(mudo.porta()) + "\nuser=norvaleip\n");
    QFile::setPermissions(pasta.arquivo("norvaleip.cnf"), QFile::ReadOwner | QFile::WriteOwner);
    TConexao db(pasta.caminho());
    TLimitesBanco limites;
    limites.conexaoS = 30;
    db.defineLimites(limites);
    TParada parada;
    db.defineParada(&parada);
    PedidoAtrasado pedido(parada);
    EXPECT_LT(terminaPelaParada([&] { db.abrir(); }), 10000);
    EXPECT_FALSE(db.estaAberta());
}

class ParadaNoBanco : public ::testing::Test {
protected:
    void SetUp() override {
        gravaCnf(pasta);
        sql.limpa();
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) "
                 "SELECT 123, seq, 'LOJA', 'velho' FROM seq_1_to_1200");
    }
    void TearDown() override {
        // What the server still runs for the abandoned statement is stopped
        // before the lock goes, so that it cannot write afterwards.
        for (const QString& id : sql.coluna("SELECT ID FROM information_schema.PROCESSLIST "
                                            "WHERE INFO LIKE 'UPDATE ips_filiais%'"))
            sql.exec("KILL QUERY " + id);
        trava.exec("ROLLBACK");
    }
    /// Another session holds the row of branch `filial`.
    void travaLinha(int filial) {
        trava.exec("START TRANSACTION");
        trava.exec(QStringLiteral("SELECT ip FROM ips_filiais WHERE empresa = 123 AND "
                                  "filial = %1 FOR UPDATE")
                       .arg(filial));
    }
    QString velhas() { return sql.valor("SELECT count(*) FROM ips_filiais WHERE ip = 'velho'"); }

    PastaTemp pasta;
    SqlTeste sql;
    SqlTeste trava;
    TParada parada;
};

// The statement waits for the lock up to its 28 s server limit and 30 s read
// limit; the stop ends the wait on the client at once.
TEST_F(ParadaNoBanco, StatementWaitingOnALockedRowIsAbandonedWhenTheStopIsAsked) {
    travaLinha(1);
    TConexao db(pasta.caminho());
    db.defineParada(&parada);
    db.abrir();
    TConsulta consulta(db);
    PedidoAtrasado pedido(parada);
    EXPECT_LT(terminaPelaParada([&] {
                  consulta.executar(
                      "UPDATE ips_filiais SET ip = 'novo' WHERE empresa = 123 AND filial = 1");
              }),
              10000);
    EXPECT_FALSE(db.estaAberta());
}

// 1,200 keys go out in three batches; the first waits on a locked row. The
// stop ends the publication there: the later batches never run, and the
// address is not adopted.
TEST_F(ParadaNoBanco, PublicationOfManyBatchesEndsAtTheStatementInProgress) {
    QStringList chaves;
    for (int i = 1; i <= 1200; ++i)
        chaves << QStringLiteral("123#%1#LOJA").arg(i);
    grava_bases(pasta.caminho(), chaves);
    ServidorHttp eco;
    TClienteCurl http;
    TMotor motor(pasta.caminho(), http);
    campos(motor).aluguel = "123";
    campos(motor).ip_fixo = "5.6.7.8";
    campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
    motor.defineParada(&parada);
    travaLinha(1);
    PedidoAtrasado pedido(parada);
    EXPECT_LT(terminaPelaParada([&] { motor.arruma(campos(motor).ultimo, 0); }), 10000);
    EXPECT_EQ(campos(motor).ultimo.legenda(), "1.1.1.1");
    EXPECT_FALSE(campos(motor).Database1.estaAberta());
    trava.exec("ROLLBACK");
    EXPECT_EQ(velhas(), "1200");
}

// Asked before the cycle: no request, no connection, nothing logged.
TEST_F(ParadaNoBanco, CycleAfterTheStopAsksNothingAndLogsNothing) {
    grava_bases(pasta.caminho(), {QStringLiteral("123#1#LOJA")});
    ServidorHttp eco;
    eco.responde(200, corpoEco("203.0.113.7"));
    TClienteCurl http;
    TMotor motor(pasta.caminho(), http);
    campos(motor).aluguel = "123";
    campos(motor).url = eco.url();
    campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
    motor.defineParada(&parada);
    parada.pede();
    terminaPelaParada([&] { motor.arruma(campos(motor).ultimo, 1); });
    EXPECT_EQ(eco.pedidos(), 0);
    EXPECT_FALSE(pasta.existe("salva.log"));
    EXPECT_EQ(velhas(), "1200");
}

} // namespace
