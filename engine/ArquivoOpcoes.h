#pragma once

#include "Erro.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

/// One option line of an option file as the client library (Connector/C 3.3)
/// takes it.
struct TOpcaoArquivo {
    /// The key as the library matches it: "_" read as "-", case kept
    /// ("SSL-CA" is no option of the library).
    QString chave;
    /// The value after "=", unquoted and unescaped as the library does it
    /// (no "#" comment is cut off, but see TGruposLidos); nothing for a key
    /// alone.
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

/// The groups a reading collects, and how it takes their lines.
struct TGruposLidos {
    QStringList nomes;
    /// The program's own group has always been read with its name in any
    /// case ("[NorvaleIP]") and with an unquoted value ending at "#", and
    /// deployed files rely on both. The library's groups are matched exactly
    /// and keep a "#" in a value.
    bool comoPrograma = false;
};

/// [client], [client-server] and [client-mariadb]: what the library reads
/// when told to read group "client".
TGruposLidos gruposCliente();
/// [norvaleip]: the program's own settings beside the connection's.
TGruposLidos grupoPrograma();

/// A file the library opens during a reading.
struct TArquivoLido {
    QString caminho;
    /// Named by the including line itself (the file read, an "!include"):
    /// it must be there. An "!includedir" folder's my.cnf counts only where
    /// something stands under that name.
    bool exigido = true;
    /// Why the file could not be read (larger than its limit, not a regular
    /// file, ...): the mode check reports it, naming the file.
    std::optional<Erro> falhaLeitura = {};
};

/// What one reading of an option file found.
struct TLeituraOpcoes {
    /// The options of the groups asked for, in the order the library reads
    /// them; the last value of a key is the one the library keeps.
    std::vector<TOpcaoArquivo> opcoes;
    /// Every file the library opens, in the order it opens them.
    std::vector<TArquivoLido> arquivos;
    /// An "!include" nested past the reading's limit (the library nests
    /// deeper): the first file left unread.
    std::optional<QString> aninhadoDemais;
    /// The first place where the library silently drops the rest of a file
    /// (naming the file and line; the window wording in Portuguese): a UTF-8 byte-order mark at
    /// its start, an option before the first group, a group line without
    /// "]". The reading of that file stops there, as the library's does.
    std::optional<Erro> defeito;
};

/// Reads `cnf` the way the client library does: line by line, an "!include
/// FILE" read where it stands (in any group), an "!includedir FOLDER" reading
/// FOLDER/my.cnf alone; a relative name is taken from `pasta`, the program's
/// current folder. A file that cannot be read gives no options (the mode
/// check reports it); a FIFO is never waited on.
TLeituraOpcoes leArquivoOpcoes(const QString& cnf, const QString& pasta,
                               const TGruposLidos& grupos);

/// The options of the library's groups; raises the reading's defeito.
std::vector<TOpcaoArquivo> leOpcoesCliente(const QString& cnf, const QString& pasta);

/// The file holds the password: raises Erro (naming the file; the window
/// wording in Portuguese)
/// unless every file the reading opened is a regular file, or a link to one,
/// that only its owner and group may read and nobody else may change, and
/// the includes stay within the reading's nesting.
void recusaSeAberto(const TLeituraOpcoes& leitura);
