/*
 * Runs fixed queries on rental accounts and their branches and copies the rows into plain values.
 * Each function opens a TConsulta of its own, which goes away on return, and errors pass through
 * to the caller.
 */
#include "ContaAluguel.h"

#include "Consulta.h"

namespace {
// In MySQL, concat() gives NULL when one part is NULL, so such an account reads as empty text,
// just like an unknown code.
const QString SQL_NOME_CONTA =
    QStringLiteral("select concat(fantasia,' => ',nome) nome from aluguel where codigo = ?");
// The inner join repeats a branch that has several partner rows. Company 12, branch 3 and
// description Centro give the key 12#3#Centro.
const QString SQL_FILIAIS = QStringLiteral(
    "select concat(i.empresa,'#',i.filial,'#',i.descricao) chave, i.empresa, i.filial, "
    "i.descricao, e.cnpj, e.nome from ips_filiais i join export_produtos_notas_filiais e on "
    "e.empresa = i.empresa and e.filial = i.filial where i.empresa = ? "
    "order by i.descricao, i.filial");
const QString SQL_CONTAS = QStringLiteral(
    "select codigo,concat(fantasia,' => ',nome) nome,ativo,web,atualiza from aluguel");
} // namespace

QString nome_da_conta(TConexao& conexao, int codigo) {
    TConsulta q(conexao);
    q.abrir(SQL_NOME_CONTA, {qint64(codigo)});
    return q.campo(QStringLiteral("nome"));
}

std::vector<TFilialConta> filiais_da_conta(TConexao& conexao, int conta) {
    TConsulta q(conexao);
    q.abrir(SQL_FILIAIS, {qint64(conta)});
    std::vector<TFilialConta> filiais;
    filiais.reserve(static_cast<size_t>(q.linhas()));
    for (; !q.fim(); q.proximo())
        filiais.push_back({q.campo(QStringLiteral("chave")), q.campo(QStringLiteral("empresa")),
                           q.campo(QStringLiteral("filial")), q.campo(QStringLiteral("descricao")),
                           q.campo(QStringLiteral("cnpj")), q.campo(QStringLiteral("nome"))});
    return filiais;
}

// A codigo that campoInteiro() refuses raises, and then no list is returned at all.
std::vector<TContaAluguel> contas_de_aluguel(TConexao& conexao) {
    TConsulta q(conexao);
    q.abrir(SQL_CONTAS);
    std::vector<TContaAluguel> contas;
    contas.reserve(static_cast<size_t>(q.linhas()));
    for (; !q.fim(); q.proximo())
        contas.push_back({q.campoInteiro(QStringLiteral("codigo")), q.campo(QStringLiteral("nome")),
                          q.campo(QStringLiteral("ativo")), q.campo(QStringLiteral("web")),
                          q.campo(QStringLiteral("atualiza"))});
    return contas;
}
