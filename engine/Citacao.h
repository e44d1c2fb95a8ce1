#pragma once

#include <QString>

/// A value quoted for a one-line activity log: control characters become
/// "?" and a long value is cut after `maximo` characters with "...", so a
/// hostile setting or column can neither split the line nor flood it.
QString citacao(const QString& valor, qsizetype maximo = 40);
