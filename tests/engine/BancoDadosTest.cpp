/*
 * Runs TConexao and TConsulta against a live MySQL-protocol test server. The usual path is to
 * write norvaleip.cnf into a temporary folder, build a TConexao on that folder, open it, and run
 * statements through a TConsulta bound to it. The option file has to be in place, with its final
 * mode, before abrir. Failures arrive as Erro, which carries an English text and a Portuguese one,
 * and erroDe turns either into a string to check. The server is shared by the tests, so the
 * statement tests call limpa first and the lost-connection tests restart the server before they go
 * on.
 */
#include "Ambiente.h"
#include "Consulta.h"
#include "Erro.h"
#include "Parada.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>
#include <limits>
#include <mysql.h>
#include <optional>
#include <sys/stat.h>

namespace {

// Sets the mode with an explicit chmod, so the umask cannot change what the test asks for. The
// ASSERT returns from this helper alone: the calling test records the failure and carries on.
void gravaCnfModo(const PastaTemp& pasta, const QByteArray& texto, mode_t modo) {
    pasta.grava(QStringLiteral("norvaleip.cnf"), texto);
    ASSERT_EQ(::chmod(QFile::encodeName(pasta.arquivo(QStringLiteral("norvaleip.cnf"))), modo), 0);
}

/// Message of the Erro that `passo` raises (the window's wording with
/// `naJanela`); fails the test when it raises none.
template <typename F> QString erroDe(F passo, bool naJanela = false) {
    // Only Erro is caught; another exception type leaves the helper and fails the test by itself.
    try {
        passo();
    } catch (const Erro& e) {
        return naJanela ? e.naJanela() : e.mensagem();
    }
    // ADD_FAILURE rather than ASSERT, since a fatal assertion can be used only in a function
    // returning void. The test goes on with an empty text, so a later check for a piece of the
    // message fails too.
    ADD_FAILURE() << "no Erro was raised";
    return QString();
}

// ------------------------------------------------------------- connection

TEST(Conexao, OpensClosesAndReopens) {
    PastaTemp pasta;
    gravaCnf(pasta);
    TConexao db(pasta.caminho());
    EXPECT_FALSE(db.estaAberta());
    EXPECT_EQ(db.arquivoOpcoes(), pasta.arquivo("norvaleip.cnf"));

    db.abrir();
    ASSERT_TRUE(db.estaAberta());
    // Kept to compare by identity: a second abrir that reconnected would break users of the first
    // handle and lose the session's state.
    st_mysql* primeiro = db.handle();
    db.abrir();
    EXPECT_EQ(db.handle(), primeiro) << "opening an open connection must keep it";

    db.fechar();
    EXPECT_FALSE(db.estaAberta());
    EXPECT_EQ(db.handle(), nullptr);
    // Closing a closed connection must do nothing, so callers need not ask estaAberta first.
    db.fechar();

    db.abrir();
    TConsulta q(db);
    // Asked on the reopened connection: character set and autocommit belong to a server session,
    // so they have to be set up again at each opening, not just at the first.
    q.abrir("SELECT @@character_set_client AS cs, @@autocommit AS ac");
    EXPECT_EQ(q.campo("cs"), "utf8mb4");
    EXPECT_EQ(q.campoInteiro("ac"), 1);
}

// Bound texts are UTF-8, whatever character set the option file asks for.
TEST(Conexao, TheOptionFilesCharacterSetDoesNotApply) {
    PastaTemp pasta;
    gravaCnfModo(pasta, cnfTeste() + "default-character-set=latin1\n", 0600);
    TConexao db(pasta.caminho());
    db.abrir();
    TConsulta q(db);
    // The emoji has no code in latin1 and takes four bytes in UTF-8, so it would not survive if
    // the file's setting won.
    q.abrir("SELECT @@character_set_client AS cs, ? AS t", {QStringLiteral("Ação 😀")});
    EXPECT_EQ(q.campo("cs"), "utf8mb4");
    EXPECT_EQ(q.campo("t"), QStringLiteral("Ação 😀"));
}

// One option file with or without its database key, and the default database the session must then
// report.
struct CasoBancoPadrao {
    const char* nome;
    bool comDatabase;
    const char* esperado;
};

class ConexaoBancoPadrao : public ::testing::TestWithParam<CasoBancoPadrao> {};

// The option file alone decides the default database.
TEST_P(ConexaoBancoPadrao, TheFilesDatabaseKeyDecides) {
    QByteArray texto = cnfTeste();
    // The replacement must match the line in cnfTeste exactly. If it stopped matching, nothing
    // would be removed and the SemDatabase case would fail by reporting norvale.
    if (!GetParam().comDatabase)
        texto.replace("database=norvale\n", "");
    PastaTemp pasta;
    gravaCnfModo(pasta, texto, 0600);
    TConexao db(pasta.caminho());
    db.abrir();
    TConsulta q(db);
    q.abrir("SELECT DATABASE() AS banco");
    // With no default database the server answers NULL, which campo reads as empty text; hence the
    // empty string expected by SemDatabase.
    EXPECT_EQ(q.campo("banco"), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(Casos, ConexaoBancoPadrao,
                         ::testing::Values(CasoBancoPadrao{"ComDatabase", true, "norvale"},
                                           CasoBancoPadrao{"SemDatabase", false, ""}),
                         [](const auto& info) { return std::string(info.param.nome); });

// The result depends on the machine, because a local server may accept the client's default user.
// The test therefore asks the library first and then expects the same outcome from TConexao.
TEST(Conexao, WithoutAFileTheClientDefaultsApply) {
    PastaTemp pasta;
    TConexao db(pasta.caminho());

    // What the client library alone makes of an empty configuration.
    MYSQL* m = mysql_init(nullptr);
    const unsigned int limite = 10;
    // The option takes a pointer to an unsigned int holding seconds, so a variable is needed
    // rather than a literal.
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &limite);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const bool clienteAbre =
        mysql_real_connect(m, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0) != nullptr;
    // Copied before mysql_close, which frees the handle that owns the error text.
    const QString mensagemCliente = QString::fromUtf8(mysql_error(m));
    mysql_close(m);

    if (clienteAbre) {
        db.abrir();
        EXPECT_TRUE(db.estaAberta());
    } else {
        // The client's own text, behind what tells a person where to look.
        const QString mensagem = erroDe([&] { db.abrir(); }, true);
        EXPECT_TRUE(mensagem.startsWith(QStringLiteral("Sem conexão com o banco central")))
            << mensagem.toStdString();
        EXPECT_TRUE(mensagem.contains(QStringLiteral("Não existe ") +
                                      QDir(pasta.caminho()).filePath("norvaleip.cnf")))
            << mensagem.toStdString();
        EXPECT_TRUE(mensagem.endsWith(QStringLiteral("(") + mensagemCliente + QStringLiteral(")")))
            << mensagem.toStdString();
        EXPECT_FALSE(db.estaAberta());
    }
}

// A file mode and whether abrir must accept it.
struct CasoModo {
    const char* nome;
    mode_t modo;
    bool aceito;
};

class ConexaoModoArquivo : public ::testing::TestWithParam<CasoModo> {};

// The permissions of others decide. Group access is fine even for writing (0660), while one bit
// for others is enough to refuse: read in 0644, write alone in 0602.
TEST_P(ConexaoModoArquivo, OnlyOwnerAndGroupMayReadTheFile) {
    PastaTemp pasta;
    gravaCnfModo(pasta, cnfTeste(), GetParam().modo);
    TConexao db(pasta.caminho());
    if (GetParam().aceito) {
        db.abrir();
        EXPECT_TRUE(db.estaAberta());
        return;
    }
    const QString mensagem = erroDe([&] { db.abrir(); }, true);
    EXPECT_TRUE(mensagem.contains(pasta.arquivo("norvaleip.cnf"))) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.contains("chmod 640")) << mensagem.toStdString();
    EXPECT_FALSE(db.estaAberta());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ConexaoModoArquivo,
    ::testing::Values(CasoModo{"Modo600", 0600, true}, CasoModo{"Modo640", 0640, true},
                      CasoModo{"Modo660", 0660, true}, CasoModo{"Modo644", 0644, false},
                      CasoModo{"Modo602", 0602, false}, CasoModo{"Modo666", 0666, false}),
    [](const auto& info) { return std::string(info.param.nome); });

// One way for the server to refuse a connection: prepara writes the option file that provokes it,
// and every piece in trechos has to appear in the window's message.
struct CasoRecusa {
    const char* nome;
    void (*prepara)(const PastaTemp&);
    /// Pieces the message must hold: where, why, where the settings are.
    std::vector<QString> trechos;
};

class ConexaoRecusada : public ::testing::TestWithParam<CasoRecusa> {};

TEST_P(ConexaoRecusada, GivesTheClientsMessageWithoutThePassword) {
    PastaTemp pasta;
    GetParam().prepara(pasta);
    TConexao db(pasta.caminho());
    const QString mensagem = erroDe([&] { db.abrir(); }, true);
    for (const QString& trecho : GetParam().trechos)
        EXPECT_TRUE(mensagem.contains(trecho)) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.contains(db.arquivoOpcoes() + QStringLiteral(", grupo [client]")))
        << mensagem.toStdString();
    // The first text is the real test password and the second the wrong one that SenhaErrada puts
    // in its place. Both are looked for in each case, so a message quoting either one fails.
    EXPECT_FALSE(mensagem.contains("norvaleip-test")) << mensagem.toStdString();
    EXPECT_FALSE(mensagem.contains("senha-errada-42")) << mensagem.toStdString();
    EXPECT_FALSE(db.estaAberta());
}

// The generator runs when the tests are registered, not when they execute, so
// NORVALEIP_TEST_DBPORT has to be in the environment before the program starts.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConexaoRecusada,
    ::testing::Values(CasoRecusa{"PortaFechada",
                                 gravaCnfPortaFechada,
                                 {QStringLiteral("em 127.0.0.1, porta 1: a conexão foi recusada"),
                                  QStringLiteral("Can't connect")}},
                      CasoRecusa{"SenhaErrada",
                                 [](const PastaTemp& p) {
                                     // A lambda without captures converts to the plain function
                                     // pointer that prepara is; one that captured a variable would
                                     // not compile here.
                                     gravaCnfModo(p,
                                                  cnfTeste().replace("password=norvaleip-test",
                                                                     "password=senha-errada-42"),
                                                  0600);
                                 },
                                 {QStringLiteral(": o servidor central recusou o usuário ou a "
                                                 "senha (confira user e password em "
                                                 "norvaleip.cnf, grupo [client])."),
                                  QStringLiteral("Access denied"),
                                  QStringLiteral("em 127.0.0.1, porta ") +
                                      qEnvironmentVariable("NORVALEIP_TEST_DBPORT")}},
                      // The test user may see only its own database: the server
                      // answers 1044 rather than 1049 for any other.
                      CasoRecusa{"BancoSemAcesso",
                                 [](const PastaTemp& p) {
                                     gravaCnfModo(p,
                                                  cnfTeste().replace("database=norvale",
                                                                     "database=nao_existe_42"),
                                                  0600);
                                 },
                                 {QStringLiteral(": o usuário de norvaleip.cnf não tem acesso "
                                                 "a esse banco de dados no servidor central; "
                                                 "peça ao administrador do banco que o libere."),
                                  QStringLiteral("to database 'nao_existe_42'")}}),
    [](const auto& info) { return std::string(info.param.nome); });

// A listed server that refuses reads as a refusal, with or without a stop
// to watch: the client library's own wait would report the connect's
// EINPROGRESS (115) instead.
TEST(ConexaoRecusada, ARefusedListedServerReadsAsARefusal) {
    PastaTemp pasta;
    gravaCnfModo(pasta, cnfTeste() + "[norvaleip]\nservidores = 127.0.0.1:1\n", 0600);
    TParada parada;
    // The null entry is the run without a stop to watch. The TParada is declared outside the loop,
    // so it outlives each connection that is given its address.
    const TParada* const paradas[] = {nullptr, &parada};
    for (const TParada* p : paradas) {
        TConexao db(pasta.caminho());
        db.defineParada(p);
        const QString mensagem = erroDe([&] { db.abrir(); }, true);
        // The %1 becomes the platform's number for a refused connection, 111 on Linux, so the text
        // is not tied to one system's numbering.
        EXPECT_TRUE(
            mensagem.contains(QStringLiteral("127.0.0.1:1: o servidor central não pôde ser "
                                             "alcançado (recusou a conexão, não há rota ou não "
                                             "respondeu) (Can't connect to server on '127.0.0.1' "
                                             "(%1))")
                                  .arg(ECONNREFUSED)))
            << mensagem.toStdString();
        EXPECT_FALSE(db.estaAberta());
    }
}

// The journal's message keeps the client's words first and adds where it
// tried and why in English, beside the Portuguese diagnosis of the window.
TEST(ConexaoRecusada, TheJournalsMessageCarriesTheDiagnosisInEnglish) {
    PastaTemp pasta;
    gravaCnfPortaFechada(pasta);
    TConexao db(pasta.caminho());
    // Without the second argument erroDe returns mensagem(), the English text, not the window's.
    const QString mensagem = erroDe([&] { db.abrir(); });
    EXPECT_TRUE(mensagem.startsWith(QStringLiteral("Can't connect"))) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.contains(QStringLiteral("(at 127.0.0.1 port 1: the connection was refused "
                                                 "(no server listens on that port, or a firewall "
                                                 "rejects it); settings in %1, group [client])")
                                      .arg(db.arquivoOpcoes())))
        << mensagem.toStdString();
}

// ------------------------------------------------------------- statements

class Consulta : public ::testing::Test {
protected:
    // The file is written before abrir, which needs it; db itself was built earlier, from the
    // folder's path alone. The tests insert fixed keys such as codigo 1, so rows left by an
    // earlier test would collide with theirs.
    void SetUp() override {
        gravaCnf(pasta);
        sql.limpa();
        db.abrir();
    }

    // Declaration order matters: db is initialised from pasta.caminho(), so pasta must come first,
    // and destruction in reverse order ends the connection before the folder object goes.
    PastaTemp pasta;
    SqlTeste sql;
    TConexao db{pasta.caminho()};
};

struct CasoTexto {
    const char* nome;
    QString texto;
};

// Builds a URL of 1083 characters: the 29-character start grows by 28 a turn until it reaches
// 1050, which takes 37 turns and gives 1065, and the ending adds 18. The quotes and percent signs
// also check that nothing is escaped or decoded on the way.
QString urlLonga() {
    QString url = QStringLiteral("https://fotos.example/filial/");
    while (url.size() < 1050)
        url += QStringLiteral("caminho%20com%20espa%C3%A7o/");
    return url + QStringLiteral("foto.jpg?x=1&y='2'");
}

// Texts that would break a statement built by joining strings: quotes, backslashes, comment marks.
// The Nul entry passes its length, 5 + 1 + 6 = 12 bytes, because without it the text would end at
// the NUL.
const CasoTexto casosTexto[] = {
    {"Aspas", QStringLiteral("O'Brien \"Loja\" `1`")},
    {"Barras", QStringLiteral("C:\\fotos\\n\\0\\'")},
    {"Nul", QString::fromUtf8("antes\0depois", 12)},
    {"Cerquilha", QStringLiteral("loja #1 -- ? /* x */")},
    {"Acentos", QStringLiteral("Açaí São João Ñandú ção")},
    {"Emoji", QString::fromUtf8("Filial \xF0\x9F\x98\x80 centro")},
    {"Vazio", QString()},
};

// Values travel as bound parameters: whatever the text, it is stored and
// read back byte for byte.
TEST_F(Consulta, TextsRoundTripExactly) {
    // Each text gets its own row and the rows stay for the whole loop. A new entry must therefore
    // differ from the others under the column's collation, or the search by name would find two
    // rows.
    qint64 codigo = 1;
    for (const CasoTexto& c : casosTexto) {
        SCOPED_TRACE(c.nome);
        TConsulta q(db);
        EXPECT_EQ(q.executar("INSERT INTO aluguel (codigo, nome) VALUES (?, ?)", {codigo, c.texto}),
                  1);
        // HEX returns the stored bytes as plain ASCII, so the check does not depend on the reading
        // connection's character set. For example, ção is stored as C3A7C3A36F.
        EXPECT_EQ(
            sql.valor(
                QStringLiteral("SELECT HEX(nome) FROM aluguel WHERE codigo = %1").arg(codigo)),
            QString::fromLatin1(c.texto.toUtf8().toHex().toUpper()));

        q.abrir("SELECT nome FROM aluguel WHERE codigo = ?", {codigo});
        ASSERT_EQ(q.linhas(), 1);
        EXPECT_EQ(q.campo("nome"), c.texto);

        // The same text as a search key finds the row.
        q.abrir("SELECT codigo FROM aluguel WHERE nome = ?", {c.texto});
        // For the Vazio case this also shows that a null QString is bound as empty text: bound as
        // SQL NULL it would match no row, since a comparison with NULL is never true.
        ASSERT_EQ(q.linhas(), 1);
        EXPECT_EQ(q.campoInteiro("codigo"), codigo);
        ++codigo;
    }
}

TEST_F(Consulta, ALongUrlRoundTrips) {
    const QString url = urlLonga();
    ASSERT_GT(url.size(), 1000);
    TConsulta q(db);
    q.executar("INSERT INTO aluguel (codigo, PATH_FOTOS) VALUES (?, ?)", {qint64(7), url});
    EXPECT_EQ(sql.valor("SELECT PATH_FOTOS FROM aluguel WHERE codigo = 7"), url);

    // Values of very different lengths in one column, each read back whole.
    q.executar("INSERT INTO aluguel (codigo, PATH_FOTOS) VALUES (?, ?)", {qint64(6), QString("x")});
    // The order puts the one-character value before the long one, so a buffer sized for the first
    // row would cut the second.
    q.abrir("SELECT PATH_FOTOS AS p FROM aluguel WHERE codigo IN (?, ?) ORDER BY codigo",
            {qint64(6), qint64(7)});
    ASSERT_EQ(q.linhas(), 2);
    EXPECT_EQ(q.campo("p"), "x");
    q.proximo();
    EXPECT_EQ(q.campo("p"), url);
}

TEST_F(Consulta, IntegersRoundTrip) {
    TConsulta q(db);
    // The values include -(2^53 + 1), which a double cannot hold, so a detour through floating
    // point would show, and both ends of the 64-bit range.
    for (qint64 n : {qint64(0), qint64(-1), qint64(2147483647), qint64(-9007199254740993),
                     std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        // The text column shows the number as the server received it, while n checks the way back
        // as an integer.
        q.abrir("SELECT ? AS n, CAST(? AS CHAR) AS t", {n, n});
        EXPECT_EQ(q.campoInteiro("n"), n);
        EXPECT_EQ(q.campo("t"), QString::number(n));
    }
}

TEST_F(Consulta, NullColumnsAndPosition) {
    sql.exec("INSERT INTO aluguel (codigo, fantasia, ativo) VALUES (3, 'C', 'S'), (1, NULL, 'S'), "
             "(2, 'B', 'N')");
    TConsulta q(db);
    // A query that was never opened already counts as being at its end, so a loop on fim() does
    // not run.
    EXPECT_FALSE(q.aberta());
    EXPECT_TRUE(q.fim());

    q.abrir("SELECT codigo, fantasia FROM aluguel ORDER BY codigo");
    EXPECT_TRUE(q.aberta());
    EXPECT_EQ(q.linhas(), 3);
    EXPECT_FALSE(q.fim());
    EXPECT_EQ(q.campoInteiro("CODIGO"), 1) << "column names ignore case";
    EXPECT_EQ(q.campo("Fantasia"), "") << "NULL reads as empty text";
    // NULL reads as empty text, and empty text is no integer: it raises instead of passing for 0.
    EXPECT_THROW(q.campoInteiro("fantasia"), Erro);

    QStringList vistos;
    for (; !q.fim(); q.proximo())
        vistos << q.campo("codigo") + q.campo("fantasia");
    // The first entry is a bare 1 because that row's fantasia is NULL. The rows were inserted as
    // 3, 1, 2, so the order comes from the statement.
    EXPECT_EQ(vistos, QStringList({"1", "2B", "3C"}));
    EXPECT_EQ(q.campo("codigo"), "") << "past the last row";
    q.proximo();
    EXPECT_TRUE(q.fim());

    // The query stands past its last row here: a known column gives empty text there, but an
    // unknown name still raises, so a misspelt column does not pass for missing data.
    const QString mensagem = erroDe([&] { q.campo("coluna_que_nao_ha"); });
    EXPECT_TRUE(mensagem.contains("coluna_que_nao_ha")) << mensagem.toStdString();

    q.abrir("SELECT codigo, nome FROM aluguel WHERE codigo = ?", {qint64(99)});
    EXPECT_TRUE(q.aberta());
    EXPECT_EQ(q.linhas(), 0);
    EXPECT_TRUE(q.fim());
    EXPECT_EQ(q.campo("nome"), "");
    // A result without rows still knows its columns, so nome reads as empty while a name outside
    // the SELECT raises.
    EXPECT_THROW(q.campo("outra"), Erro);

    q.fechar();
    EXPECT_FALSE(q.aberta());
    EXPECT_EQ(q.linhas(), 0);
    // After fechar there are no columns left, so even a name that was valid before raises, unlike
    // a read past the last row.
    EXPECT_THROW(q.campo("codigo"), Erro);
}

TEST_F(Consulta, ExecuteCountsTheChangedRows) {
    sql.exec("INSERT INTO aluguel (codigo, atualiza) VALUES (1, 'N'), (2, 'N'), (3, 'S')");
    TConsulta q(db);
    // Rows 1 and 2 match and change, while row 3 already holds S and is not counted.
    EXPECT_EQ(q.executar("UPDATE aluguel SET atualiza = ? WHERE atualiza = ?",
                         {QString("S"), QString("N")}),
              2);
    // Matching no row is a normal result of 0, not an error.
    EXPECT_EQ(q.executar("DELETE FROM aluguel WHERE codigo = ?", {qint64(42)}), 0);
    EXPECT_EQ(sql.coluna("SELECT atualiza FROM aluguel ORDER BY codigo"),
              QStringList({"S", "S", "S"}));
}

TEST_F(Consulta, ANumberThatIsNoIntegerIsAnError) {
    TConsulta q(db);
    // A lenient conversion such as atoi would turn the first three into 12, 12 and 0; here they
    // raise with the column's name.
    q.abrir("SELECT ' 12' AS a, '12x' AS b, '' AS c, '-7' AS d");
    for (const char* coluna : {"a", "b", "c"}) {
        const QString mensagem = erroDe([&] { q.campoInteiro(coluna); });
        EXPECT_TRUE(mensagem.contains(coluna)) << mensagem.toStdString();
    }
    EXPECT_EQ(q.campoInteiro("d"), -7);
}

// A statement that must fail, the number of values to bind to it, each of them 1, and a piece of
// the expected message.
struct CasoErroComando {
    const char* nome;
    const char* sql;
    int valores;
    const char* trecho;
};

// Takes the fixture from Consulta and adds only the parameter interface; TestWithParam would bring
// in a second ::testing::Test base.
class ConsultaErroComando : public Consulta,
                            public ::testing::WithParamInterface<CasoErroComando> {};

// Statement errors carry the server's text and leave the connection usable.
TEST_P(ConsultaErroComando, CarriesTheServersMessage) {
    // This row makes the ChaveDuplicada insert fail, since the value bound there is also 1.
    sql.exec("INSERT INTO aluguel (codigo) VALUES (1)");
    bool perdeu = false;
    db.aoPerderConexao = [&](const QString&) { perdeu = true; };
    const CasoErroComando& c = GetParam();
    Valores valores;
    for (int i = 0; i < c.valores; ++i)
        valores.push_back(qint64(1));

    TConsulta q(db);
    const QString naConsulta = erroDe([&] { q.abrir(c.sql, valores); });
    EXPECT_TRUE(naConsulta.contains(c.trecho)) << naConsulta.toStdString();
    EXPECT_FALSE(q.aberta());
    const QString noComando = erroDe([&] { q.executar(c.sql, valores); });
    EXPECT_TRUE(noComando.contains(c.trecho)) << noComando.toStdString();

    EXPECT_FALSE(perdeu);
    EXPECT_TRUE(db.estaAberta());
    // The count is still 1, which shows both that the connection works and that the failed
    // statements left no row behind.
    q.abrir("SELECT COUNT(*) AS n FROM aluguel");
    EXPECT_EQ(q.campoInteiro("n"), 1);
}

// ValoresDeMenos is the one case that binds fewer values than the statement has placeholders, none
// for one; the others bind exactly as many.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConsultaErroComando,
    ::testing::Values(CasoErroComando{"TabelaInexistente",
                                      "SELECT x FROM tabela_inexistente WHERE a = ?", 1,
                                      "tabela_inexistente"},
                      CasoErroComando{"Sintaxe", "SELEC codigo FROM aluguel", 0, "syntax"},
                      CasoErroComando{"ChaveDuplicada", "INSERT INTO aluguel (codigo) VALUES (?)",
                                      1, "Duplicate entry"},
                      CasoErroComando{"ValoresDeMenos",
                                      "SELECT codigo FROM aluguel WHERE codigo = ?", 0,
                                      "placeholders"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ConsultaSemConexao, AClosedConnectionIsAnError) {
    PastaTemp pasta;
    gravaCnf(pasta);
    TConexao db(pasta.caminho());
    TConsulta q(db);
    EXPECT_TRUE(erroDe([&] { q.abrir("SELECT 1 AS n"); }).contains("not open"));
    EXPECT_TRUE(erroDe([&] { q.executar("DELETE FROM aluguel"); }).contains("not open"));
    // With no connection open falha must raise the same error as the queries.
    EXPECT_TRUE(erroDe([&] { db.falha(); }).contains("not open"));
}

// ---------------------------------------------------------- lost connection

struct CasoQueda {
    const char* nome;
    const char* comando;
    bool comExecutar;
};

/// Stops the test server inside a test; the guard starts it again.
class ConexaoQuedaServidor : public ::testing::TestWithParam<CasoQueda> {
protected:
    void SetUp() override { gravaCnf(pasta); }
    // The guard is created here, not with the fixture, because the server has to stop after the
    // connection is open. Held by the fixture, it is still destroyed when an ASSERT ends the test
    // early.
    void derruba(const char* comando) { queda.emplace(comando); }

    PastaTemp pasta;
    std::optional<ServidorParado> queda;
};

TEST_P(ConexaoQuedaServidor, TheNextOperationFailsAndClosesTheConnection) {
    const CasoQueda& c = GetParam();
    TConexao db(pasta.caminho());
    QStringList avisos;
    db.aoPerderConexao = [&](const QString& m) {
        // Collected in a list rather than a flag, so that a second report of the same loss would
        // show.
        avisos << m;
        EXPECT_TRUE(db.estaAberta()) << "reported before the handle is closed";
    };
    db.abrir();
    TConsulta q(db);
    q.abrir("SELECT 1 AS n");
    ASSERT_EQ(q.campoInteiro("n"), 1);

    derruba(c.comando);
    // Only client errors 2006 and 2013 reach aoPerderConexao.
    const QString mensagem = erroDe([&] {
        // Both ways into the server are covered: a statement that changes rows and one that
        // returns them.
        if (c.comExecutar)
            q.executar("DELETE FROM aluguel WHERE codigo = ?", {qint64(1)});
        else
            q.abrir("SELECT ? AS n", {qint64(2)});
    });
    EXPECT_FALSE(mensagem.isEmpty());
    ASSERT_EQ(avisos.size(), 1) << mensagem.toStdString();
    // The owner is told the same text that the caller catches.
    EXPECT_EQ(avisos.first(), mensagem);
    EXPECT_FALSE(db.estaAberta());
    // The earlier result was still open when the server went down; the failure must close it too,
    // so old rows are not taken for an answer.
    EXPECT_FALSE(q.aberta());

    // Nothing reconnects behind the owner's back: with the server still down
    // opening fails with the client's message.
    const QString semServidor = erroDe([&] { db.abrir(); }, true);
    EXPECT_TRUE(semServidor.contains("127.0.0.1")) << semServidor.toStdString();

    queda->retoma();
    // The owner reopens explicitly, and the same q works again: it follows db, not the handle that
    // was lost.
    db.abrir();
    q.abrir("SELECT ? AS n", {qint64(3)});
    EXPECT_EQ(q.campoInteiro("n"), 3);
    // Still one notice: the failed abrir while the server was down had no open connection to lose,
    // so it raised without reporting a loss.
    EXPECT_EQ(avisos.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Casos, ConexaoQuedaServidor,
                         ::testing::Values(CasoQueda{"ParadaAntesDeConsulta", "stop", false},
                                           CasoQueda{"MorteAntesDeComando", "kill", true}),
                         [](const auto& info) { return std::string(info.param.nome); });

} // namespace
