// PATH_FOTOS rewritten for an address taken from the input: either the value
// has no recognisable host (Erro, and it is left alone), or exactly the host
// span changes.
#include "Erro.h"
#include "PathFotos.h"
#include "Verifica.h"

#include <cstdint>
#include <optional>

namespace {
std::optional<QString> reescreve(const QString& P, const QString& A) {
    try {
        return novo_path_fotos(P, A);
    } catch (const Erro&) {
        return std::nullopt;
    }
}

bool delimitaHost(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#') ||
           c == QLatin1Char('@');
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 4)
        return 0;
    const QString A =
        QStringLiteral("%1.%2.%3.%4").arg(dados[0]).arg(dados[1]).arg(dados[2]).arg(dados[3]);
    const QString B =
        QStringLiteral("%1.%2.%3.%4").arg(dados[3]).arg(dados[2]).arg(dados[1]).arg(dados[0]);
    const QString P =
        QString::fromUtf8(reinterpret_cast<const char*>(dados + 4), qsizetype(tamanho - 4));

    std::optional<THostUrl> h;
    try {
        h = localizaHost(P);
    } catch (const Erro& e) {
        VERIFICA(!e.mensagem().isEmpty(), P);
    }
    const std::optional<QString> R = reescreve(P, A);
    VERIFICA(R.has_value() == h.has_value(), P);
    if (!R)
        return 0;

    // Nothing outside the host span changes: what precedes it and what
    // follows it are kept character for character, at any length; only a
    // scheme-less value gains the "//" in front of the address.
    VERIFICA(0 <= h->inicio && h->inicio <= h->fim && h->fim <= P.size(), P);
    const QString antes = P.left(h->inicio) + (h->semEsquema ? QStringLiteral("//") : QString());
    VERIFICA(*R == antes + A + P.mid(h->fim), P + " -> " + *R);
    VERIFICA(!h->semEsquema || h->inicio == 0, P);

    // The span is a host: it holds no delimiter of another URL part, starts
    // right after "//" or the user information (or at the start of a
    // scheme-less value), and ends where the port or the path begins.
    const QStringView host = QStringView(P).mid(h->inicio, h->fim - h->inicio);
    const bool colchetes = host.startsWith(QLatin1Char('['));
    for (QChar c : host) {
        VERIFICA(!delimitaHost(c), P);
        VERIFICA(colchetes || c != QLatin1Char(':'), P);
    }
    if (!h->semEsquema)
        VERIFICA(h->inicio >= 2 && (P.mid(h->inicio - 2, 2) == QStringLiteral("//") ||
                                    P[h->inicio - 1] == QLatin1Char('@')),
                 P);
    if (h->fim < P.size())
        VERIFICA(P[h->fim] == QLatin1Char(':') || P[h->fim] == QLatin1Char('/') ||
                     P[h->fim] == QLatin1Char('?') || P[h->fim] == QLatin1Char('#'),
                 P);

    // Idempotent, and the rewritten value's host is the address itself, so
    // the next address replaces it as it would have replaced the old host.
    const std::optional<QString> R2 = reescreve(*R, A);
    VERIFICA(R2 && *R2 == *R, P + " -> " + *R + " -> " + R2.value_or(QStringLiteral("<Erro>")));
    const THostUrl h2 = localizaHost(*R);
    VERIFICA(R->mid(h2.inicio, h2.fim - h2.inicio) == A && !h2.semEsquema, *R);
    VERIFICA(reescreve(*R, B) == reescreve(P, B), P + " -> " + *R);
    return 0;
}
