#pragma once

#include <QByteArray>

class QRandomGenerator;

/// The settings cipher: a shift digit in clear, then every byte shifted by
/// digit x MULTIPLICADOR_CIFRA (mod 256). Fixed for the whole system: files
/// are readable only by builds that share it.
inline constexpr int MULTIPLICADOR_CIFRA = 13;

/// Enciphers a byte string with a random shift digit 2-9. A stored line must
/// never hold CR or LF, so digits that would produce one are not drawn; when
/// no digit 2-9 can carry the value, digit "0" (no shift) stores it as is.
QByteArray cliptografa(const QByteArray& s);
QByteArray cliptografa(const QByteArray& s, QRandomGenerator& sorteio);

/// Deciphers a stored form. Never fails: a first character that is not a
/// digit means no shift; a single character gives the empty string.
QByteArray descliptografa(const QByteArray& s);
