/*
 * Shifts every byte of a value by a step derived from one digit and stores that digit in front, so
 * deciphering needs no other input. Enciphering first tests which digits keep CR and LF out of the
 * result, then draws among those. Deciphering reads the digit back and applies the opposite shift.
 */
#include "Cifra.h"

#include <QRandomGenerator>

namespace {
// A source that keeps giving unusable digits must not hang the save; real
// random draws never get near this.
constexpr int maximoSorteios = 1000;

char desloca(char b, int digito, int sinal) {
    const int passo = (digito * MULTIPLICADOR_CIFRA) % 256;
    // Adding 256 keeps the sum non-negative for sinal -1: with digit 2 the step is 26, so byte 10
    // gives (10 - 26 + 256) % 256 = 240.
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

int escolheDigito(const QByteArray& s, const SorteioDigito& sorteio) {
    bool usavel[10] = {};
    int primeiro = 0;
    for (int d = 2; d <= 9; ++d) {
        usavel[d] = !produzQuebra(s, d);
        if (usavel[d] && primeiro == 0)
            primeiro = d;
    }
    if (primeiro == 0)
        return 0;
    // Drawing again until a digit fits keeps the draw uniform over the
    // digits that fit.
    for (int vez = 0; vez < maximoSorteios; ++vez) {
        const int d = sorteio();
        // The range test must come first: sorteio is supplied by the caller and its result indexes
        // usavel.
        if (d >= 2 && d <= 9 && usavel[d])
            return d;
    }
    return primeiro;
}
} // namespace

int digitoAoAcaso() {
    return 2 + static_cast<int>(QRandomGenerator::global()->bounded(8));
}

QByteArray cliptografa(const QByteArray& s, QRandomGenerator& sorteio) {
    return cliptografa(s, [&sorteio] { return 2 + static_cast<int>(sorteio.bounded(8)); });
}

QByteArray cliptografa(const QByteArray& s, const SorteioDigito& sorteio) {
    const int digito = escolheDigito(s, sorteio);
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
    // A first character that is no digit is still dropped, since the loop starts at 1.
    const int digito = (primeiro >= '0' && primeiro <= '9') ? primeiro - '0' : 0;
    QByteArray r;
    r.reserve(s.size() - 1);
    for (qsizetype i = 1; i < s.size(); ++i)
        r.append(desloca(s.at(i), digito, -1));
    return r;
}
