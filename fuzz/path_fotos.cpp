// PATH_FOTOS rewritten for an address taken from the input.
#include "Publicacao.h"
#include "Verifica.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 4)
        return 0;
    const QString A =
        QStringLiteral("%1.%2.%3.%4").arg(dados[0]).arg(dados[1]).arg(dados[2]).arg(dados[3]);
    const QString P =
        QString::fromUtf8(reinterpret_cast<const char*>(dados + 4), qsizetype(tamanho - 4));

    const QString R = novo_path_fotos(P, A);
    VERIFICA(R.contains(A), P + " -> " + R);

    // Idempotent for every P, not only for well-formed URLs: the result is
    // P up to its first ":" (nothing when there is none), "//", A, then a
    // tail of at most 1000 characters starting with ":" or "/". A has no ":"
    // or "/", and the tail is part of P (or "/"), so it has no ":" before the
    // first one of P; a second rewrite therefore finds the same first ":",
    // the host A ending right before the tail, and the same tail.
    const QString R2 = novo_path_fotos(R, A);
    VERIFICA(R2 == R, P + " -> " + R + " -> " + R2);

    // scheme "://" host [":" port | "/" path]: only the host changes; a
    // bare host gains "/"; port and path keep at most 1000 characters.
    const qsizetype dp = P.indexOf(QLatin1Char(':'));
    if (dp >= 0 && P.mid(dp + 1, 2) == QStringLiteral("//")) {
        const QString depoisHost = P.mid(dp + 3);
        qsizetype fimHost = -1;
        for (qsizetype i = 0; i < depoisHost.size(); ++i) {
            if (depoisHost[i] == QLatin1Char(':') || depoisHost[i] == QLatin1Char('/')) {
                fimHost = i;
                break;
            }
        }
        const QString resto =
            fimHost < 0 ? QStringLiteral("/") : depoisHost.mid(fimHost).left(1000);
        VERIFICA(R == P.left(dp) + QStringLiteral("://") + A + resto, P + " -> " + R);
    }
    return 0;
}
