#pragma once

#include "Consulta.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

/// One statement text with its bound values.
struct TComando {
    QString sql;
    Valores valores;
};

/// A base key ("empresa#filial#descricao") with its first two fields as the
/// numbers they name.
struct TChaveBase {
    qint64 empresa = 0;
    qint64 filial = 0;
    QString chave;
};

/// The keys of bases.cfg as the publication sends them.
struct TChavesPublicadas {
    /// The account's keys, each once, in file order.
    std::vector<TChaveBase> daConta;
    /// Keys of another account (or any, when no account number is set),
    /// each once: never published.
    QStringList alheias;
};

/// Splits the key list for account `conta`. A key that cannot name a row
/// (fewer than three fields, an account or branch that is not a whole
/// number, the empty line) is dropped: it would match no row anyway.
TChavesPublicadas separaChaves(const QStringList& chaves, std::optional<qint64> conta);

/// Keys per UPDATE. Small enough that one statement ends well within the
/// statement time limit on a large table and holds few row locks at a time.
inline constexpr qsizetype CHAVES_POR_COMANDO = 500;

/// The UPDATEs that set `ip` of ips_filiais to `endereco` in exactly the rows
/// whose key is one of `chaves`, at most `porComando` keys each. The key is
/// compared whole with the server's own concat, so nothing in a description
/// can widen the match; empresa and filial are matched as numbers as well,
/// so the (empresa, filial) index finds the rows.
std::vector<TComando> comandosAtualizaBases(const QString& endereco,
                                            const std::vector<TChaveBase>& chaves,
                                            qsizetype porComando = CHAVES_POR_COMANDO);
