#pragma once

#include <QString>
#include <vector>

class TConexao;

/// One branch of an account: a row of ips_filiais joined with its row of
/// export_produtos_notas_filiais. A NULL column reads as empty text.
struct TFilialConta {
    /// The base key: empresa#filial#descricao, as bases.cfg stores it.
    QString chave;
    QString empresa;
    QString filial;
    QString descricao;
    QString cnpj;
    QString nome;

    bool operator==(const TFilialConta&) const = default;
};

/// One rental account of the search list.
struct TContaAluguel {
    qint64 codigo = 0;
    /// fantasia => nome
    QString nome;
    QString ativo;
    QString web;
    QString atualiza;
};

// The statements of the settings dialog. Each runs on a statement of its own
// over `conexao`, which must be open, and returns plain values, so nothing
// stays open while a dialog shows them. Raise Erro when a statement fails.

/// "fantasia => nome" of account `codigo`; empty text when there is none.
QString nome_da_conta(TConexao& conexao, int codigo);

/// The branches of account `conta` that have a partner row, by description,
/// then branch.
std::vector<TFilialConta> filiais_da_conta(TConexao& conexao, int conta);

/// Every rental account, in the order the server returns them.
std::vector<TContaAluguel> contas_de_aluguel(TConexao& conexao);
