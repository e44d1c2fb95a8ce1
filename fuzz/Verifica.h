#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

// A broken property stops the run like a crash, so libFuzzer keeps the input
// as a reproducer and scripts/fuzz reports it.
[[noreturn]] inline void violacao(const char* condicao, const char* arquivo, int linha,
                                  const QString& detalhe) {
    std::fprintf(stderr, "%s:%d: property violated: %s\n  %s\n", arquivo, linha, condicao,
                 detalhe.toUtf8().constData());
    std::abort();
}

#define VERIFICA(condicao, detalhe)                                                                \
    do {                                                                                           \
        if (!(condicao))                                                                           \
            violacao(#condicao, __FILE__, __LINE__, (detalhe));                                    \
    } while (0)

/// Bytes as hex, for a readable report of a failing value.
inline QString hex(const QByteArray& b) {
    return QString::fromLatin1(b.toHex(' '));
}
