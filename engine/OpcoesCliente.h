#pragma once

#include <QString>
#include <optional>
#include <vector>

/// One option line of norvaleip.cnf as the client library (Connector/C 3.3)
/// takes it when told to read the file for group "client".
struct TOpcaoCliente {
    /// The key as the library matches it: "_" read as "-", case kept
    /// ("SSL-CA" is no option of the library).
    QString chave;
    /// The value after "=", unquoted and unescaped as the library does it
    /// (no "#" comment is cut off); nothing for a key alone.
    std::optional<QString> valor;
    /// A key alone with nothing after it, not even a line end: the library
    /// then sets the option to nothing (a switch to 0, a file name to none).
    /// A key alone followed by a line end is no option to the library at all.
    bool semFimDeLinha = false;
    QString arquivo;
    QString grupo;
    int linha = 0;

    /// "ARQUIVO, grupo [GRUPO]": where a message sends the person.
    QString onde() const;
};

/// Every option of the groups the library reads for "client" ([client],
/// [client-server], [client-mariadb], names compared exactly), in the order
/// it reads them: line by line, an "!include FILE" read where it stands
/// (in any group), an "!includedir FOLDER" reading FOLDER/my.cnf alone; a
/// relative name is taken from `pasta`, the program's current folder. The
/// last value of a key is the one the library keeps.
///
/// Raises Erro, in Portuguese and naming the file and line, where the library
/// would silently drop the rest of a file: a UTF-8 byte-order mark at its
/// start, an option before the first group, a group line without "]". A file
/// that cannot be read gives nothing (the mode check reports it).
std::vector<TOpcaoCliente> leOpcoesCliente(const QString& cnf, const QString& pasta);
