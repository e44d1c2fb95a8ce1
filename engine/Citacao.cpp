#include "Citacao.h"

QString citacao(const QString& valor, qsizetype maximo) {
    QString r = valor.left(maximo);
    for (QChar& c : r) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char('?');
    }
    if (valor.size() > maximo)
        r += QStringLiteral("...");
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}
