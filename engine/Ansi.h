#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Single-byte text as the stored files hold it. Windows-1252 stands for the
// ANSI code page, so files stay byte-compatible with the Windows build.

/// Text to Windows-1252 bytes; a character the code page lacks becomes "?".
QByteArray paraAnsi(const QString& texto);
/// Windows-1252 bytes to text (the five unassigned bytes map to U+0081 etc.).
QString deAnsi(const QByteArray& bytes);

/// Removes every leading and trailing character whose code is 32 or less.
QString apara(const QString& texto);

/// Strict decimal whole number: optional sign, ASCII digits, nothing else;
/// nothing for anything else (the empty text included) or an overflow.
std::optional<qint64> inteiroEstrito(const QString& texto);

/// inteiroEstrito within int; anything else raises Erro naming the text.
int paraInteiro(const QString& texto);

/// Splits file bytes into lines: CR LF or a lone LF ends a line; a final
/// line with no line end still counts; no line is made up after the last end.
QList<QByteArray> linhasDe(const QByteArray& conteudo);

/// The first line of Windows-1252 file bytes as text (linhasDe's rule);
/// empty text for an empty file.
QString primeiraLinhaDe(const QByteArray& conteudo);
