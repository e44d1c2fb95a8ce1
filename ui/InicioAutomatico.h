#pragma once

#include <QString>
#include <QStringList>
#include <optional>

/// The argument that the package's autostart entry passes: the program was
/// started by the desktop session for whoever logged in, not by a person.
inline const QString ARGUMENTO_AUTOSTART = QStringLiteral("--autostart");

/// What decides whether a copy started by the session should stay.
struct TSituacaoPasta {
    /// The user may create and replace files in the program's folder.
    bool podeGravar = true;
    /// The service publishes from the folder (its marker file exists).
    bool servicoAtivo = false;
};

/// Looks at the program's folder as the current user.
TSituacaoPasta situacaoDa(const QString& pastaPrograma);

/// Why a copy that the session started should end quietly, or nothing when
/// it should run. A copy a person started always runs: it reports its own
/// problems.
std::optional<QString> motivoParaEncerrar(const QStringList& argumentos, const TSituacaoPasta& s,
                                          const QString& pastaPrograma);

/// One line in the system log, where a copy that ends without a window
/// leaves its reason.
void registraNoSyslog(const QString& linha);
