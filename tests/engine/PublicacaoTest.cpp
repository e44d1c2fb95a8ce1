/*
 * Runs TMotor::arruma against a database and checks what one publishing cycle writes to
 * ips_filiais and aluguel, which address it remembers in ultimo and what it logs. A test picks the
 * address source (ip_fixo, or url pointing at a local HTTP server), usually lists the target rows
 * with grava_bases, calls arruma and reads the tables back through sql, not through the engine's
 * own Database1. Because ultimo carries over from one call to the next, the tests with several
 * cycles depend on their order. The last test checks novo_path_fotos alone, with no database.
 */
#include "Ambiente.h"
#include "Ansi.h"
#include "ClienteHttp.h"
#include "Configuracoes.h"
#include "Erro.h"
#include "Publicacao.h"
#include "ServidorHttp.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Two accounts: 123 is ours, 999 must never change.
class Publicacao : public ::testing::Test {
protected:
    // Runs before each test. The tables must hold just these rows afterwards:
    // KeysMatchExactlyTheirRows counts 8, four from here and four of its own.
    void SetUp() override {
        gravaCnf(pasta);
        sql.limpa();
        // The rows are near misses of one another: 999#1#LOJA differs from 123#1#LOJA only in the
        // account, and LOJA2 only by a suffix, so a match that ignores the account or accepts a
        // prefix shows up in ips().
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                 "(123, 1, 'LOJA', 'velho'), (123, 2, 'LOJA', 'velho'), "
                 "(123, 1, 'LOJA2', 'velho'), (999, 1, 'LOJA', 'velho')");
        sql.exec("INSERT INTO aluguel (codigo, fantasia, nome, PATH_FOTOS) VALUES "
                 "(123, 'F', 'N', 'http://10.0.0.1:8080/fotos/'), (999, 'G', 'M', 'http://10.0.0.1/x')");
        // The account has leading zeros while codigo is the number 123; the photo step must still
        // find that row.
        motor.aluguel = "000123";
        motor.ultimo = "1.1.1.1";
    }

    // Gives each row as key=address, the key in the same empresa#filial#descricao form that
    // grava_bases takes. The ifnull is needed because concat returns NULL as soon as one argument
    // is NULL, which would hide the key too.
    QStringList ips() {
        return sql.coluna("SELECT concat(empresa,'#',filial,'#',descricao,'=',ifnull(ip,'<NULL>')) "
                          "FROM ips_filiais ORDER BY empresa, filial, descricao");
    }
    QString fotos(int codigo = 123) {
        return sql.valor(QStringLiteral("SELECT PATH_FOTOS FROM aluguel WHERE codigo = %1").arg(codigo));
    }

    // Declaration order matters: motor is built from pasta and http, and C++ constructs members
    // from top to bottom and destroys them in reverse.
    PastaTemp pasta;
    SqlTeste sql;
    TClienteCurl http{2000, 4000};
    TMotor motor{pasta.caminho(), http};
};

TEST_F(Publicacao, ChangedAddressIsWrittenToTheChosenBasesOnly) {
    grava_bases(pasta.caminho(), {"123#1#LOJA", "123#2#LOJA"});
    motor.ip_fixo = "200.1.2.3";
    const TDesfecho d = motor.arruma(motor.ultimo, 0);
    EXPECT_EQ(ips(), QStringList({"123#1#LOJA=200.1.2.3", "123#1#LOJA2=velho",
                                  "123#2#LOJA=200.1.2.3", "999#1#LOJA=velho"}));
    EXPECT_EQ(motor.ultimo, "200.1.2.3");
    EXPECT_EQ(d.tipo, TDesfecho::Adotado);
    EXPECT_EQ(d.endereco, "200.1.2.3");
    EXPECT_FALSE(motor.Database1.estaAberta());
    EXPECT_EQ(fotos(), "http://10.0.0.1:8080/fotos/"); // switch off
    EXPECT_FALSE(pasta.existe("salva.log"));
}

// The decision: what publishes, and what "off" may never do.
TEST_F(Publicacao, DecisionTable) {
    // A nonzero forca overrides both reasons to do nothing, an unchanged address and an empty
    // account, so "forced without account" still writes 5.5.5.5. It does not override a failed
    // detection: "off" becomes the last address but reaches no row. The last case shows that
    // addresses are compared with case, so A.example to a.example is a change.
    struct Caso {
        const char* nome;
        const char* ultimo;
        const char* aluguel;
        const char* ipFixo; // empty: detection fails ("off")
        quint8 forca;
        bool escreve;
        const char* ultimoDepois;
        TDesfecho::Tipo desfecho;
    } casos[] = {
        {"unchanged", "5.5.5.5", "000123", "5.5.5.5", 0, false, "5.5.5.5", TDesfecho::Nada},
        {"changed", "1.1.1.1", "000123", "5.5.5.5", 0, true, "5.5.5.5", TDesfecho::Adotado},
        {"no account", "1.1.1.1", "", "5.5.5.5", 0, false, "1.1.1.1", TDesfecho::Nada},
        {"forced unchanged", "5.5.5.5", "000123", "5.5.5.5", 1, true, "5.5.5.5", TDesfecho::Adotado},
        {"forced without account", "1.1.1.1", "", "5.5.5.5", 1, true, "5.5.5.5", TDesfecho::Adotado},
        {"off not forced", "1.1.1.1", "000123", "", 0, false, "1.1.1.1", TDesfecho::Nada},
        {"off forced: adopted, never written", "1.1.1.1", "000123", "", 1, false, "off", TDesfecho::Off},
        {"case counts", "A.example", "000123", "a.example", 0, true, "a.example", TDesfecho::Adotado},
    };
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        sql.exec("UPDATE ips_filiais SET ip = 'velho'");
        motor.ultimo = c.ultimo;
        motor.aluguel = c.aluguel;
        motor.ip_fixo = c.ipFixo; // with no fixed address and no URL, detection gives "off"
        EXPECT_EQ(motor.arruma(motor.ultimo, c.forca).tipo, c.desfecho);
        EXPECT_EQ(sql.valor("SELECT ip FROM ips_filiais WHERE empresa=123 AND filial=1 AND descricao='LOJA'"),
                  c.escreve ? QString::fromLatin1(c.ipFixo) : QStringLiteral("velho"));
        EXPECT_EQ(motor.ultimo, c.ultimoDepois);
        EXPECT_FALSE(motor.Database1.estaAberta());
        EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais WHERE ip = 'off'"), "0");
    }
}

// No bases.cfg exists here, and reading a missing one throws, as
// MissingBasesRaisesAndKeepsTheLastAddress shows. Returning Nada therefore proves that the cycle
// ends before that step, and it must still close the connection opened by hand.
TEST_F(Publicacao, UnchangedAddressClosesAConnectionLeftOpen) {
    motor.ip_fixo = motor.ultimo;
    motor.Database1.abrir();
    EXPECT_EQ(motor.arruma(motor.ultimo, 0).tipo, TDesfecho::Nada); // bases.cfg is not even read
    EXPECT_FALSE(motor.Database1.estaAberta());
}

// An empty list is valid, unlike a missing file: the address is adopted, yet the photo path stays
// as it was even with troca_http at "S", because no base was chosen.
TEST_F(Publicacao, EmptyBasesAdoptsButWritesNothing) {
    grava_bases(pasta.caminho(), {});
    motor.troca_http = "S";
    motor.ip_fixo = "7.7.7.7";
    motor.arruma(motor.ultimo, 0);
    EXPECT_EQ(motor.ultimo, "7.7.7.7");
    EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais WHERE ip <> 'velho'"), "0");
    EXPECT_EQ(fotos(), "http://10.0.0.1:8080/fotos/");
}

// The exception must leave ultimo alone, so that the next cycle still sees a change, and must not
// leave Database1 open.
TEST_F(Publicacao, MissingBasesRaisesAndKeepsTheLastAddress) {
    motor.ip_fixo = "7.7.7.7";
    EXPECT_THROW(motor.arruma(motor.ultimo, 0), Erro);
    EXPECT_EQ(motor.ultimo, "1.1.1.1");
    EXPECT_FALSE(motor.Database1.estaAberta());
}

// Keys match on the server's own concat, so quoting and "#" inside the
// description can neither widen nor break the match.
TEST_F(Publicacao, KeysMatchExactlyTheirRows) {
    sql.exec(QString::fromUtf8(
        "INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
        "(123, 3, 'O''Brien \\\\ \"x\"', 'velho'), (123, 4, 'A#B', 'velho'), "
        "(123, 5, 'Ação Çú', 'velho'), (123, 6, 'LOJA', 'velho')"));
    // hex() compares the stored bytes, so a change of encoding in the accented description would
    // show even if the text still looked right.
    const QString hexAntes = sql.valor("SELECT hex(descricao) FROM ips_filiais WHERE filial = 5");
    // Only the first three keys name a row. "0123#6#LOJA" equals account 123 as a number but not
    // as text, "123#1" is only a prefix, and the quotes in the OR entry are part of the key, not
    // SQL.
    grava_bases(pasta.caminho(),
                {QString::fromUtf8("123#3#O'Brien \\ \"x\""), "123#4#A#B",
                 QString::fromUtf8("123#5#Ação Çú"), "", "nada#1#LOJA", "0123#6#LOJA",
                 "123#1", "123#1#LOJA' OR '1'='1", "123#9#LOJA"});
    motor.ip_fixo = "9.9.9.9";
    motor.arruma(motor.ultimo, 0);
    EXPECT_EQ(sql.coluna("SELECT filial FROM ips_filiais WHERE ip = '9.9.9.9' ORDER BY filial"),
              QStringList({"3", "4", "5"}));
    EXPECT_EQ(sql.valor("SELECT hex(descricao) FROM ips_filiais WHERE filial = 5"), hexAntes);
    EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais"), "8");
}

TEST_F(Publicacao, PhotoPathFollowsOnlyAnExactS) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    struct Caso {
        const char* troca;
        bool reescreve;
    } casos[] = {{"S", true}, {"s", false}, {"S ", false}, {"N", false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.troca);
        sql.exec("UPDATE aluguel SET PATH_FOTOS = 'http://10.0.0.1:8080/fotos/' WHERE codigo = 123");
        motor.troca_http = c.troca;
        motor.ip_fixo = "10.9.8.7";
        motor.arruma(motor.ultimo, 1);
        EXPECT_EQ(fotos(), c.reescreve ? "http://10.9.8.7:8080/fotos/" : "http://10.0.0.1:8080/fotos/");
        EXPECT_EQ(fotos(999), "http://10.0.0.1/x");
    }
}

TEST_F(Publicacao, EmptyOrMissingPhotoPathLeavesOnlyTheBasesUpdated) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    motor.troca_http = "S";
    for (const char* valor : {"NULL", "''"}) {
        sql.exec(QStringLiteral("UPDATE aluguel SET PATH_FOTOS = %1 WHERE codigo = 123").arg(valor));
        motor.ip_fixo = QStringLiteral("10.0.0.%1").arg(valor[0] == 'N' ? 1 : 2);
        motor.arruma(motor.ultimo, 0);
        EXPECT_EQ(sql.valor("SELECT ip FROM ips_filiais WHERE empresa=123 AND filial=1 AND descricao='LOJA'"),
                  motor.ip_fixo);
        // ifnull keeps the two cases apart: a NULL path must stay NULL and not turn into an empty
        // string.
        EXPECT_EQ(sql.valor("SELECT ifnull(PATH_FOTOS,'<NULL>') FROM aluguel WHERE codigo = 123"),
                  valor[0] == 'N' ? "<NULL>" : "");
    }
    // With no aluguel row at all there is nothing to rewrite, and that is not an error: the
    // address is still adopted.
    sql.exec("DELETE FROM aluguel WHERE codigo = 123");
    motor.ip_fixo = "10.0.0.3";
    motor.arruma(motor.ultimo, 0);
    EXPECT_EQ(motor.ultimo, "10.0.0.3");
}

TEST_F(Publicacao, EchoReplyIsPublishedAndAFailedDetectionIsLogged) {
    ServidorHttp eco;
    eco.responde(200, corpoEco("203.0.113.9", "</body>"));
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    motor.url = eco.url();
    motor.arruma(motor.ultimo, 0);
    EXPECT_EQ(motor.ultimo, "203.0.113.9");

    eco.responde(500, "boom");
    motor.arruma(motor.ultimo, 0);
    EXPECT_EQ(motor.ultimo, "203.0.113.9");
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro ip: "));
}

TEST_F(Publicacao, OpenFailureIsLoggedAndTheCycleEnds) {
    // motor already exists when the option file is replaced, so the cycle has to read the file
    // when it opens the connection. A failed open is reported through the returned tipo and erro,
    // whereas a failed update throws.
    gravaCnfPortaFechada(pasta);
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    motor.ip_fixo = "8.8.8.8";
    const TDesfecho d = motor.arruma(motor.ultimo, 0);
    EXPECT_EQ(d.tipo, TDesfecho::SemConexao);
    EXPECT_FALSE(d.erro.isEmpty());
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro data1: "));
    EXPECT_FALSE(pasta.le("salva.log").contains("norvaleip-test"));
    EXPECT_FALSE(pasta.existe("salva1.log")); // closing a connection that never opened cannot fail
    EXPECT_EQ(motor.ultimo, "1.1.1.1");

    // "off" is adopted without the connection: the retry does not depend on
    // a server that is down too, and salva.log keeps what went wrong.
    motor.ip_fixo.clear();
    EXPECT_EQ(motor.arruma(motor.ultimo, 1).tipo, TDesfecho::Off);
    EXPECT_EQ(motor.ultimo, "off");
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro ip: "));
}

TEST_F(Publicacao, OptionFileReadableByEveryoneIsRefused) {
    // Read permission for others is what gets refused; mode 640 still lets the group read. The
    // refusal takes the same path as a failed open, hence the same "Erro data1: " prefix.
    QFile::setPermissions(pasta.arquivo("norvaleip.cnf"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    motor.ip_fixo = "8.8.8.8";
    motor.arruma(motor.ultimo, 0);
    const QString log = deAnsi(pasta.le("salva.log"));
    EXPECT_TRUE(log.startsWith("Erro data1: "));
    EXPECT_TRUE(log.contains("norvaleip.cnf") && log.contains("chmod 640")) << log.toStdString();
    EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais WHERE ip = '8.8.8.8'"), "0");
}

// A failed update must not count as published: the next cycle tries again.
TEST_F(Publicacao, FailedUpdateKeepsTheLastAddressAndTheNextCycleRetries) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    motor.ip_fixo = "4.4.4.4";
    // Renaming the table lets the connection open and makes only the update fail. EXPECT_THROW
    // does not end the test when it fails, so the name is restored before the table is used again.
    sql.exec("RENAME TABLE ips_filiais TO ips_filiais_fora");
    EXPECT_THROW(motor.arruma(motor.ultimo, 0), Erro);
    sql.exec("RENAME TABLE ips_filiais_fora TO ips_filiais");
    EXPECT_EQ(motor.ultimo, "1.1.1.1");
    EXPECT_FALSE(motor.Database1.estaAberta());

    motor.arruma(motor.ultimo, 0);
    EXPECT_EQ(motor.ultimo, "4.4.4.4");
    EXPECT_EQ(sql.valor("SELECT ip FROM ips_filiais WHERE empresa=123 AND filial=1 AND descricao='LOJA'"),
              "4.4.4.4");
}

TEST_F(Publicacao, NonNumericAccountFailsThePhotoStepAfterTheBases) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    motor.troca_http = "S";
    // The bases are found by the keys in bases.cfg and do not need this value; the photo step
    // does, and rejects "12a".
    motor.aluguel = "12a";
    motor.ip_fixo = "4.4.4.5";
    EXPECT_THROW(motor.arruma(motor.ultimo, 1), Erro);
    // Each statement stands on its own: the bases keep the new address.
    EXPECT_EQ(sql.valor("SELECT ip FROM ips_filiais WHERE empresa=123 AND filial=1 AND descricao='LOJA'"),
              "4.4.4.5");
    // The address is adopted only after both steps succeed, so a later cycle writes the bases
    // again with the same value.
    EXPECT_EQ(motor.ultimo, "1.1.1.1");
}

TEST_F(Publicacao, ServerGoneBetweenCyclesIsLoggedThenRecovered) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    motor.ip_fixo = "6.6.6.1";
    motor.arruma(motor.ultimo, 0);
    controlaBanco("stop");
    motor.ip_fixo = "6.6.6.2";
    motor.arruma(motor.ultimo, 0);
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro data1: "));
    EXPECT_EQ(motor.ultimo, "6.6.6.1");
    controlaBanco("start");
    // Stopping the server ended the session that sql held, so the result is read through a new
    // connection.
    SqlTeste depois;
    motor.arruma(motor.ultimo, 0);
    EXPECT_EQ(motor.ultimo, "6.6.6.2");
    EXPECT_EQ(depois.valor("SELECT ip FROM ips_filiais WHERE empresa=123 AND filial=1 AND descricao='LOJA'"),
              "6.6.6.2");
}

TEST(NovoPathFotos, ReplacesOnlyTheHost) {
    struct Caso {
        const char* P;
        const char* esperado;
    } casos[] = {
        {"http://10.0.0.1:8080/fotos/", "http://10.9.8.7:8080/fotos/"},
        {"http://10.0.0.1/fotos", "http://10.9.8.7/fotos"},
        {"http://10.0.0.1", "http://10.9.8.7/"},
        {"10.0.0.1/fotos", "//10.9.8.7/fotos"},
        {"https://old.example.com:443", "https://10.9.8.7:443"},
        {"ftp://h/a:b/c", "ftp://10.9.8.7/a:b/c"}, // a ":" in the path is not a port
        {"http://", "http://10.9.8.7/"},
        {"x", "//10.9.8.7/"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(novo_path_fotos(c.P, "10.9.8.7"), QString::fromLatin1(c.esperado)) << c.P;
    const QString longo = "http://h/" + QString(1500, QChar('p'));
    // What follows the host is cut at 1000 characters: of the "/" and 1500 letters, the "/" and
    // 999 letters remain.
    EXPECT_EQ(novo_path_fotos(longo, "1.2.3.4"), "http://1.2.3.4/" + QString(999, QChar('p')));
}
} // namespace
