#include "Texto.h"

#include "Ansi.h"

QString STRZERO(QString S, int N) {
    if (S.size() < N)
        S.prepend(QString(N - S.size(), QLatin1Char('0')));
    return S;
}

QString TAM(const QString& S, quint8 TM, const QString& C) {
    // An empty filler would never reach the width.
    const QString preenche = C.isEmpty() ? QStringLiteral(" ") : C;
    QString r = apara(S.left(TM));
    while (r.size() < TM)
        r += preenche;
    return r;
}
