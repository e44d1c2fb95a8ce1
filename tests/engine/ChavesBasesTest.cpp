// Central statements are bounded on both sides: 100,000 keys of one account
// go out in small batches, and a statement the client gives up on does not
// go on running (and locking) on the server.
#include "ChavesBases.h"
#include "AcessoMotor.h"
#include "Ambiente.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "Erro.h"
#include "Motor.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

constexpr int CHAVES = 100000;

class ChavesBasesComServidor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PastaTemp modelo;
        QStringList chaves;
        for (int i = 1; i <= CHAVES; ++i)
            chaves << QStringLiteral("123#%1#LOJA").arg(i);
        s_bases = new QByteArray;
        grava_bases(modelo.caminho(), chaves);
        *s_bases = modelo.le("bases.cfg");
    }
    static void TearDownTestSuite() {
        delete s_bases;
        s_bases = nullptr;
    }

    void SetUp() override {
        gravaCnf(pasta);
        pasta.grava("bases.cfg", *s_bases);
        sql.limpa();
        sql.exec(QStringLiteral("INSERT INTO ips_filiais (empresa, filial, descricao, ip) "
                                "SELECT 123, seq, 'LOJA', 'velho' FROM seq_1_to_%1")
                     .arg(CHAVES));
        campos(motor).aluguel = "123";
        campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
        campos(motor).ip_fixo = "5.6.7.8";
    }

    /// Statements on ips_filiais still running on the server, from any session.
    QString emCurso() {
        return sql.valor("SELECT count(*) FROM information_schema.PROCESSLIST "
                         "WHERE INFO LIKE 'UPDATE ips_filiais%'");
    }

    static QByteArray* s_bases;
    PastaTemp pasta;
    SqlTeste sql;
    TClienteCurl http;
    TMotor motor{pasta.caminho(), http};
};

QByteArray* ChavesBasesComServidor::s_bases = nullptr;

TEST_F(ChavesBasesComServidor, AHundredThousandKeysArePublishedInBatches) {
    QElapsedTimer t;
    t.start();
    motor.arruma(campos(motor).ultimo, 0);
    RecordProperty("cycle_ms", int(t.elapsed()));
    EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais WHERE ip = '5.6.7.8'"),
              QString::number(CHAVES));
    EXPECT_EQ(campos(motor).ultimo.legenda(), "5.6.7.8");
}

// Another session holds a row of the first batch. With the server's own
// limit the blocked UPDATE is abandoned there too; without it the server
// goes on waiting (and would then write) after the client has given up.
TEST_F(ChavesBasesComServidor, AnAbandonedStatementDoesNotKeepRunningOnTheServer) {
    struct Caso {
        const char* nome;
        double limiteServidorS;
        const char* mensagem;
        const char* restantes;
    } casos[] = {
        {"server limit", 1, "max_statement_time", "0"},
        {"client limit only", 0, "Lost connection", "1"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        sql.exec("UPDATE ips_filiais SET ip = 'velho'");
        SqlTeste trava;
        trava.exec("START TRANSACTION");
        trava.exec("SELECT ip FROM ips_filiais WHERE empresa = 123 AND filial = 7 FOR UPDATE");

        TLimitesBanco limites;
        limites.leituraS = 3;
        limites.comandoS = c.limiteServidorS;
        campos(motor).Database1.defineLimites(limites);
        campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
        QElapsedTimer t;
        t.start();
        try {
            motor.arruma(campos(motor).ultimo, 0);
            ADD_FAILURE() << "the blocked cycle completed";
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains(QLatin1String(c.mensagem), Qt::CaseInsensitive))
                << e.mensagem().toStdString();
        }
        // The limit ended it (the message says which), not the server's lock
        // wait of 50 s; the bound is far from both so that a loaded machine,
        // reading and deciphering the 100,000 keys slowly, does not fail it.
        EXPECT_LT(t.elapsed(), 30000);
        EXPECT_EQ(emCurso(), c.restantes);
        EXPECT_EQ(campos(motor).ultimo.legenda(), "1.1.1.1");
        EXPECT_FALSE(campos(motor).Database1.estaAberta());
        // What the server left running is stopped before the lock goes.
        for (const QString& id : sql.coluna("SELECT ID FROM information_schema.PROCESSLIST "
                                            "WHERE INFO LIKE 'UPDATE ips_filiais%'"))
            sql.exec("KILL QUERY " + id);
        trava.exec("ROLLBACK");
    }
}

TEST(ChavesBases, BatchesCoverEveryKeyOnce) {
    std::vector<TChaveBase> chaves;
    for (int i = 1; i <= 1201; ++i)
        chaves.push_back({123, i, QStringLiteral("123#%1#LOJA").arg(i)});
    const std::vector<TComando> comandos = comandosAtualizaBases("5.6.7.8", chaves, 500);
    ASSERT_EQ(comandos.size(), 3u);
    QStringList vistas;
    for (const TComando& c : comandos) {
        EXPECT_EQ(qsizetype(c.valores.size()), c.sql.count(QLatin1Char('?')));
        EXPECT_EQ(std::get<QString>(c.valores.front()), "5.6.7.8");
        for (size_t i = 3; i < c.valores.size(); i += 3)
            vistas << std::get<QString>(c.valores[i]);
    }
    EXPECT_EQ(vistas.size(), 1201);
    EXPECT_EQ(vistas.first(), "123#1#LOJA");
    EXPECT_EQ(vistas.last(), "123#1201#LOJA");
    EXPECT_TRUE(comandosAtualizaBases("5.6.7.8", {}).empty());
}

TEST(ChavesBases, OnlyTheAccountsKeysEachOnce) {
    struct Caso {
        const char* nome;
        QStringList chaves;
        std::optional<qint64> conta;
        QStringList daConta;
        QStringList alheias;
    } casos[] = {
        {"repeated keys once, file order",
         {"123#2#B", "123#1#A", "123#2#B"},
         123,
         {"123#2#B", "123#1#A"},
         {}},
        {"another account", {"777#1#X", "123#1#A", "777#1#X"}, 123, {"123#1#A"}, {"777#1#X"}},
        // Leading zeros name the same number; the server's concat still decides the row.
        {"account as a number", {"0123#1#A"}, 123, {"0123#1#A"}, {}},
        {"no account: nothing is ours", {"123#1#A"}, std::nullopt, {}, {"123#1#A"}},
        {"keys that name no row are dropped", {"", "123#1", "x#1#A", "123#y#A"}, 123, {}, {}},
        {"a # in the description stays in the key", {"123#1#A#B"}, 123, {"123#1#A#B"}, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const TChavesPublicadas r = separaChaves(c.chaves, c.conta);
        QStringList daConta;
        for (const TChaveBase& k : r.daConta)
            daConta << k.chave;
        EXPECT_EQ(daConta, c.daConta);
        EXPECT_EQ(r.alheias, c.alheias);
    }
}
} // namespace
