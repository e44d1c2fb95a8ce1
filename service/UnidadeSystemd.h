#pragma once

#include "GerenciadorServico.h"

#include <QList>
#include <QString>

/// The unit template of packaging/NorvaleIPServico.service.in, compiled in,
/// with @NORVALEIP_DESCRICAO@, @NORVALEIP_EXEC_START@, @NORVALEIP_PASTA@ and
/// @NORVALEIP_PASTA_RW@ still to fill.
extern const char* const MODELO_UNIDADE;

/// The sysusers.d line of packaging/norvaleip.sysusers: the account the
/// service runs as.
extern const char* const LINHA_SYSUSERS;

/// The account and group named in the unit.
inline const QString CONTA_SERVICO = QStringLiteral("norvaleip");

/// The ExecStart= value for a program path: between double quotes when the path
/// holds a blank, a quote or a backslash, with systemd's escapes applied.
QString execStart(const QString& executavel);

/// A path as a value systemd takes literally (its specifiers escaped).
QString caminhoUnidade(const QString& caminho);

/// A path as one item of a list setting such as ReadWritePaths=: specifiers
/// escaped, quoted when it holds a blank, a quote or a backslash.
QString itemListaUnidade(const QString& caminho);

/// The unit file text for the service: the program as ExecStart, its folder as
/// WorkingDirectory and as the one writable path.
QString textoUnidade(const TDefinicaoServico& servico);

/// A place that the unit's sandbox hides from the service (it finds an empty
/// or private folder there, or nothing), and the setting that hides it.
struct TLugarOculto {
    QString pasta;
    QString ajuste; // as the unit writes it, such as "ProtectHome=yes"
};

/// The places that the [Service] settings of `modelo` hide: ProtectHome=,
/// PrivateTmp=, PrivateDevices=, InaccessiblePaths= and TemporaryFileSystem=,
/// read the way systemd reads them (the last assignment wins, an empty one
/// empties a list). Read from the template itself, so that INSTALL refuses
/// exactly what the unit it writes would hide.
QList<TLugarOculto> lugaresOcultos(const QString& modelo = QString::fromUtf8(MODELO_UNIDADE));
