#pragma once

#include "GerenciadorServico.h"

#include <QString>

/// The unit template, line for line the one packaging/NorvaleIPServico.service.in
/// holds, with @NORVALEIP_DESCRICAO@, @NORVALEIP_EXEC_START@ and @NORVALEIP_PASTA@
/// still to fill.
extern const char* const MODELO_UNIDADE;

/// The ExecStart= value for a program path: between double quotes when the path
/// holds a blank, a quote or a backslash, with systemd's escapes applied.
QString execStart(const QString& executavel);

/// A path as a value systemd takes literally (its specifiers escaped).
QString caminhoUnidade(const QString& caminho);

/// The unit file text for the service: the program as ExecStart, its folder as
/// WorkingDirectory.
QString textoUnidade(const TDefinicaoServico& servico);
