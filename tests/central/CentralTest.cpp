// NorvaleIPCentral against the test MariaDB: the site login it makes, seen
// through the mariadb client with the site's own file, and the programs
// working through it. Its pure parts (the command line, names, quoting, the
// password, the explained refusal) need nothing.
#include "Central.h"

#include "AcessoMotor.h"
#include "Ambiente.h"
#include "ArquivoConexao.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "ContaAluguel.h"
#include "DireitoSite.h"
#include "Erro.h"
#include "Motor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- pure parts

TEST(CentralPedido, ReadsTheCommandLineAndRefusesWhatItCannotTake) {
    // Each row is an argument list and the text its refusal must contain. The account must be a
    // plain decimal from 1 up that fits a signed 32-bit integer, so 2147483648 is one too many,
    // and " 12" is refused instead of being trimmed. Leading zeros are accepted. --defaults-file
    // counts only as the first argument: the first row passes with it there, a later one fails
    // with it at the end.
    struct Caso {
        QStringList argumentos;
        const char* erro; // part of the error; nullptr: accepted
    } casos[] = {
        {{"--defaults-file=/x/admin.cnf", "conta", "123"}, nullptr},
        {{"conta", "000123", "--host", "10.0.%", "--servidor", "central.example:3307"}, nullptr},
        {{"remove", "5", "--mostra"}, nullptr},
        {{"lista"}, nullptr},
        {{}, "No command"},
        {{"conta"}, "needs the account NUMBER"},
        {{"conta", "12a"}, "not a whole number"},
        {{"conta", "0"}, "not a whole number"},
        {{"conta", "-4"}, "not a whole number"},
        {{"conta", "2147483648"}, "not a whole number"},
        {{"conta", " 12"}, "not a whole number"},
        {{"conta", "1", "--host", "a'@'%"}, "host mask"},
        {{"conta", "1", "--host", "x` ; DROP"}, "host mask"},
        {{"conta", "1", "--host"}, "--host needs"},
        {{"conta", "1", "--servidor", "h:99999"}, "port"},
        {{"conta", "1", "--servidor", "h;x"}, "no host name"},
        {{"conta", "1", "--defaults-file=/x"}, "first argument"},
        {{"lista", "--host", "%"}, "Unexpected argument"},
        {{"apaga", "1"}, "Unknown command"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.argumentos.join(' ').toStdString());
        try {
            Central::lePedido(c.argumentos);
            // Reached only when lePedido accepted the arguments, so a row that expects an error
            // fails here.
            EXPECT_EQ(c.erro, nullptr);
        } catch (const Erro& e) {
            // A row meant to be accepted has no text to look for, so an error there ends the test
            // with the message that came.
            ASSERT_NE(c.erro, nullptr) << e.mensagem().toStdString();
            EXPECT_TRUE(e.mensagem().contains(QLatin1String(c.erro))) << e.mensagem().toStdString();
            EXPECT_TRUE(e.mensagem().contains("usage:")) << e.mensagem().toStdString();
        }
    }
    // The loop shows only that this line is accepted; here its values are checked: "000123" is
    // read as 123, and the server text is split at the colon into host and port.
    const Central::TPedido p = Central::lePedido(
        {"conta", "000123", "--host", "10.0.%", "--servidor", "central.example:3307"});
    EXPECT_EQ(p.conta, 123);
    EXPECT_EQ(p.mascara, QStringLiteral("10.0.%"));
    EXPECT_EQ(p.servidorHost, "central.example");
    EXPECT_EQ(p.servidorPorta, 3307u);
}

// Names and texts are quoted by refusing doubtful characters, not by escaping them. The two lists
// differ: a dot passes in a text, since a mask such as 10.0.% needs it, but not in a name, where
// it would separate schema from table.
TEST(CentralNomes, OnlyPlainNamesReachStatementText) {
    EXPECT_EQ(Central::citaNome("norvale"), "`norvale`");
    EXPECT_EQ(Central::citaTexto("10.0.%"), "'10.0.%'");
    for (const char* mau : {"", "a`b", "a b", "a.b", "a'b", "a\\b", "nome\nDROP"})
        EXPECT_THROW(Central::citaNome(QString::fromLatin1(mau)), Erro) << mau;
    for (const char* mau : {"", "a'b", "a\\b", "a b", "a\"b", "a@b", "a;b"})
        EXPECT_THROW(Central::citaTexto(QString::fromLatin1(mau)), Erro) << mau;
    // One character more than the server's limit of 64 for an identifier.
    EXPECT_THROW(Central::citaNome(QString(65, 'a')), Erro);

    // The schema name is the central name, "_site_" and the account, and the login has the same
    // name. The last check of this test follows from that: 60 letters, 6 for "_site_" and 10
    // digits make 76 characters, over 64.
    const Central::TNomesSite n = Central::nomesSite("norvale", 123);
    EXPECT_EQ(n.esquema, "norvale_site_123");
    EXPECT_EQ(n.login, n.esquema);
    // contaDoNome reverses nomesSite and must accept only names nomesSite could have made.
    // "norvale_site_012" is refused because account 12 gives "norvale_site_12"; otherwise two
    // names would lead to one account.
    EXPECT_EQ(Central::contaDoNome("norvale", "norvale_site_123"), 123);
    for (const char* outro : {"norvale", "norvale_site_", "norvale_site_012", "norvale_site_1x",
                              "outro_site_1", "norvale_vistas"})
        EXPECT_FALSE(Central::contaDoNome("norvale", QString::fromLatin1(outro))) << outro;
    // A site schema's name must fit the server's 64 characters.
    EXPECT_THROW(Central::nomesSite(QString(60, 'c'), 2147483647), Erro);
}

TEST(CentralNomes, PasswordsAreLongAndNeverRepeat) {
    // The set drops duplicates, so it reaches 50 entries only if all 50 passwords differ.
    QSet<QString> vistas;
    for (int i = 0; i < 50; ++i) {
        const QString s = Central::senhaNova();
        EXPECT_EQ(s.size(), 24);
        // Letters and digits alone need no escaping, neither inside an SQL text nor in an option
        // file, where a # would begin a comment.
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]+$").match(s).hasMatch()) << s.toStdString();
        vistas.insert(s);
    }
    EXPECT_EQ(vistas.size(), 50);
}

TEST(FaltaDireito, NamesTableColumnAndTheRenewal) {
    // A row holds the server's error number and text, the database of the connection, the
    // statement that was running, and the fragments expected in the English message and in the
    // Portuguese window text. The command to run is built from the account: with norvale_site_3 it
    // must end in "conta 3", while plain norvale gives no number and the word NUMBER stays.
    struct Caso {
        unsigned int codigo;
        const char* servidor;
        const char* banco;
        const char* comando;
        QStringList emIngles;
        QStringList emPortugues;
    } casos[] = {
        {1143,
         "UPDATE command denied to user 'norvale_site_123'@'127.0.0.1' for column `ip` in table "
         "`ips_filiais`",
         "norvale_site_123",
         "",
         {"lacks a right", "UPDATE", "table ips_filiais", "column ip",
          "NorvaleIPCentral conta 123"},
         {"Falta um direito", "tabela ips_filiais", "coluna ip", "NorvaleIPCentral conta 123"}},
        // The server names only the table: the statement names the column.
        {1142,
         "UPDATE command denied to user 'u'@'%' for table `norvale_site_3`.`ips_filiais`",
         "norvale_site_3",
         "UPDATE ips_filiais SET ip = ? WHERE empresa = ?",
         {"UPDATE on table ips_filiais, column ip", "NorvaleIPCentral conta 3"},
         {"tabela ips_filiais, coluna ip", "NorvaleIPCentral conta 3"}},
        {1142,
         "SELECT command denied to user 'u'@'%' for table `norvale_site_7`.`endereco_ip`",
         "norvale_site_7",
         "select endereco_ip from endereco_ip LIMIT 5",
         {"SELECT on table endereco_ip, any column", "NorvaleIPCentral conta 7"},
         {"tabela endereco_ip", "NorvaleIPCentral conta 7"}},
        {1369,
         "CHECK OPTION failed `norvale_site_9`.`aluguel`",
         "norvale_site_9",
         "",
         {"view aluguel", "CHECK OPTION", "NorvaleIPCentral conta 9"},
         {"visão aluguel", "NorvaleIPCentral conta 9"}},
        {1356,
         "View 'norvale_site_4.aluguel' references invalid table(s) or column(s) or function(s) "
         "or definer/invoker of view lack rights to use them",
         "norvale_site_4",
         "UPDATE aluguel SET PATH_FOTOS = ? WHERE codigo = ?",
         {"view aluguel, column PATH_FOTOS", "views' account lacks a right",
          "NorvaleIPCentral conta 4"},
         {"visão aluguel, coluna PATH_FOTOS", "NorvaleIPCentral conta 4"}},
        // A shared login: the account cannot be told.
        {1142,
         "UPDATE command denied to user 'x'@'%' for table `norvale`.`aluguel`",
         "norvale",
         "",
         {"table aluguel", "NorvaleIPCentral conta NUMBER"},
         {"NorvaleIPCentral conta NÚMERO"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.servidor);
        const auto f =
            explicaFaltaDeDireito(c.codigo, QString::fromUtf8(c.servidor),
                                  QString::fromUtf8(c.banco), QString::fromUtf8(c.comando));
        // An empty result must end the test here, because the checks below dereference it.
        ASSERT_TRUE(f);
        for (const QString& t : c.emIngles)
            EXPECT_TRUE(f->mensagem.contains(t)) << f->mensagem.toStdString();
        for (const QString& t : c.emPortugues)
            EXPECT_TRUE(f->naJanela.contains(t)) << f->naJanela.toStdString();
    }
    // Error 1045 is a failed login, not a missing right, so there is nothing to explain even
    // though the database name would give an account.
    EXPECT_FALSE(explicaFaltaDeDireito(1045, "Access denied", "norvale_site_1"));
}

// ------------------------------------------------------------ with a server

struct Resultado {
    // Stays -1 when the client did not finish, so a client that hung or did not start is not taken
    // for a statement that worked.
    int status = -1;
    QString saida;
    QString erros;
};

// Runs the mariadb client once, in a session of its own. The caller's arguments go first because
// the client accepts --defaults-file and --no-defaults only at the head. -N leaves out the column
// names and -B separates columns by tabs, so two rows read as "123\t1\n123\t2" once the last
// newline is trimmed.
Resultado rodaCliente(const QStringList& argumentos, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("mariadb"), argumentos + QStringList{"-N", "-B", "-e", sql});
    // False after 60 seconds and also when the client could not be started; both give the default
    // Resultado, with status -1 and empty texts.
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError()).trimmed()};
}

// --no-defaults keeps the machine's own option files from changing the login. The socket is that
// of the test server, and root is admitted there without a password, which is why SetUp asks for
// user id 0.
QStringList comoRoot() {
    return {"--no-defaults",
            "--socket=" + qEnvironmentVariable("NORVALEIP_TEST_DBDIR") + "/run/mysqld.sock",
            "-uroot"};
}

Resultado root(const QString& sql) {
    return rodaCliente(comoRoot(), sql);
}

// Calls the program's entry function inside the test process and returns its status and both
// outputs in the same form as rodaCliente. The arguments begin after the program name.
Resultado central(const QStringList& argumentos) {
    QString saida, erros;
    QTextStream s(&saida), e(&erros);
    const int status = Central::principal(argumentos, s, e);
    s.flush();
    e.flush();
    return {status, saida, erros};
}

// Sets the mode explicitly, whatever the umask gave the new file, because the programs under test
// refuse a password file that others may read. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void gravaModo(const QString& caminho, const QByteArray& texto, QFile::Permissions modo) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto);
    f.close();
    f.setPermissions(modo);
}

constexpr auto DONO = QFile::ReadOwner | QFile::WriteOwner;

// Account 123 is the site's; 999 is another customer's, which the site must
// neither see nor change.
class CentralBanco : public ::testing::Test {
protected:
    // The order matters: the server must answer before anything is cleaned, and leftovers must be
    // gone before the logins and rows are made. Tests compare the whole output of `lista` and
    // count accounts, so a login left by an interrupted run would fail them.
    void SetUp() override {
        if (getuid() != 0)
            GTEST_SKIP() << "the administrator is made as the server's root (socket login)";
        ASSERT_EQ(root("SELECT 1").status, 0) << root("SELECT 1").erros.toStdString();
        limpaSites();
        const QString porta = qEnvironmentVariable("NORVALEIP_TEST_DBPORT");
        // nip_admin may do everything and pass rights on. nip_fraco has all rights on the central
        // schema alone, without CREATE USER or GRANT OPTION, and serves the test of failures.
        ASSERT_EQ(root("CREATE OR REPLACE USER 'nip_admin'@'127.0.0.1' IDENTIFIED BY 'adm-pw';"
                       "GRANT ALL ON *.* TO 'nip_admin'@'127.0.0.1' WITH GRANT OPTION;"
                       "CREATE OR REPLACE USER 'nip_fraco'@'127.0.0.1' IDENTIFIED BY 'fr-pw';"
                       "GRANT ALL ON norvale.* TO 'nip_fraco'@'127.0.0.1'")
                      .status,
                  0);
        admin = pasta.arquivo("admin.cnf");
        gravaModo(admin,
                  "[client]\nhost=127.0.0.1\nport=" + porta.toUtf8() +
                      "\nuser=nip_admin\npassword=adm-pw\ndatabase=norvale\n",
                  DONO);
        sql.limpa();
        // Every branch starts with 'velho', so ips() gives "123#1=velho 123#2=velho 999#1=velho"
        // until something writes, and any other text shows which row was reached.
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                 "(123, 1, 'LOJA', 'velho'), (123, 2, 'DEP', 'velho'), (999, 1, 'LOJA', 'velho')");
        sql.exec("INSERT INTO export_produtos_notas_filiais (empresa, filial, cnpj, nome) VALUES "
                 "(123, 1, '11', 'Matriz'), (123, 2, '12', 'Deposito'), (999, 1, '99', 'Outra')");
        sql.exec("INSERT INTO aluguel (codigo, fantasia, nome, PATH_FOTOS) VALUES "
                 "(123, 'Loja', 'Loja Ltda', 'http://10.0.0.1:8080/fotos/'), "
                 "(999, 'Outra', 'Outra SA', 'http://10.9.9.9/x')");
        sql.exec("INSERT INTO endereco_ip (endereco_ip) VALUES ('http://127.0.0.1:1/ip')");
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp skipped the test, so the user id is checked
        // again before the server is touched.
        if (getuid() == 0)
            limpaSites();
    }

    // Works in two passes: the server first writes the DROP statements from its own catalogues,
    // for example DROP USER 'norvale_site_123'@'%'; and the second call runs that text. In LIKE a
    // bare underscore matches any character, hence the escaped ones.
    static void limpaSites() {
        const QString drops =
            root("SELECT CONCAT('DROP USER ', QUOTE(User), '@', QUOTE(Host), ';') FROM mysql.user "
                 "WHERE User LIKE 'norvale\\_site\\_%' OR User LIKE '%\\_vistas' "
                 "OR User IN ('nip_admin', 'nip_fraco');"
                 "SELECT CONCAT('DROP DATABASE `', SCHEMA_NAME, '`;') FROM "
                 "information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE 'norvale\\_site\\_%' "
                 "OR SCHEMA_NAME LIKE 'nip\\_falha%'")
                .saida;
        // With nothing left over there is no statement to run.
        if (!drops.isEmpty())
            root(drops);
    }

    /// Makes the site login of `numero`; its file in the site's folder.
    QByteArray fazSite(qint64 numero = 123) {
        // `conta` prints the finished option file on standard output, so that output is stored as
        // norvaleip.cnf and also returned for comparison. A second call for the same account
        // renews the password and overwrites the file. EXPECT is used because an ASSERT cannot
        // stand in a function that returns a value.
        const Resultado r = central({"--defaults-file=" + admin, "conta", QString::number(numero)});
        EXPECT_EQ(r.status, 0) << r.erros.toStdString();
        gravaModo(site.arquivo("norvaleip.cnf"), r.saida.toUtf8(), DONO);
        return r.saida.toUtf8();
    }
    // Names the file and does not copy it, so each client run uses the login from the latest
    // fazSite.
    QStringList comoSite() const { return {"--defaults-file=" + site.arquivo("norvaleip.cnf")}; }
    // Joins the rows of all accounts into one line, such as "123#1=velho 123#2=velho 999#1=velho".
    // Sorting by the joined text keeps the order fixed.
    QString ips() {
        return sql.coluna("SELECT concat(empresa,'#',filial,'=',ip) FROM ips_filiais ORDER BY 1")
            .join(' ');
    }

    // The administrator's files stay in `pasta`; `site` is the folder the programs run on. `sql`
    // sees the rows of every account, unlike the site login, so it can show that account 999 was
    // left alone.
    PastaTemp pasta;
    PastaTemp site;
    QString admin;
    SqlTeste sql;
};

TEST_F(CentralBanco, TheSiteFileIsCompleteAndTheLoginIsListedComplete) {
    const QString cnf = QString::fromUtf8(fazSite());
    // Whole lines are compared, so a longer value with the same beginning does not pass. No
    // --servidor was given: host and port are those of the administrator's own file.
    for (const QString& linha :
         {QStringLiteral("[client]"), QStringLiteral("host=127.0.0.1"),
          "port=" + qEnvironmentVariable("NORVALEIP_TEST_DBPORT"),
          QStringLiteral("user=norvale_site_123"), QStringLiteral("database=norvale_site_123")})
        EXPECT_TRUE(cnf.split('\n').contains(linha)) << cnf.toStdString();
    EXPECT_TRUE(QRegularExpression("\npassword=[A-Za-z0-9]{24}\n").match(cnf).hasMatch());
    const Resultado l = central({"--defaults-file=" + admin, "lista"});
    EXPECT_EQ(l.status, 0) << l.erros.toStdString();
    // The columns are account, login, host mask and state. The mask is % because no --host was
    // given.
    EXPECT_EQ(l.saida, "123\tnorvale_site_123\t%\tcomplete\n");
    // The views run as the locked account, not as the administrator.
    EXPECT_EQ(root("SELECT DISTINCT DEFINER FROM information_schema.VIEWS WHERE "
                   "TABLE_SCHEMA = 'norvale_site_123'")
                  .saida,
              "norvale_vistas@localhost");
    // A locked account cannot log in, yet views defined by it still run with its rights. MariaDB
    // keeps the flag in the JSON text of global_priv.
    EXPECT_EQ(root("SELECT JSON_VALUE(Priv, '$.account_locked') FROM mysql.global_priv "
                   "WHERE User = 'norvale_vistas'")
                  .saida,
              "1");
}

// What a stolen site file opens: the mariadb client with the site's own
// login, statement by statement.
TEST_F(CentralBanco, TheSiteLoginReachesItsOwnRowsAndNothingElse) {
    fazSite();
    // A row has either an expected output or an expected server error. The refused statements come
    // before the two permitted updates, so the comparison of the tables after the loop covers them
    // all together.
    struct Caso {
        // An update and its SELECT ROW_COUNT() share one row because the count belongs to the
        // session, and each row gets a new one. The last update has no WHERE and still counts 1,
        // since the view shows only account 123.
        const char* sql;
        const char* saida; // expected output; nullptr: the statement must be refused
        const char* erro;  // the refusal's server error
    } casos[] = {
        {"SELECT empresa, filial FROM ips_filiais ORDER BY filial", "123\t1\n123\t2", nullptr},
        {"SELECT count(*) FROM ips_filiais WHERE empresa = 999", "0", nullptr},
        {"SELECT codigo, fantasia FROM aluguel", "123\tLoja", nullptr},
        {"SELECT count(*) FROM export_produtos_notas_filiais WHERE empresa <> 123", "0", nullptr},
        {"SELECT endereco_ip FROM endereco_ip", "http://127.0.0.1:1/ip", nullptr},
        {"SHOW DATABASES", "information_schema\nnorvale_site_123", nullptr},
        // Another account's rows: invisible, so no update reaches them.
        {"UPDATE ips_filiais SET ip = '6.6.6.6' WHERE empresa = 999; SELECT ROW_COUNT()", "0",
         nullptr},
        {"UPDATE aluguel SET PATH_FOTOS = 'http://6.6.6.6/' WHERE codigo = 999; "
         "SELECT ROW_COUNT()",
         "0", nullptr},
        // The central schema is closed.
        {"SELECT count(*) FROM norvale.ips_filiais", nullptr, "ERROR 1142"},
        {"UPDATE norvale.ips_filiais SET ip = '6.6.6.6'", nullptr, "ERROR 1142"},
        {"SELECT count(*) FROM norvale.aluguel", nullptr, "ERROR 1142"},
        {"SELECT count(*) FROM mysql.user", nullptr, "ERROR 1142"},
        // No row made or removed, no key column changed: the views' own
        // account may not write those columns either, and the server says so
        // first (1356).
        {"INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES (123, 9, 'X', '1.1.1.1')",
         nullptr, "ERROR 1142"},
        {"INSERT INTO aluguel (codigo) VALUES (555)", nullptr, "ERROR 1142"},
        {"DELETE FROM ips_filiais", nullptr, "ERROR 1142"},
        {"DELETE FROM aluguel", nullptr, "ERROR 1142"},
        {"UPDATE ips_filiais SET empresa = 999", nullptr, "ERROR 1356"},
        {"UPDATE ips_filiais SET descricao = 'X'", nullptr, "ERROR 1356"},
        {"UPDATE aluguel SET codigo = 999", nullptr, "ERROR 1356"},
        {"UPDATE aluguel SET nome = 'X'", nullptr, "ERROR 1356"},
        {"UPDATE export_produtos_notas_filiais SET nome = 'X'", nullptr, "ERROR 1142"},
        {"UPDATE endereco_ip SET endereco_ip = 'http://6.6.6.6/'", nullptr, "ERROR 1142"},
        {"CREATE TABLE t (a INT)", nullptr, "ERROR 1142"},
        {"CREATE OR REPLACE VIEW ips_filiais AS SELECT 1", nullptr, "ERROR 1142"},
        {"DROP VIEW aluguel", nullptr, "ERROR 1142"},
        // Its own two columns it may write.
        {"UPDATE ips_filiais SET ip = '5.5.5.5' WHERE filial = 1; SELECT ROW_COUNT()", "1",
         nullptr},
        {"UPDATE aluguel SET PATH_FOTOS = 'http://5.5.5.5:8080/fotos/'; SELECT ROW_COUNT()", "1",
         nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        const Resultado r = rodaCliente(comoSite(), QString::fromUtf8(c.sql));
        if (c.saida) {
            EXPECT_EQ(r.status, 0) << r.erros.toStdString();
            EXPECT_EQ(r.saida, QString::fromUtf8(c.saida));
        } else {
            EXPECT_NE(r.status, 0);
            // The error number is checked as well as the status, so a refusal for another reason,
            // or a client that did not run, does not pass.
            EXPECT_TRUE(r.erros.contains(QLatin1String(c.erro))) << r.erros.toStdString();
        }
    }
    // Only the permitted update of branch 1 left a trace. Had any refused or filtered update got
    // through, one of these three values would differ.
    EXPECT_EQ(ips(), "123#1=5.5.5.5 123#2=velho 999#1=velho");
    EXPECT_EQ(sql.valor("SELECT PATH_FOTOS FROM aluguel WHERE codigo = 999"), "http://10.9.9.9/x");
    EXPECT_EQ(sql.valor("SELECT count(*) FROM aluguel"), "2");
}

// The programs, unchanged, through the site login and through a shared
// login with the least grants the README gives: a cycle with PATH_FOTOS, the
// start-up's echo list, and the dialog's three look-ups (the site login sees
// its account alone).
TEST_F(CentralBanco, TheProgramsWorkThroughASiteLoginAndTheLeastSharedLogin) {
    // The rights are given column by column, so a program that read or wrote any other column
    // would be refused by the server and fail the test. This list is therefore what the programs
    // need at the least.
    ASSERT_EQ(
        root("CREATE OR REPLACE USER 'nip_partilhado'@'127.0.0.1' IDENTIFIED BY 'pt-pw';"
             "GRANT SELECT (empresa, filial, descricao, ip), UPDATE (ip) ON norvale.ips_filiais "
             "TO 'nip_partilhado'@'127.0.0.1';"
             "GRANT SELECT (empresa, filial, cnpj, nome) ON norvale.export_produtos_notas_filiais "
             "TO 'nip_partilhado'@'127.0.0.1';"
             "GRANT SELECT (codigo, fantasia, nome, ativo, web, atualiza, PATH_FOTOS), "
             "UPDATE (PATH_FOTOS) ON norvale.aluguel TO 'nip_partilhado'@'127.0.0.1';"
             "GRANT SELECT (endereco_ip) ON norvale.endereco_ip TO 'nip_partilhado'@'127.0.0.1'")
            .status,
        0);
    // Here database is the central schema itself: this login works on the tables directly, while
    // the site login finds views of the same names in its own schema.
    const QByteArray partilhado =
        "[client]\nhost=127.0.0.1\nport=" + qEnvironmentVariable("NORVALEIP_TEST_DBPORT").toUtf8() +
        "\nuser=nip_partilhado\npassword=pt-pw\ndatabase=norvale\n";
    struct Caso {
        const char* nome;
        bool doSite;
    } casos[] = {{"site login", true}, {"least shared login", false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Both values are put back before each login; otherwise the second one would find the
        // address already published by the first and pass without writing.
        sql.exec("UPDATE ips_filiais SET ip = 'velho'");
        sql.exec(
            "UPDATE aluguel SET PATH_FOTOS = 'http://10.0.0.1:8080/fotos/' WHERE codigo = 123");
        if (c.doSite)
            fazSite();
        else
            gravaModo(site.arquivo("norvaleip.cnf"), partilhado, DONO);
        grava_bases(site.caminho(), {"123#1#LOJA", "123#2#DEP"});
        TClienteCurl http{2000, 4000};
        TMotor motor{site.caminho(), http};
        // The fields are set directly instead of being read from files. The account keeps its
        // leading zeros, as the programs may hold it, and must still match 123. The last address
        // differs from the fixed one, so there is something to publish.
        campos(motor).aluguel = "000123";
        campos(motor).troca_http = "S";
        campos(motor).ip_fixo = "200.1.2.3";
        campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
        const TDesfecho d = motor.arruma(campos(motor).ultimo, 0);
        EXPECT_EQ(d.tipo, TDesfecho::Adotado) << d.erro.toStdString();
        // Account 999 stays 'velho' with both logins. With the shared login the server would
        // permit that write, so there it is the program's own choice of rows that keeps it out.
        EXPECT_EQ(ips(), "123#1=200.1.2.3 123#2=200.1.2.3 999#1=velho");
        EXPECT_EQ(sql.valor("SELECT PATH_FOTOS FROM aluguel WHERE codigo = 123"),
                  "http://200.1.2.3:8080/fotos/");
        EXPECT_FALSE(site.existe("salva.log")) << site.le("salva.log").toStdString();

        // A second engine with fresh fields, so the url compared below can only come from what
        // leUrls read.
        TMotor leitor{site.caminho(), http};
        leitor.conexao().abrir();
        leitor.leUrls();
        EXPECT_EQ(campos(leitor).url, "http://127.0.0.1:1/ip");
        TConexao& conexao = leitor.conexao();
        const std::vector<TContaAluguel> contas = contas_de_aluguel(conexao);
        // The site's view holds its own account alone, while the shared login sees both. ASSERT,
        // because the first element is read next.
        ASSERT_EQ(contas.size(), c.doSite ? 1u : 2u);
        EXPECT_EQ(contas[0].codigo, 123);
        EXPECT_EQ(nome_da_conta(conexao, 123), "Loja => Loja Ltda");
        // An account the login cannot see gives an empty name, not an error.
        EXPECT_EQ(nome_da_conta(conexao, 999), c.doSite ? "" : "Outra => Outra SA");
        std::vector<QString> chaves;
        for (const TFilialConta& f : filiais_da_conta(conexao, 123))
            chaves.push_back(f.chave);
        // The order is part of the check: branch 2 comes before branch 1, the reverse of how SetUp
        // inserted them.
        EXPECT_EQ(chaves, (std::vector<QString>{"123#2#DEP", "123#1#LOJA"}));
        EXPECT_EQ(filiais_da_conta(conexao, 999).empty(), c.doSite);
    }
    // limpaSites does not match this name, so the test removes the login itself. CREATE OR REPLACE
    // at the top copes with a run that ended before this line.
    root("DROP USER 'nip_partilhado'@'127.0.0.1'");
}

// A right taken away is explained where a person looks, and `conta` again
// mends it with a new password: the old file stops working.
TEST_F(CentralBanco, ARemovedGrantIsExplainedAndARenewalMendsIt) {
    const QByteArray antigo = fazSite();
    ASSERT_EQ(root("REVOKE UPDATE (ip) ON norvale_site_123.ips_filiais FROM "
                   "'norvale_site_123'@'%'")
                  .status,
              0);
    // `lista` looks at the rights the login really has, not merely at whether it exists, and names
    // the one that is gone.
    const Resultado l = central({"--defaults-file=" + admin, "lista"});
    EXPECT_TRUE(l.saida.contains("incomplete: no UPDATE (ip) on ips_filiais"))
        << l.saida.toStdString();

    // Only branch 1 is listed, so branch 2 must still read 'velho' after the successful cycle at
    // the end.
    grava_bases(site.caminho(), {"123#1#LOJA"});
    TClienteCurl http{2000, 4000};
    TMotor motor{site.caminho(), http};
    campos(motor).aluguel = "000123";
    campos(motor).ip_fixo = "200.1.2.3";
    campos(motor).ultimo = TUltimoEndereco::endereco("1.1.1.1");
    // The failure may come back in the outcome or as an exception. The message is taken from
    // either; the window text exists only for an exception, which is why it is checked further
    // down only when not empty.
    QString mensagem, naJanela;
    try {
        const TDesfecho d = motor.arruma(campos(motor).ultimo, 0);
        mensagem = d.erro;
    } catch (const std::exception& e) {
        mensagem = mensagemDe(e);
        naJanela = textoNaJanela(e);
    }
    for (const char* t : {"site login lacks a right", "UPDATE", "table ips_filiais", "column ip",
                          "NorvaleIPCentral conta 123"})
        EXPECT_TRUE(mensagem.contains(QLatin1String(t))) << mensagem.toStdString();
    if (!naJanela.isEmpty()) {
        EXPECT_TRUE(naJanela.contains("Falta um direito ao login do site"))
            << naJanela.toStdString();
    }
    EXPECT_EQ(ips(), "123#1=velho 123#2=velho 999#1=velho");

    const QByteArray novo = fazSite();
    // The files differ as whole texts; host, port, user and database stay the same, so the
    // difference is the password.
    EXPECT_NE(novo, antigo);
    EXPECT_EQ(central({"--defaults-file=" + admin, "lista"}).saida,
              "123\tnorvale_site_123\t%\tcomplete\n");
    // The engine that failed before is used again: the renewal is enough for it to publish, with
    // no new object made.
    EXPECT_EQ(motor.arruma(campos(motor).ultimo, 0).tipo, TDesfecho::Adotado);
    EXPECT_EQ(ips(), "123#1=200.1.2.3 123#2=velho 999#1=velho");
    // The old file is saved under another name in the other folder, since fazSite has overwritten
    // the site's own. Error 1045 shows that its password no longer logs in.
    gravaModo(pasta.arquivo("antigo.cnf"), antigo, DONO);
    const Resultado r = rodaCliente({"--defaults-file=" + pasta.arquivo("antigo.cnf")}, "SELECT 1");
    EXPECT_TRUE(r.erros.contains("ERROR 1045")) << r.erros.toStdString();
}

// Account 77 has no rows in the central tables, and its login is made all the same.
TEST_F(CentralBanco, RenewalKeepsTheMaskAndRemoveLeavesTheCentralRows) {
    const Resultado feito =
        central({"--defaults-file=" + admin, "conta", "77", "--host", "127.0.0.1"});
    ASSERT_EQ(feito.status, 0) << feito.erros.toStdString();
    const Resultado outraMascara =
        central({"--defaults-file=" + admin, "conta", "77", "--host", "10.%"});
    EXPECT_EQ(outraMascara.status, 1);
    EXPECT_TRUE(outraMascara.erros.contains("exists with host mask 127.0.0.1"))
        << outraMascara.erros.toStdString();
    EXPECT_EQ(central({"--defaults-file=" + admin, "conta", "77"}).status, 0);
    EXPECT_EQ(central({"--defaults-file=" + admin, "lista"}).saida,
              "77\tnorvale_site_77\t127.0.0.1\tcomplete\n");

    // With --mostra the statements are only printed: the real removal below still finds the login
    // and succeeds.
    const Resultado mostra = central({"--defaults-file=" + admin, "remove", "77", "--mostra"});
    EXPECT_EQ(mostra.saida, "DROP USER 'norvale_site_77'@'127.0.0.1';\n"
                            "DROP DATABASE `norvale_site_77`;\n");
    EXPECT_EQ(central({"--defaults-file=" + admin, "remove", "77"}).status, 0);
    EXPECT_EQ(central({"--defaults-file=" + admin, "lista"}).saida, "");
    // The site's schema holds views, so dropping it leaves the three central rows of SetUp in
    // place.
    EXPECT_EQ(sql.valor("SELECT count(*) FROM ips_filiais"), "3");
    const Resultado denovo = central({"--defaults-file=" + admin, "remove", "77"});
    EXPECT_EQ(denovo.status, 1);
    EXPECT_TRUE(denovo.erros.contains("has no site login")) << denovo.erros.toStdString();
}

TEST_F(CentralBanco, MostraPrintsTheStatementsAndChangesNothing) {
    const Resultado r = central({"--defaults-file=" + admin, "conta", "123", "--mostra"});
    ASSERT_EQ(r.status, 0) << r.erros.toStdString();
    const QStringList linhas = r.saida.split('\n', Qt::SkipEmptyParts);
    // The views' account comes first because every view names it as its definer.
    EXPECT_EQ(linhas.value(0), "CREATE USER 'norvale_vistas'@'localhost' ACCOUNT LOCK;");
    EXPECT_TRUE(linhas.contains("CREATE DATABASE `norvale_site_123` CHARACTER SET utf8mb4;"));
    // The printed statement carries a placeholder, so the output can be shown without giving away
    // a password.
    EXPECT_TRUE(linhas.contains("CREATE USER 'norvale_site_123'@'%' IDENTIFIED BY '<password>';"));
    // The WHERE limits what the site sees, and the check option refuses a write that would move a
    // row out of that filter. MERGE keeps the view updatable. SELECT * passes all columns on, so
    // writing is limited by the grant checked next.
    EXPECT_TRUE(linhas.contains(
        "CREATE OR REPLACE ALGORITHM = MERGE DEFINER = 'norvale_vistas'@'localhost' SQL SECURITY "
        "DEFINER VIEW `norvale_site_123`.`ips_filiais` AS SELECT * FROM `norvale`.`ips_filiais` "
        "WHERE empresa = 123 WITH CASCADED CHECK OPTION;"))
        << r.saida.toStdString();
    EXPECT_TRUE(
        linhas.contains("GRANT SELECT, UPDATE (`ip`) ON `norvale_site_123`.`ips_filiais` TO "
                        "'norvale_site_123'@'%';"));
    // SetUp removed earlier logins and schemas, so any count above 0 would come from this run. The
    // pattern covers the views' account as well as the site logins.
    EXPECT_EQ(root("SELECT count(*) FROM mysql.user WHERE User LIKE 'norvale\\_%'").saida, "0");
    EXPECT_EQ(root("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE "
                   "'norvale\\_site%'")
                  .saida,
              "0");
}

// Bad input and a login that cannot do the work are named, and a conta that
// fails half-way leaves nothing of its own behind.
TEST_F(CentralBanco, FailuresNameWhatIsMissingAndLeaveNothingHalfMade) {
    const QString porta = qEnvironmentVariable("NORVALEIP_TEST_DBPORT");
    // A central schema whose ips_filiais has no account column: the view of
    // it fails after the schema and the views' account were made.
    ASSERT_EQ(root("CREATE DATABASE nip_falha; USE nip_falha;"
                   "CREATE TABLE ips_filiais (filial INT, descricao VARCHAR(60), ip VARCHAR(20));"
                   "CREATE TABLE export_produtos_notas_filiais (empresa INT, filial INT);"
                   "CREATE TABLE aluguel (codigo INT, PATH_FOTOS VARCHAR(100));"
                   "CREATE TABLE endereco_ip (endereco_ip VARCHAR(100));"
                   "CREATE DATABASE nip_falha_vazia")
                  .status,
              0);
    // Writes an option file for the given login and central schema and returns its path. It is
    // called while the table below is built, so all files exist before the first case runs.
    auto arquivo = [&](const char* nome, const char* usuario, const char* senha,
                       const char* banco) {
        const QString caminho = pasta.arquivo(QString::fromLatin1(nome));
        gravaModo(caminho,
                  "[client]\nhost=127.0.0.1\nport=" + porta.toUtf8() + "\nuser=" + usuario +
                      "\npassword=" + senha + "\ndatabase=" + banco + "\n",
                  DONO);
        return caminho;
    };
    // Status 2 stands for arguments that could not be read, 1 for work that failed. Every listed
    // text must appear, so the weak login must be told both missing rights at once and the empty
    // schema all four tables.
    struct Caso {
        QString arquivo;
        QStringList argumentos;
        int status;
        QStringList erro;
    } casos[] = {
        {admin, {"conta", "1x"}, 2, {"not a whole number"}},
        {arquivo("fraco.cnf", "nip_fraco", "fr-pw", "norvale"),
         {"conta", "5"},
         1,
         {"nip_fraco@127.0.0.1", "CREATE USER", "GRANT OPTION"}},
        {arquivo("vazia.cnf", "nip_admin", "adm-pw", "nip_falha_vazia"),
         {"conta", "5"},
         1,
         {"nip_falha_vazia", "ips_filiais", "export_produtos_notas_filiais", "aluguel",
          "endereco_ip"}},
        {arquivo("falha.cnf", "nip_admin", "adm-pw", "nip_falha"),
         {"conta", "5"},
         1,
         {"empresa", "ips_filiais"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.argumentos.join(' ').toStdString() + " with " + c.arquivo.toStdString());
        const Resultado r = central(QStringList{"--defaults-file=" + c.arquivo} + c.argumentos);
        EXPECT_EQ(r.status, c.status);
        // On success standard output is the site's option file, so a failed run must leave it
        // empty and report on the error stream alone.
        EXPECT_TRUE(r.saida.isEmpty()) << r.saida.toStdString();
        for (const QString& t : c.erro)
            EXPECT_TRUE(r.erros.contains(t)) << r.erros.toStdString();
    }
    // The names follow the central schema: account 5 under nip_falha would be nip_falha_site_5,
    // and the pattern also covers a views' account made under that prefix.
    EXPECT_EQ(root("SELECT count(*) FROM mysql.user WHERE User LIKE 'nip\\_falha%' OR "
                   "User LIKE 'norvale\\_%'")
                  .saida,
              "0");
    // Exactly the two schemas this test created remain; a site schema left behind would show up
    // between them as nip_falha_site_5.
    EXPECT_EQ(root("SELECT GROUP_CONCAT(SCHEMA_NAME ORDER BY 1) FROM information_schema.SCHEMATA "
                   "WHERE SCHEMA_NAME LIKE 'nip\\_falha%' OR SCHEMA_NAME LIKE 'norvale\\_%'")
                  .saida,
              "nip_falha,nip_falha_vazia");

    // The administrator's file holds a password: open to all, it is refused.
    QFile::setPermissions(admin, DONO | QFile::ReadOther);
    // The file has worked until now and only its mode changed. The message must give its path, so
    // that the person knows which file to close.
    const Resultado aberto = central({"--defaults-file=" + admin, "lista"});
    EXPECT_EQ(aberto.status, 1);
    EXPECT_TRUE(aberto.erros.contains(admin)) << aberto.erros.toStdString();
}

// The service, handed the site's file as a systemd credential, publishes
// through the site login with no norvaleip.cnf in its folder.
TEST_F(CentralBanco, TheServiceReadsItsFileFromTheCredential) {
    const QByteArray cnf = fazSite();
    // With the folder's file gone, the credential is the only place the service can get its login
    // from.
    QFile::remove(site.arquivo("norvaleip.cnf"));
    PastaTemp credenciais;
    gravaModo(credenciais.arquivo("norvaleip.cnf"), cnf, QFile::ReadOwner);
    const QString binario = site.arquivo("NorvaleIPService");
    // The service runs from a copy placed beside the configuration files this test writes into the
    // site folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(NORVALEIP_SERVICE_BIN), binario));
    grava_sistema(site.caminho(), QStringLiteral("123"), QString(), 1, false);
    grava_bases(site.caminho(), {QStringLiteral("123#1#LOJA")});
    site.grava("teste_ip.cfg", "203.0.113.9\r\n");

    struct Caso {
        const char* nome;
        QFile::Permissions modo;
        const char* ip;
    } casos[] = {
        {"a credential open to all is refused", QFile::ReadOwner | QFile::ReadOther, "velho"},
        {"the credential is used", QFile::ReadOwner, "203.0.113.9"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QFile::setPermissions(credenciais.arquivo("norvaleip.cnf"), c.modo);
        QProcess p;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        // A test run started under systemd would pass these two variables on. Without a manager,
        // executa reports that and returns without entering the event loop, so the process ends by
        // itself; the cycle has already run during start-up. Its exit status is therefore not
        // checked.
        ambiente.remove(QStringLiteral("NOTIFY_SOCKET"));
        ambiente.remove(QStringLiteral("JOURNAL_STREAM"));
        ambiente.insert(QStringLiteral("CREDENTIALS_DIRECTORY"), credenciais.caminho());
        p.setProcessEnvironment(ambiente);
        p.start(binario, {});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString erros = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(sql.valor("SELECT ip FROM ips_filiais WHERE empresa = 123 AND filial = 1"), c.ip)
            << erros.toStdString();
        // The refusal must also be found in the program's log, with the full path of the
        // credential file.
        if (QString::fromLatin1(c.ip) == "velho") {
            EXPECT_TRUE(QString::fromLatin1(site.le("salva.log"))
                            .contains(credenciais.arquivo("norvaleip.cnf")))
                << site.le("salva.log").toStdString();
        }
    }
    // The login must not have been copied from the credential into the folder.
    EXPECT_FALSE(site.existe("norvaleip.cnf"));
}

// The desktop program never takes a credential: only the service asks for it.
TEST(CentralCredencial, WithoutTheServiceTheFolderFileIsUsed) {
    // The credential folder does hold a norvaleip.cnf, so this fails if arquivoConexao followed
    // the variable. The program's own folder has no such file: the path is returned whether or not
    // it exists.
    PastaTemp pasta, credenciais;
    credenciais.grava("norvaleip.cnf", "[client]\n");
    qputenv("CREDENTIALS_DIRECTORY", credenciais.caminho().toUtf8());
    EXPECT_EQ(arquivoConexao(pasta.caminho()), pasta.arquivo("norvaleip.cnf"));
    // The variable belongs to the whole test process and is removed so that later tests do not
    // inherit it.
    qunsetenv("CREDENTIALS_DIRECTORY");
}

} // namespace
