#pragma once

#include "Conexao.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

/// A value bound to a statement: account numbers as whole numbers,
/// addresses, keys and URLs as text. Never spliced into statement text.
/// Bytes go to the server as they are: a value read with campoBytes goes
/// back unchanged, whatever the column's type or the bytes' encoding.
using Valor = std::variant<qint64, QString, QByteArray>;
using Valores = std::vector<Valor>;

/// A statement object (`Quecon`) on one connection: one server-side prepared
/// statement at a time. A query's rows are all fetched when it is opened.
class TConsulta {
public:
    explicit TConsulta(TConexao& conexao);
    ~TConsulta();
    TConsulta(const TConsulta&) = delete;
    TConsulta& operator=(const TConsulta&) = delete;

    /// Prepares and runs a query with bound values, fetching all rows;
    /// the current row is the first. Raises Erro on any failure.
    void abrir(const QString& sql, const Valores& valores = {});
    /// Column of the current row by name, as text (NULL and "no row" read
    /// as empty text). Raises Erro for an unknown column name.
    QString campo(const QString& nome) const;
    /// The same column as the server sent it: the stored bytes of a binary
    /// column (not necessarily UTF-8), the UTF-8 text of any other.
    QByteArray campoBytes(const QString& nome) const;
    /// Column of the current row by name, as a whole number.
    qint64 campoInteiro(const QString& nome) const;
    void proximo();
    bool fim() const;
    int linhas() const;
    void fechar();
    bool aberta() const;

    /// Prepares and executes a statement that returns no rows.
    /// Returns the number of rows it changed.
    qint64 executar(const QString& sql, const Valores& valores = {});

private:
    struct Resultado;
    TConexao& m_conexao;
    std::unique_ptr<Resultado> m_resultado;
};
