#pragma once

#include <QString>
#include <optional>

/// A statement the server refused because the login lacks a right (1142 on
/// a table, 1143 on a column), because a view's CHECK OPTION kept the row
/// out (1369), or because a view cannot reach its table with its definer's
/// rights (1356): with a site login of its own, the login or its views are
/// not what NorvaleIPCentral makes.
struct TFaltaDireito {
    QString mensagem; ///< English, for the journal and STATUS=
    QString naJanela; ///< Portuguese, for a box and salva.log
};

/// Nothing for any other error. `servidor` is the server's message (it names
/// the table, and the column for 1143); `banco` the session's database, whose
/// name tells the account of a site schema ("..._site_NUMBER"); `comando` the
/// refused statement, which names the column an UPDATE writes when the server
/// only names the table.
std::optional<TFaltaDireito> explicaFaltaDeDireito(unsigned int codigo, const QString& servidor,
                                                   const QString& banco,
                                                   const QString& comando = {});
