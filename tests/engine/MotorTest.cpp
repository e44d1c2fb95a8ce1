#include "Motor.h"
#include "AcessoMotor.h"
#include "Ambiente.h"
#include "Ansi.h"
#include "ChavesBases.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "Erro.h"
#include "ServidorHttp.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Two accounts: 123 is ours, 999 must never change.
class Motor : public ::testing::Test {
protected:
    void SetUp() override {
        gravaCnf(pasta);
        sql.limpa();
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                 "(123, 1, 'LOJA', 'velho'), (123, 2, 'LOJA', 'velho'), "
                 "(123, 1, 'LOJA2', 'velho'), (999, 1, 'LOJA', 'velho')");
        sql.exec(
            "INSERT INTO aluguel (codigo, fantasia, nome, PATH_FOTOS) VALUES "
            "(123, 'F', 'N', 'http://10.0.0.1:8080/fotos/'), (999, 'G', 'M', 'http://10.0.0.1/x')");
        campos(motor).aluguel = "000123";
        campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
    }

    QStringList ips() {
        return sql.coluna("SELECT concat(empresa,'#',filial,'#',descricao,'=',ifnull(ip,'<NULL>')) "
                          "FROM ips_filiais ORDER BY empresa, filial, descricao");
    }
    QString fotos(int codigo = 123) {
        return sql.valor(
            QStringLiteral("SELECT PATH_FOTOS FROM aluguel WHERE codigo = %1").arg(codigo));
    }

    PastaTemp pasta;
    SqlTeste sql;
    TClienteCurl http{2000, 4000};
    TMotor motor{pasta.caminho(), http};
};

TEST_F(Motor, ChangedAddressIsWrittenToTheChosenBasesOnly) {
    grava_bases(pasta.caminho(), {"123#1#LOJA", "123#2#LOJA"});
    campos(motor).ip_fixo = "200.1.2.3";
    const TDesfecho d = motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(ips(), QStringList({"123#1#LOJA=200.1.2.3", "123#1#LOJA2=velho",
                                  "123#2#LOJA=200.1.2.3", "999#1#LOJA=velho"}));
    EXPECT_EQ(campos(motor).ultimo.legenda(), "200.1.2.3");
    EXPECT_EQ(d.tipo, TDesfecho::Adotado);
    EXPECT_EQ(d.endereco, "200.1.2.3");
    EXPECT_FALSE(campos(motor).Database1.estaAberta());
    EXPECT_EQ(fotos(), "http://10.0.0.1:8080/fotos/"); // switch off
    EXPECT_FALSE(pasta.existe("salva.log"));
}

// The decision: what publishes, and what "off" may never do.
TEST_F(Motor, DecisionTable) {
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
        {"forced unchanged", "5.5.5.5", "000123", "5.5.5.5", 1, true, "5.5.5.5",
         TDesfecho::Adotado},
        // No account number: no key is the account's, so none is written.
        {"forced without account", "1.1.1.1", "", "5.5.5.5", 1, false, "5.5.5.5",
         TDesfecho::Adotado},
        {"off not forced", "1.1.1.1", "000123", "", 0, false, "1.1.1.1", TDesfecho::Nada},
        {"off forced: adopted, never written", "1.1.1.1", "000123", "", 1, false, "off",
         TDesfecho::Off},
        {"exact comparison", "5.5.5.5 ", "000123", "5.5.5.5", 0, true, "5.5.5.5",
         TDesfecho::Adotado},
    };
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        sql.exec("UPDATE ips_filiais SET ip = 'velho'");
        campos(motor).ultimo = TUltimoEndereco::daLinha(c.ultimo);
        campos(motor).aluguel = c.aluguel;
        campos(motor).ip_fixo = c.ipFixo; // with no fixed address and no URL, detection gives "off"
        EXPECT_EQ(motor.arruma(campos(motor).ultimo, c.forca).tipo, c.desfecho);
        EXPECT_EQ(
            sql.valor(
                "SELECT ip FROM ips_filiais WHERE empresa=123 AND filial=1 AND descricao='LOJA'"),
            c.escreve ? QString::fromLatin1(c.ipFixo) : QStringLiteral("velho"));
        EXPECT_EQ(campos(motor).ultimo.legenda(), c.ultimoDepois);
        EXPECT_FALSE(campos(motor).Database1.estaAberta());
        EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais WHERE ip = 'off'"), "0");
    }
}

TEST_F(Motor, UnchangedAddressClosesAConnectionLeftOpen) {
    campos(motor).ip_fixo = campos(motor).ultimo.legenda();
    campos(motor).Database1.abrir();
    EXPECT_EQ(motor.arruma(campos(motor).ultimo, 0).tipo,
              TDesfecho::Nada); // bases.cfg is not even read
    EXPECT_FALSE(campos(motor).Database1.estaAberta());
}

TEST_F(Motor, EmptyBasesAdoptsButWritesNothing) {
    grava_bases(pasta.caminho(), {});
    campos(motor).troca_http = "S";
    campos(motor).ip_fixo = "7.7.7.7";
    motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(campos(motor).ultimo.legenda(), "7.7.7.7");
    EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais WHERE ip <> 'velho'"), "0");
    EXPECT_EQ(fotos(), "http://10.0.0.1:8080/fotos/");
}

TEST_F(Motor, MissingBasesRaisesAndKeepsTheLastAddress) {
    campos(motor).ip_fixo = "7.7.7.7";
    EXPECT_THROW(motor.arruma(campos(motor).ultimo, 0), Erro);
    EXPECT_EQ(campos(motor).ultimo.legenda(), "1.1.1.1");
    EXPECT_FALSE(campos(motor).Database1.estaAberta());
}

// Keys match on the server's own concat, so quoting and "#" inside the
// description can neither widen nor break the match.
TEST_F(Motor, KeysMatchExactlyTheirRows) {
    sql.exec(
        QString::fromUtf8("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                          "(123, 3, 'O''Brien \\\\ \"x\"', 'velho'), (123, 4, 'A#B', 'velho'), "
                          "(123, 5, 'Ação Çú', 'velho'), (123, 6, 'LOJA', 'velho')"));
    const QString hexAntes = sql.valor("SELECT hex(descricao) FROM ips_filiais WHERE filial = 5");
    grava_bases(pasta.caminho(), {QString::fromUtf8("123#3#O'Brien \\ \"x\""), "123#4#A#B",
                                  QString::fromUtf8("123#5#Ação Çú"), "", "nada#1#LOJA",
                                  "0123#6#LOJA", "123#1", "123#1#LOJA' OR '1'='1", "123#9#LOJA"});
    campos(motor).ip_fixo = "9.9.9.9";
    motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(sql.coluna("SELECT filial FROM ips_filiais WHERE ip = '9.9.9.9' ORDER BY filial"),
              QStringList({"3", "4", "5"}));
    EXPECT_EQ(sql.valor("SELECT hex(descricao) FROM ips_filiais WHERE filial = 5"), hexAntes);
    EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais"), "8");
}

TEST_F(Motor, PhotoPathFollowsOnlyAnExactS) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    struct Caso {
        const char* troca;
        bool reescreve;
    } casos[] = {{"S", true}, {"s", false}, {"S ", false}, {"N", false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.troca);
        sql.exec(
            "UPDATE aluguel SET PATH_FOTOS = 'http://10.0.0.1:8080/fotos/' WHERE codigo = 123");
        campos(motor).troca_http = c.troca;
        campos(motor).ip_fixo = "10.9.8.7";
        motor.arruma(campos(motor).ultimo, 1);
        EXPECT_EQ(fotos(),
                  c.reescreve ? "http://10.9.8.7:8080/fotos/" : "http://10.0.0.1:8080/fotos/");
        EXPECT_EQ(fotos(999), "http://10.0.0.1/x");
    }
}

TEST_F(Motor, EmptyOrMissingPhotoPathLeavesOnlyTheBasesUpdated) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).troca_http = "S";
    for (const char* valor : {"NULL", "''"}) {
        sql.exec(
            QStringLiteral("UPDATE aluguel SET PATH_FOTOS = %1 WHERE codigo = 123").arg(valor));
        campos(motor).ip_fixo = QStringLiteral("10.0.0.%1").arg(valor[0] == 'N' ? 1 : 2);
        motor.arruma(campos(motor).ultimo, 0);
        EXPECT_EQ(
            sql.valor(
                "SELECT ip FROM ips_filiais WHERE empresa=123 AND filial=1 AND descricao='LOJA'"),
            campos(motor).ip_fixo);
        EXPECT_EQ(sql.valor("SELECT ifnull(PATH_FOTOS,'<NULL>') FROM aluguel WHERE codigo = 123"),
                  valor[0] == 'N' ? "<NULL>" : "");
    }
    sql.exec("DELETE FROM aluguel WHERE codigo = 123");
    campos(motor).ip_fixo = "10.0.0.3";
    motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(campos(motor).ultimo.legenda(), "10.0.0.3");
}

TEST_F(Motor, EchoReplyIsPublishedAndAFailedDetectionIsLogged) {
    ServidorHttp eco;
    eco.responde(200, corpoEco("203.0.113.9", "</body>"));
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).url = eco.url();
    motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(campos(motor).ultimo.legenda(), "203.0.113.9");

    eco.responde(500, "boom");
    motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(campos(motor).ultimo.legenda(), "203.0.113.9");
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro ip: "));
}

// A dual-stack echo host (its name resolves to ::1 first, then 127.0.0.1)
// that answers each client its own address: the site's IPv4 address is
// published, not its IPv6 one.
TEST_F(Motor, DualStackEchoHostPublishesTheIpv4Address) {
    ServidorHttp eco(ServidorHttp::Familias::Ambas);
    eco.respondeEnderecoDoPar("203.0.113.9");
    TClienteCurl resolvido(2000, 4000, 4096,
                           {QStringLiteral("eco.teste:%1:::1,127.0.0.1").arg(eco.porta())});
    TMotor duplo{pasta.caminho(), resolvido};
    campos(duplo).aluguel = "000123";
    campos(duplo).ultimo = TUltimoEndereco::endereco("1.1.1.1");
    campos(duplo).url = QStringLiteral("http://eco.teste:%1/ip").arg(eco.porta());
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    duplo.arruma(campos(duplo).ultimo, 0);
    EXPECT_EQ(eco.ultimoPar(), "127.0.0.1");
    EXPECT_EQ(campos(duplo).ultimo.legenda(), "203.0.113.9");
    EXPECT_EQ(ips(), QStringList({"123#1#LOJA=203.0.113.9", "123#1#LOJA2=velho", "123#2#LOJA=velho",
                                  "999#1#LOJA=velho"}));
    EXPECT_FALSE(pasta.existe("salva.log"));
}

TEST_F(Motor, OpenFailureIsLoggedAndTheCycleEnds) {
    gravaCnfPortaFechada(pasta);
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).ip_fixo = "8.8.8.8";
    const TDesfecho d = motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(d.tipo, TDesfecho::SemConexao);
    EXPECT_FALSE(d.erro.isEmpty());
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro data1: "));
    EXPECT_FALSE(pasta.le("salva.log").contains("norvaleip-test"));
    EXPECT_FALSE(pasta.existe("salva1.log")); // closing a connection that never opened cannot fail
    EXPECT_EQ(campos(motor).ultimo.legenda(), "1.1.1.1");

    // "off" is adopted without the connection: the retry does not depend on
    // a server that is down too, and salva.log keeps what went wrong.
    campos(motor).ip_fixo.clear();
    EXPECT_EQ(motor.arruma(campos(motor).ultimo, 1).tipo, TDesfecho::Off);
    EXPECT_EQ(campos(motor).ultimo, TUltimoEndereco::off());
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro ip: "));
}

TEST_F(Motor, OptionFileReadableByEveryoneIsRefused) {
    QFile::setPermissions(pasta.arquivo("norvaleip.cnf"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).ip_fixo = "8.8.8.8";
    motor.arruma(campos(motor).ultimo, 0);
    const QString log = deAnsi(pasta.le("salva.log"));
    EXPECT_TRUE(log.startsWith("Erro data1: "));
    EXPECT_TRUE(log.contains("norvaleip.cnf") && log.contains("chmod 640")) << log.toStdString();
    EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais WHERE ip = '8.8.8.8'"), "0");
}

// A failed update must not count as published: the next cycle tries again.
TEST_F(Motor, FailedUpdateKeepsTheLastAddressAndTheNextCycleRetries) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).ip_fixo = "4.4.4.4";
    sql.exec("RENAME TABLE ips_filiais TO ips_filiais_fora");
    EXPECT_THROW(motor.arruma(campos(motor).ultimo, 0), Erro);
    sql.exec("RENAME TABLE ips_filiais_fora TO ips_filiais");
    EXPECT_EQ(campos(motor).ultimo.legenda(), "1.1.1.1");
    EXPECT_FALSE(campos(motor).Database1.estaAberta());

    motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(campos(motor).ultimo.legenda(), "4.4.4.4");
    EXPECT_EQ(
        sql.valor("SELECT ip FROM ips_filiais WHERE empresa=123 AND filial=1 AND descricao='LOJA'"),
        "4.4.4.4");
}

// With no account number there is no account whose bases could be named:
// nothing is written, and the photo step fails on the conversion.
TEST_F(Motor, NonNumericAccountPublishesNoKeyAndFailsThePhotoStep) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).troca_http = "S";
    campos(motor).aluguel = "12a";
    campos(motor).ip_fixo = "4.4.4.5";
    EXPECT_THROW(motor.arruma(campos(motor).ultimo, 1), Erro);
    EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais WHERE ip <> 'velho'"), "0");
    EXPECT_EQ(pasta.le("salva.log"), "Erro data2: 1 key(s) of bases.cfg not published, the rental "
                                     "account '12a' is not a number: '123#1#LOJA'\r\n");
    EXPECT_EQ(campos(motor).ultimo.legenda(), "1.1.1.1");
}

// A copied or edited bases.cfg must not overwrite another customer's rows:
// only keys of the configured account are sent, each once, and the cycle
// names the others in one log line.
TEST_F(Motor, KeysOfAnotherAccountAreNotPublishedAndLoggedOnce) {
    sql.exec(
        "INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES (777, 1, 'X', 'velho')");
    grava_bases(pasta.caminho(), {"777#1#X", "123#1#LOJA", "999#1#LOJA", "123#1#LOJA", "777#1#X",
                                  "0123#2#LOJA", ""});
    campos(motor).ip_fixo = "5.6.7.8";
    motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(ips(), QStringList({"123#1#LOJA=5.6.7.8", "123#1#LOJA2=velho", "123#2#LOJA=velho",
                                  "777#1#X=velho", "999#1#LOJA=velho"}));
    EXPECT_EQ(campos(motor).ultimo.legenda(), "5.6.7.8");
    EXPECT_EQ(pasta.le("salva.log"), "Erro data2: 2 key(s) of bases.cfg not published, not of "
                                     "account 123: '777#1#X', '999#1#LOJA'\r\n");
}

// A PATH_FOTOS whose host cannot be found is not rewritten (the rewrite
// would damage it); the bases are still published and the log says why.
TEST_F(Motor, PhotoPathWithNoHostIsLeftAloneAndLogged) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).troca_http = "S";
    sql.exec("UPDATE aluguel SET PATH_FOTOS = 'http://[::1/fotos' WHERE codigo = 123");
    campos(motor).ip_fixo = "5.6.7.9";
    motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(fotos(), "http://[::1/fotos");
    EXPECT_EQ(campos(motor).ultimo.legenda(), "5.6.7.9");
    EXPECT_EQ(
        sql.valor("SELECT ip FROM ips_filiais WHERE empresa=123 AND filial=1 AND descricao='LOJA'"),
        "5.6.7.9");
    EXPECT_EQ(pasta.le("salva.log"),
              "Erro data2: PATH_FOTOS 'http://[::1/fotos' of account 123 left unchanged, no "
              "recognisable host: the \"[\" of an IPv6 literal is never closed\r\n");
}

// A rewritten URL too long for its column fails whole, also where the
// session starts in a mode that would silently cut it to the column width.
TEST_F(Motor, PhotoPathTooLongForItsColumnFailsEvenOnANonStrictServer) {
    QFile::remove(pasta.arquivo("norvaleip.cnf"));
    pasta.grava("norvaleip.cnf", cnfTeste() + "init-command=SET SESSION sql_mode=''\n");
    QFile::setPermissions(pasta.arquivo("norvaleip.cnf"), QFile::ReadOwner | QFile::WriteOwner);
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).troca_http = "S";
    const QString longo = "http://h/" + QString(1091, QChar('p')); // 1100: the column is full
    sql.exec("UPDATE aluguel SET PATH_FOTOS = '" + longo + "' WHERE codigo = 123");
    campos(motor).ip_fixo = "5.6.7.10";
    try {
        motor.arruma(campos(motor).ultimo, 0);
        ADD_FAILURE() << "the cut URL was accepted";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("Data too long for column 'PATH_FOTOS'"))
            << e.mensagem().toStdString();
    }
    EXPECT_EQ(fotos(), longo);
}

TEST_F(Motor, ServerGoneBetweenCyclesIsLoggedThenRecovered) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).ip_fixo = "6.6.6.1";
    motor.arruma(campos(motor).ultimo, 0);
    ServidorParado parado;
    campos(motor).ip_fixo = "6.6.6.2";
    motor.arruma(campos(motor).ultimo, 0);
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro data1: "));
    EXPECT_EQ(campos(motor).ultimo.legenda(), "6.6.6.1");
    parado.retoma();
    SqlTeste depois;
    motor.arruma(campos(motor).ultimo, 0);
    EXPECT_EQ(campos(motor).ultimo.legenda(), "6.6.6.2");
    EXPECT_EQ(depois.valor(
                  "SELECT ip FROM ips_filiais WHERE empresa=123 AND filial=1 AND descricao='LOJA'"),
              "6.6.6.2");
}

// Whatever the column's type and the stored bytes' encoding, only the host
// span changes: a byte that is no UTF-8 in a binary column, or text in a
// single-byte character set, goes back as it was stored.
class MotorPathFotosBytes : public Motor {
protected:
    void TearDown() override {
        sql.exec("ALTER TABLE aluguel MODIFY PATH_FOTOS VARCHAR(1100) DEFAULT NULL");
    }
};

TEST_F(MotorPathFotosBytes, BytesOutsideTheHostAreKeptWhateverTheColumnType) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).troca_http = "S";
    struct Caso {
        const char* coluna;
        QByteArray antes;
        QByteArray depois;
    } casos[] = {
        {"VARBINARY(1100)", "http://10.0.0.1/fotos/S\xE3o", "http://203.0.113.7/fotos/S\xE3o"},
        {"VARBINARY(1100)", "http://us\xE9r:p\xFF@10.0.0.1:81/f\x80\xC3?q=\xE3#\xFE",
         "http://us\xE9r:p\xFF@203.0.113.7:81/f\x80\xC3?q=\xE3#\xFE"},
        // A host outside ASCII is replaced whole, in either encoding.
        {"BLOB", "//fotos.s\xE3o.example/S\xE3o", "//203.0.113.7/S\xE3o"},
        {"BLOB", "http://fotos.s\xC3\xA3o.example/S\xE3o", "http://203.0.113.7/S\xE3o"},
        {"VARCHAR(1100) CHARACTER SET latin1", "http://10.0.0.1/fotos/S\xE3o",
         "http://203.0.113.7/fotos/S\xE3o"},
        {"VARCHAR(1100) CHARACTER SET utf8mb4", "http://10.0.0.1/fotos/S\xC3\xA3o/\xF0\x9F\x93\xB7",
         "http://203.0.113.7/fotos/S\xC3\xA3o/\xF0\x9F\x93\xB7"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE((QByteArray(c.coluna) + " " + c.antes.toHex(' ')).toStdString());
        sql.exec(QStringLiteral("ALTER TABLE aluguel MODIFY PATH_FOTOS %1 DEFAULT NULL")
                     .arg(QLatin1String(c.coluna)));
        sql.exec("UPDATE aluguel SET PATH_FOTOS = X'" + QString::fromLatin1(c.antes.toHex()) +
                 "' WHERE codigo = 123");
        campos(motor).ip_fixo = QStringLiteral("10.1.1.%1").arg(++n);
        motor.arruma(campos(motor).ultimo, 0);
        // The row is published, so the photo step ran to its end.
        EXPECT_EQ(sql.valor("SELECT ip FROM ips_filiais WHERE empresa = 123 AND filial = 1 AND "
                            "descricao = 'LOJA'"),
                  campos(motor).ip_fixo);
        EXPECT_EQ(sql.valor("SELECT hex(PATH_FOTOS) FROM aluguel WHERE codigo = 123"),
                  QString::fromLatin1(QByteArray(c.depois)
                                          .replace("203.0.113.7", campos(motor).ip_fixo.toLatin1())
                                          .toHex()
                                          .toUpper()));
        EXPECT_EQ(fotos(999), "http://10.0.0.1/x");
        EXPECT_FALSE(pasta.existe("salva.log"));
    }
}

} // namespace
