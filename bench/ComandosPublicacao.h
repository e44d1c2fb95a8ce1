#pragma once

#include "BancoDados.h"

#include <QString>
#include <vector>

/// One publication's statement with its bound values.
struct TComando {
    QString sql;
    Valores valores;
};

/// Key of a base as the generated central rows spell it (`empresa#filial#Base filial`).
QString chaveBase(qint64 empresa, qint64 filial);

/// The program's update: one (empresa = ? AND filial = ? AND concat(...) = ?)
/// alternative per base, so the (empresa, filial) index finds the rows.
TComando comandoPrograma(const QString& endereco, qint64 empresa,
                         const std::vector<qint64>& filiais);

/// The plain form it replaced: concat(...) IN (?, ...), which no index serves.
TComando comandoSimples(const QString& endereco, qint64 empresa,
                        const std::vector<qint64>& filiais);
