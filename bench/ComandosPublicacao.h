#pragma once

#include "ChavesBases.h"

#include <QString>
#include <vector>

/// Key of a base as the generated central rows spell it (`empresa#filial#Base filial`).
QString chaveBase(qint64 empresa, qint64 filial);

/// The program's update of these bases, built by the engine itself
/// (comandosAtualizaBases): one statement for up to CHAVES_POR_COMANDO bases.
TComando comandoPrograma(const QString& endereco, qint64 empresa,
                         const std::vector<qint64>& filiais);

/// The plain form it replaced: concat(...) IN (?, ...), which no index serves.
TComando comandoSimples(const QString& endereco, qint64 empresa,
                        const std::vector<qint64>& filiais);
