/*
 * Runs the rental-account queries against a test database: one account's name, its branches, and
 * the list of accounts. The fixture fills the tables and opens the connection before each test,
 * and the queries take that open connection as an argument. The last test closes it first and
 * expects each query to raise.
 */
#include "ContaAluguel.h"
#include "Ambiente.h"
#include "Conexao.h"
#include "Erro.h"

#include <algorithm>
#include <gtest/gtest.h>

// Shows a branch row in a failure message.
void PrintTo(const TFilialConta& f, std::ostream* os) {
    *os << QStringList{f.chave, f.empresa, f.filial, f.descricao, f.cnpj, f.nome}
               .join(QLatin1Char('|'))
               .toStdString();
}

namespace {
class ContaAluguel : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before abrir, because the connection is set up from this folder.
        gravaCnf(pasta);
        sql.limpa();
        sql.exec("INSERT INTO aluguel (codigo, fantasia, nome, ativo, web, atualiza) VALUES "
                 "(42, 'LOJA42', 'Quarenta e Dois Ltda', 'S', 'N', 'S'), "
                 "(123, 'CENTO', 'Cento Vinte e Tres SA', 'N', 'S', 'N'), "
                 "(7, NULL, 'Sem Fantasia', NULL, NULL, NULL)");
        // Account 123: two branches named alike, one without a partner row;
        // account 23 shares a description; 77 is another customer.
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao) VALUES "
                 "(123, 12, 'LOJA'), (123, 1, 'MATRIZ CENTRAL'), (123, 2, 'LOJA'), "
                 "(123, 3, 'SEM PAR'), (23, 1, 'LOJA'), (77, 1, 'OUTRA')");
        // Branch 2 has a partner row holding NULLs and is listed with empty texts; branch 3 has no
        // partner row and is left out.
        sql.exec("INSERT INTO export_produtos_notas_filiais (empresa, filial, cnpj, nome) VALUES "
                 "(123, 1, '11.111.111/0001-11', 'Matriz Cento'), "
                 "(123, 2, NULL, NULL), "
                 "(123, 12, '11.111.111/0012-33', 'Loja Doze'), "
                 "(23, 1, '23.232.323/0001-23', 'Vinte e Tres'), "
                 "(77, 1, '77.777.777/0001-77', 'Outra Empresa')");
        conexao.abrir();
    }
    // Declared before conexao, whose initializer uses its path: members are built in declaration
    // order.
    PastaTemp pasta;
    SqlTeste sql;
    TConexao conexao{pasta.caminho()};
};

TEST_F(ContaAluguel, GivesTheAccountsName) {
    // Account 55 has no row and gives an empty name, not an error.
    struct Caso {
        int codigo;
        const char* nome;
    } casos[] = {{42, "LOJA42 => Quarenta e Dois Ltda"},
                 {123, "CENTO => Cento Vinte e Tres SA"},
                 {55, ""},
                 {7, ""}}; // concat with a NULL fantasia is NULL
    for (const Caso& c : casos)
        EXPECT_EQ(nome_da_conta(conexao, c.codigo), QLatin1String(c.nome)) << c.codigo;
}

TEST_F(ContaAluguel, GivesTheAccountsBranchesByDescriptionAndBranch) {
    // Branches sharing a description are ordered by number, so 2 precedes 12; as text, 12 would
    // come first. Account 23's LOJA must not appear.
    const std::vector<TFilialConta> esperadas = {
        {"123#2#LOJA", "123", "2", "LOJA", "", ""},
        {"123#12#LOJA", "123", "12", "LOJA", "11.111.111/0012-33", "Loja Doze"},
        {"123#1#MATRIZ CENTRAL", "123", "1", "MATRIZ CENTRAL", "11.111.111/0001-11",
         "Matriz Cento"},
    };
    EXPECT_EQ(filiais_da_conta(conexao, 123), esperadas);
    // Account 42 exists but has no branches, which gives an empty list.
    EXPECT_TRUE(filiais_da_conta(conexao, 42).empty());
}

TEST_F(ContaAluguel, GivesEveryRentalAccount) {
    // Sorted here so that the test relies on no order from the query: 7, 42, 123.
    std::vector<TContaAluguel> contas = contas_de_aluguel(conexao);
    std::sort(contas.begin(), contas.end(),
              [](const TContaAluguel& a, const TContaAluguel& b) { return a.codigo < b.codigo; });
    ASSERT_EQ(contas.size(), 3u);
    EXPECT_EQ(contas[0].codigo, 7);
    // NULL columns compare equal to an empty QString, as would an empty text.
    EXPECT_EQ(contas[0].nome, QString());
    EXPECT_EQ(contas[0].ativo, QString());
    EXPECT_EQ(contas[2].codigo, 123);
    EXPECT_EQ(contas[2].nome, QStringLiteral("CENTO => Cento Vinte e Tres SA"));
    EXPECT_EQ((QStringList{contas[2].ativo, contas[2].web, contas[2].atualiza}),
              (QStringList{"N", "S", "N"}));
}

TEST_F(ContaAluguel, AClosedConnectionRaises) {
    conexao.fechar();
    // An empty result here would look like an account with no name or branches.
    EXPECT_THROW(nome_da_conta(conexao, 42), Erro);
    EXPECT_THROW(filiais_da_conta(conexao, 123), Erro);
    EXPECT_THROW(contas_de_aluguel(conexao), Erro);
}
} // namespace
