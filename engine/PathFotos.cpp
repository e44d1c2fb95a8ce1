/*
 * Finds the host inside a stored URL and puts another address in its place. localizaHost narrows
 * the value in steps, from the authority to the user information, the host and the port, and
 * returns the host's span or raises Erro through semHost. Both forms of novo_path_fotos rest on
 * that span, the byte form by converting to text and back. The stored value is never changed in
 * place, so a refused one leaves nothing half rewritten.
 */
#include "PathFotos.h"

#include "Erro.h"

namespace {
bool letra(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool digito(QChar c) {
    // ASCII only, unlike QChar::isDigit(), which also accepts the digits of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool esquemaValido(QStringView s) {
    if (s.isEmpty() || !letra(s.front()))
        return false;
    for (QChar c : s) {
        if (!letra(c) && !digito(c) && c != QLatin1Char('+') && c != QLatin1Char('-') &&
            c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// Characters a URL host never holds (controls, space and the delimiters of
// the other URL parts). A name outside ASCII is a host like any other.
bool proibidoNoHost(QChar c) {
    static const QString delimitadores = QStringLiteral(" #/<>?@[\\]^|");
    return c.unicode() < 32 || c.unicode() == 127 || delimitadores.contains(c);
}

bool fimDaAutoridade(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#');
}

/// A character as a log line can show it: controls by their code.
QString mostra(QChar c) {
    // A tab, for instance, is shown as U+0009.
    if (c.unicode() < 32 || c.unicode() == 127)
        return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QLatin1Char('"') + c + QLatin1Char('"');
}

[[noreturn]] void semHost(const QString& motivo) {
    throw Erro(QStringLiteral("no recognisable host: %1").arg(motivo));
}
} // namespace

THostUrl localizaHost(const QString& P) {
    THostUrl h;
    qsizetype inicio = 0; // of the authority: user information, host and port
    const qsizetype doisPontos = P.indexOf(QLatin1Char(':'));
    if (doisPontos > 0 && esquemaValido(QStringView(P).left(doisPontos)) &&
        QStringView(P).mid(doisPontos + 1, 2) == QLatin1String("//"))
        inicio = doisPontos + 3;
    else if (P.startsWith(QLatin1String("//")))
        inicio = 2;
    else
        h.semEsquema = true;

    qsizetype fim = inicio;
    while (fim < P.size() && !fimDaAutoridade(P[fim]))
        ++fim;

    qsizetype host = inicio;
    // With an empty authority at the start of the value, fim - 1 would be -1, which lastIndexOf()
    // takes as the last character, and an "@" in the path would be found.
    const qsizetype arroba = fim > inicio ? P.lastIndexOf(QLatin1Char('@'), fim - 1) : -1;
    if (arroba >= inicio) {
        if (h.semEsquema)
            semHost(QStringLiteral("user information without a scheme and \"//\""));
        host = arroba + 1;
    }

    qsizetype fimHost = host;
    if (host < fim && P[host] == QLatin1Char('[')) {
        // The first "]" has to lie inside the authority; one further on, in the path, closes
        // nothing.
        const qsizetype fecha = P.indexOf(QLatin1Char(']'), host);
        if (fecha < 0 || fecha >= fim)
            semHost(QStringLiteral("the \"[\" of an IPv6 literal is never closed"));
        if (fecha == host + 1)
            semHost(QStringLiteral("the brackets hold no IPv6 literal"));
        for (qsizetype i = host + 1; i < fecha; ++i) {
            if (P[i] != QLatin1Char(':') && proibidoNoHost(P[i]))
                semHost(QStringLiteral("%1 inside the brackets").arg(mostra(P[i])));
        }
        // The brackets belong to the span, so they are replaced together with the literal.
        fimHost = fecha + 1;
    } else {
        while (fimHost < fim && P[fimHost] != QLatin1Char(':')) {
            if (proibidoNoHost(P[fimHost]))
                semHost(QStringLiteral("%1 in the host").arg(mostra(P[fimHost])));
            ++fimHost;
        }
    }
    if (h.semEsquema && fimHost == host)
        semHost(QStringLiteral("the value starts with no host"));

    if (fimHost < fim) {
        if (P[fimHost] != QLatin1Char(':'))
            semHost(QStringLiteral("%1 follows the host").arg(mostra(P[fimHost])));
        const QStringView porta = QStringView(P).mid(fimHost + 1, fim - fimHost - 1);
        // Without a scheme, "x:" or "mailto:a" would be a scheme, not a port.
        if (h.semEsquema && porta.isEmpty())
            semHost(QStringLiteral("a \":\" with no port after the host"));
        for (QChar c : porta) {
            if (!digito(c))
                semHost(QStringLiteral("the port is not a number"));
        }
    }
    h.inicio = host;
    h.fim = fimHost;
    return h;
}

// The result passes through toLatin1() whole, so A too must hold Latin-1 characters only.
QByteArray novo_path_fotos(const QByteArray& P, const QString& A) {
    // One character per byte, each read back as the same byte.
    return novo_path_fotos(QString::fromLatin1(P), A).toLatin1();
}

QString novo_path_fotos(const QString& P, const QString& A) {
    const THostUrl h = localizaHost(P);
    return P.left(h.inicio) + (h.semEsquema ? QStringLiteral("//") : QString()) + A + P.mid(h.fim);
}
