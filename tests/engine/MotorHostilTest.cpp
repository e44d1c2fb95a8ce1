// Hostile text in every value that reaches the central database: the
// account, the fixed address, base keys, the echo URL and PATH_FOTOS. Every
// value travels bound, so none of them may change a row it does not name,
// and a value the server cannot store fails with the server's own message.
#include "AcessoMotor.h"
#include "Ambiente.h"
#include "Citacao.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "Erro.h"
#include "Falsos.h"
#include "Motor.h"
#include "ServidorHttp.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class MotorTeste : public TMotor {
public:
    using TMotor::TMotor;
};

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The texts every field is tried with.
struct Hostil {
    const char* nome;
    QString valor;
    // What system.cfg and bases.cfg give back: they are Windows-1252, so a
    // character outside it is stored as "?" (one per UTF-16 unit, so an emoji
    // gives two). Empty: the value itself.
    QString lidoDoArquivo;
};

const QString LONGO = QString(5000, QLatin1Char('x'));

const Hostil HOSTIS[] = {
    {"quotes", u("12'3\"4`5"), {}},
    {"backslashes", u("C:\\x\\'y\\"), {}},
    // QString::toInt stops at a NUL: an account "12<NUL>34" must be refused before it.
    {"NUL",
     QString::fromUtf8("12\0"
                       "34",
                       5),
     {}},
    {"hash", u("123#1#LOJA"), {}},
    {"SQL", u("'; DROP TABLE ips_filiais; --"), {}},
    {"very long", LONGO, {}},
    {"Greek", u("Ελληνικά"), u("????????")},
    {"CJK", u("中文地址"), u("????")},
    {"emoji", u("😀🎉"), u("????")},
};

QString lido(const Hostil& h) {
    return h.lidoDoArquivo.isEmpty() ? h.valor : h.lidoDoArquivo;
}

QString hexLiteral(const QString& s) {
    return QStringLiteral("CONVERT(X'%1' USING utf8mb4)")
        .arg(QString::fromLatin1(s.toUtf8().toHex()));
}

// Sample rows in all four central tables; only account 123's LOJA branch and
// its PATH_FOTOS are ever meant to change.
class MotorHostil : public ::testing::Test {
protected:
    void SetUp() override {
        gravaCnf(pasta);
        sql.limpa();
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                 "(123, 1, 'LOJA', 'velho'), (123, 2, 'LOJA', 'velho'), "
                 "(123, 7, 'x''; DROP TABLE ips_filiais; --', 'velho'), "
                 "(123, 8, '" +
                 QString::fromUtf8("Ελλάδα") +
                 "', 'velho'), "
                 "(123, 9, REPEAT('?', 6), 'velho'), (999, 1, 'LOJA', 'velho')");
        sql.exec("INSERT INTO export_produtos_notas_filiais (empresa, filial, cnpj, nome) VALUES "
                 "(123, 1, '12.345.678/0001-90', 'Loja'), (999, 1, NULL, 'Outra')");
        sql.exec(
            "INSERT INTO aluguel (codigo, fantasia, nome, PATH_FOTOS) VALUES "
            "(123, 'F', 'N', 'http://10.0.0.1:8080/fotos/'), (999, 'G', 'M', 'http://10.0.0.1/x')");
        sql.exec("INSERT INTO endereco_ip (endereco_ip) VALUES ('http://127.0.0.1:1/ip')");
        antes = tabelas();
        campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
    }

    /// Every row of the four tables, byte-exact, and the row count of each.
    QStringList tabelas() {
        QStringList t;
        t << sql.coluna(
            "SELECT concat_ws('|', empresa, filial, hex(descricao), ifnull(hex(ip),'-')) "
            "FROM ips_filiais ORDER BY empresa, filial, descricao");
        t << sql.coluna("SELECT concat_ws('|', empresa, filial, ifnull(hex(cnpj),'-'), "
                        "ifnull(hex(nome),'-')) FROM export_produtos_notas_filiais ORDER BY 1");
        t << sql.coluna(
            "SELECT concat_ws('|', codigo, hex(fantasia), hex(nome), ativo, web, atualiza, "
            "ifnull(hex(PATH_FOTOS),'-')) FROM aluguel ORDER BY codigo");
        t << sql.coluna("SELECT hex(endereco_ip) FROM endereco_ip ORDER BY 1");
        for (const char* tabela :
             {"ips_filiais", "export_produtos_notas_filiais", "aluguel", "endereco_ip"})
            t << QLatin1String(tabela) + QLatin1Char('=') +
                     sql.valor(
                         QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(tabela)));
        return t;
    }

    QStringList ipsMudados() {
        return sql.coluna("SELECT concat(empresa,'#',filial,'=',ip) FROM ips_filiais "
                          "WHERE ip <> 'velho' ORDER BY empresa, filial");
    }
    QString fotos123() { return sql.valor("SELECT PATH_FOTOS FROM aluguel WHERE codigo = 123"); }

    /// Puts the rows that a cycle is allowed to change back to the sample, so
    /// that what remains must equal the snapshot.
    void desfazPermitidos() {
        sql.exec("UPDATE ips_filiais SET ip = 'velho'");
        sql.exec(
            "UPDATE aluguel SET PATH_FOTOS = 'http://10.0.0.1:8080/fotos/' WHERE codigo = 123");
    }

    PastaTemp pasta;
    SqlTeste sql;
    TClienteCurl http{2000, 4000};
    MotorTeste motor{pasta.caminho(), http};
    QStringList antes;
};

// The account field, typed into the dialog and stored in system.cfg: it
// reaches SQL only as the bound whole number of the PATH_FOTOS statements,
// after a strict conversion that refuses all of these texts. Without an
// account number no key of bases.cfg is the account's, so nothing is written.
TEST_F(MotorHostil, AccountIsRefusedBeforeItReachesTheDatabase) {
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    for (const Hostil& h : HOSTIS) {
        SCOPED_TRACE(h.nome);
        desfazPermitidos();
        campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
        grava_sistema(pasta.caminho(), h.valor, "200.1.2.3", 60, true);
        motor.ler_configuracoes();
        EXPECT_EQ(campos(motor).aluguel, lido(h));
        try {
            motor.arruma(campos(motor).ultimo, 0);
            ADD_FAILURE() << "the cycle accepted the account";
        } catch (const Erro& e) {
            EXPECT_EQ(e.mensagem(),
                      QStringLiteral("%1 is not a valid integer value").arg(citacao(lido(h))));
        }
        EXPECT_TRUE(ipsMudados().isEmpty());
        EXPECT_TRUE(
            pasta.le("salva.log").startsWith("Erro data2: 1 key(s) of bases.cfg not published"));
        EXPECT_EQ(pasta.le("salva.log").count("\r\n"), 1);
        EXPECT_EQ(campos(motor).ultimo.legenda(), "1.1.1.1");
        EXPECT_FALSE(campos(motor).Database1.estaAberta());
        EXPECT_EQ(tabelas(), antes);
    }
}

// The fixed-address field must hold a canonical dotted quad: none of these
// texts is ever written anywhere; each is a failed detection, logged.
TEST_F(MotorHostil, FixedAddressThatIsNoAddressIsNeverPublished) {
    grava_bases(pasta.caminho(), {"123#1#LOJA", "123#2#LOJA"});
    for (const Hostil& h : HOSTIS) {
        SCOPED_TRACE(h.nome);
        campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
        grava_sistema(pasta.caminho(), "000123", h.valor, 60, true);
        motor.ler_configuracoes();
        ASSERT_EQ(campos(motor).ip_fixo, lido(h));
        motor.arruma(campos(motor).ultimo, 0);
        const QByteArray log = pasta.le("salva.log");
        EXPECT_TRUE(log.startsWith("Erro ip: ")) << log.toStdString();
        EXPECT_TRUE(log.contains("(o IP fixo gravado em system.cfg)")) << log.toStdString();
        EXPECT_EQ(log.count("\r\n"), 1);
        EXPECT_LT(log.size(), 250);
        EXPECT_EQ(campos(motor).ultimo.legenda(), "1.1.1.1");
        EXPECT_FALSE(campos(motor).Database1.estaAberta());
        EXPECT_EQ(tabelas(), antes);
    }
}

// A key is compared whole with the server's concat: it changes the one row
// whose key it spells, or none, and is never parsed as SQL.
TEST_F(MotorHostil, BaseKeysChangeOnlyTheRowTheySpell) {
    struct Caso {
        const char* nome;
        QString chave;
        QStringList mudados;
    } casos[] = {
        {"quote trick", u("123#1#LOJA' OR '1'='1"), {}},
        {"backslash", u("123#1#LOJA\\"), {}},
        {"NUL", QString::fromUtf8("123#1#LO\0JA", 11), {}},
        {"hash in description", u("123#1#LOJA#2"), {}},
        {"description holding SQL", u("123#7#x'; DROP TABLE ips_filiais; --"), {"123#7=9.9.9.9"}},
        {"SQL as the whole key", u("'; DROP TABLE ips_filiais; --"), {}},
        {"very long", u("123#1#") + LONGO, {}},
        // bases.cfg is Windows-1252: a Greek description is stored as
        // "??????", so its own row cannot be named from the file, and the
        // key names the row whose description is literally that.
        {"Greek", u("123#8#Ελλάδα"), {}},
        {"Greek read as question marks", u("123#9#Ελλάδα"), {"123#9=9.9.9.9"}},
        {"CJK", u("123#1#中文"), {}},
        {"emoji", u("123#1#😀"), {}},
    };
    campos(motor).aluguel = "000123";
    campos(motor).ip_fixo = "9.9.9.9";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        desfazPermitidos();
        campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
        grava_bases(pasta.caminho(), {c.chave});
        motor.arruma(campos(motor).ultimo, 0);
        EXPECT_EQ(ipsMudados(), c.mudados);
        EXPECT_EQ(campos(motor).ultimo.legenda(), "9.9.9.9");
        desfazPermitidos();
        EXPECT_EQ(tabelas(), antes);
    }
}

// PATH_FOTOS is read from the central row and written back rewritten: any
// text there round-trips through the bound statements byte for byte.
TEST_F(MotorHostil, PhotoPathRoundTripsAnyText) {
    struct Caso {
        const char* nome;
        QString atual;
        QString novo;
    } casos[] = {
        {"quotes", u("http://h'o\"st:80/a'b\"c"), u("http://9.9.9.9:80/a'b\"c")},
        {"backslashes", u("http://host/a\\b\\'"), u("http://9.9.9.9/a\\b\\'")},
        {"NUL", QString::fromUtf8("http://host/a\0b", 15),
         QString::fromUtf8("http://9.9.9.9/a\0b", 18)},
        {"hash", u("http://host/#frag#x"), u("http://9.9.9.9/#frag#x")},
        // No host to be found: left as it is.
        {"SQL", u("'; DROP TABLE ips_filiais; --"), u("'; DROP TABLE ips_filiais; --")},
        // Nothing is cut: the rewritten value fills the column exactly.
        {"very long", u("http://host/") + QString(1085, QLatin1Char('p')),
         u("http://9.9.9.9/") + QString(1085, QLatin1Char('p'))},
        {"Greek, CJK and emoji", u("http://ελ.中文/😀/fotos"), u("http://9.9.9.9/😀/fotos")},
    };
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    campos(motor).aluguel = "000123";
    campos(motor).troca_http = "S";
    campos(motor).ip_fixo = "9.9.9.9";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
        sql.exec("UPDATE aluguel SET PATH_FOTOS = " + hexLiteral(c.atual) + " WHERE codigo = 123");
        motor.arruma(campos(motor).ultimo, 0);
        EXPECT_EQ(sql.valor("SELECT hex(PATH_FOTOS) FROM aluguel WHERE codigo = 123"),
                  QString::fromLatin1(c.novo.toUtf8().toHex().toUpper()));
        EXPECT_EQ(ipsMudados(), QStringList{"123#1=9.9.9.9"});
        desfazPermitidos();
        EXPECT_EQ(tabelas(), antes);
    }
}

// The echo URL comes from the central table and goes only to the HTTP
// client: a hostile one either still reaches the echo service or fails as a
// logged detection failure, which never writes.
TEST_F(MotorHostil, EchoUrlFromTheTableNeverReachesSql) {
    ServidorHttp eco;
    eco.responde(200, corpoEco("8.8.4.4"));
    struct Caso {
        const char* nome;
        QString url;
        bool publica;
    } casos[] = {
        {"quotes in the query", eco.url(u("/ip?q=%27'%22\"")), true},
        {"SQL in the query", eco.url(u("/ip?x=';DROP%20TABLE%20ips_filiais;--")), true},
        {"SQL as the URL", u("'; DROP TABLE ips_filiais; --"), false},
        {"hash", eco.url(u("/ip#1#LOJA")), true},
        {"longest the column holds",
         eco.url(u("/")) + QString(255 - eco.url(u("/")).size(), QLatin1Char('a')), true},
        {"NUL", QString::fromUtf8("http://127.0.0.1:1/\0x", 21), false},
        {"Greek, CJK and emoji host", u("http://ελ.中文.😀/ip"), false},
    };
    grava_bases(pasta.caminho(), {"123#1#LOJA"});
    grava_sistema(pasta.caminho(), "000123", "", 60, false);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        desfazPermitidos();
        sql.exec("DELETE FROM endereco_ip");
        sql.exec("INSERT INTO endereco_ip (endereco_ip) VALUES (" + hexLiteral(c.url) + ")");
        const QStringList comUrl = tabelas();
        QFile::remove(pasta.arquivo("salva.log"));

        MotorTeste lendo{pasta.caminho(), http};
        lendo.ler_configuracoes();
        campos(lendo).ultimo = TUltimoEndereco::endereco("1.1.1.1");
        lendo.conexao().abrir();
        lendo.leUrls(); // as the scheduler does before the first cycle
        lendo.arruma(lendo.ultimoIp(), 0);

        EXPECT_EQ(campos(lendo).url, c.url);
        EXPECT_EQ(ipsMudados(), c.publica ? QStringList{"123#1=8.8.4.4"} : QStringList{});
        EXPECT_EQ(campos(lendo).ultimo.legenda(), c.publica ? u("8.8.4.4") : u("1.1.1.1"));
        if (!c.publica) {
            EXPECT_TRUE(QString::fromLatin1(pasta.le("salva.log")).startsWith(u("Erro ip: ")));
        }
        desfazPermitidos();
        EXPECT_EQ(tabelas(), comUrl);
    }
}

} // namespace
