/*
 * Replaces control characters one for one and builds quoted, length-limited text on that.
 */
#include "Citacao.h"

QString semControles(const QString& texto) {
    QString r = texto;
    for (QChar& c : r) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char('?');
    }
    return r;
}

QString citacao(const QString& valor, qsizetype maximo) {
    QString r = semControles(valor.left(maximo));
    // Tests valor, since r is already cut.
    if (valor.size() > maximo)
        r += QStringLiteral("...");
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}
