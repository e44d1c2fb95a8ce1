#pragma once

#include <QString>

/// Puts "0" in front of S until it has N characters; never cuts or trims.
QString STRZERO(QString S, int N);

/// First TM characters of S, trimmed (codes <= 32), padded on the right
/// with C up to TM characters. An empty C pads with a single space.
QString TAM(const QString& S, quint8 TM, const QString& C);
