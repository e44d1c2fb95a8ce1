#pragma once

#include <QByteArray>
#include <functional>

class QRandomGenerator;

/// The settings cipher: a shift digit in clear, then every byte shifted by
/// digit x MULTIPLICADOR_CIFRA (mod 256). Fixed for the whole system: files
/// are readable only by builds that share it.
inline constexpr int MULTIPLICADOR_CIFRA = 13;

/// Draws a shift digit, 2 to 9, at random. Passed in so that the exact
/// bytes a given digit produces can be checked.
using SorteioDigito = std::function<int()>;

/// A digit 2-9 from the system's random generator, uniformly.
int digitoAoAcaso();

/// Enciphers a byte string with a random shift digit 2-9. A stored line must
/// never hold CR or LF, so a digit that would produce one is drawn again;
/// when no digit 2-9 can carry the value, digit "0" (no shift) stores it as is.
QByteArray cliptografa(const QByteArray& s, const SorteioDigito& sorteio = digitoAoAcaso);
/// The same, drawing from a seeded generator (reproducible runs).
QByteArray cliptografa(const QByteArray& s, QRandomGenerator& sorteio);

/// Deciphers a stored form. Never fails: a first character that is not a
/// digit means no shift; a single character gives the empty string.
QByteArray descliptografa(const QByteArray& s);
