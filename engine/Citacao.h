#pragma once

#include <QString>

/// A value quoted for a one-line activity log: control characters become
/// "?" and a long value is cut after `maximo` characters with "...", so a
/// hostile setting or column can neither split the line nor flood it.
QString citacao(const QString& valor, qsizetype maximo = 40);

/// The text with every control character (the C0 bytes NUL to US, and DEL)
/// shown as "?": what came from outside can neither end a line early, cut a
/// C string, nor draw anything in a viewer, wherever the text is written.
QString semControles(const QString& texto);
