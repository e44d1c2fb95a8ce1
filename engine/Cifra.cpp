#include "Cifra.h"

#include <QRandomGenerator>

namespace {
char desloca(char b, int digito, int sinal) {
    const int passo = (digito * MULTIPLICADOR_CIFRA) % 256;
    return static_cast<char>((static_cast<unsigned char>(b) + sinal * passo + 256) % 256);
}

bool produzQuebra(const QByteArray& s, int digito) {
    for (char b : s) {
        const char c = desloca(b, digito, +1);
        if (c == '\r' || c == '\n')
            return true;
    }
    return false;
}
} // namespace

QByteArray cliptografa(const QByteArray& s) { return cliptografa(s, *QRandomGenerator::global()); }

QByteArray cliptografa(const QByteArray& s, QRandomGenerator& sorteio) {
    // Drawing among the usable digits is the same as redrawing until one fits.
    int usaveis[8];
    int n = 0;
    for (int d = 2; d <= 9; ++d) {
        if (!produzQuebra(s, d))
            usaveis[n++] = d;
    }
    const int digito = n == 0 ? 0 : usaveis[sorteio.bounded(n)];
    QByteArray r;
    r.reserve(s.size() + 1);
    r.append(static_cast<char>('0' + digito));
    for (char b : s)
        r.append(desloca(b, digito, +1));
    return r;
}

QByteArray descliptografa(const QByteArray& s) {
    if (s.isEmpty())
        return {};
    const char primeiro = s.at(0);
    const int digito = (primeiro >= '0' && primeiro <= '9') ? primeiro - '0' : 0;
    QByteArray r;
    r.reserve(s.size() - 1);
    for (qsizetype i = 1; i < s.size(); ++i)
        r.append(desloca(s.at(i), digito, -1));
    return r;
}
