// The settings cipher on arbitrary bytes: deciphering never fails, and any
// line without a line end enciphers to one line that deciphers back.
#include "Cifra.h"
#include "Verifica.h"

#include <QRandomGenerator>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QByteArray s(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    descliptografa(s);

    if (s.contains('\r') || s.contains('\n'))
        return 0;
    // A seeded generator keeps a run reproducible; several draws reach
    // several shift digits for the same input.
    QRandomGenerator sorteio(quint32(tamanho) * 2654435761u);
    for (int vez = 0; vez < 4; ++vez) {
        const QByteArray c = cliptografa(s, sorteio);
        VERIFICA(!c.contains('\r') && !c.contains('\n'), hex(s) + " -> " + hex(c));
        VERIFICA(c.size() == s.size() + 1, hex(s) + " -> " + hex(c));
        VERIFICA(descliptografa(c) == s, hex(s) + " -> " + hex(c));
    }
    return 0;
}
