// The address in an echo reply, from arbitrary text: Erro, or a canonical
// dotted quad taken from the reply's own characters in the address window.
#include "Erro.h"
#include "PegaIp.h"
#include "Verifica.h"

#include <QList>
#include <QStringList>
#include <cstdint>

namespace {
bool digitoOuPonto(uint c) {
    return (c >= uint('0') && c <= uint('9')) || c == uint('.');
}

// Canonical: four decimal octets 0-255, none with a leading zero, not 0.0.0.0.
bool quadraPontuada(const QString& s) {
    const QStringList octetos = s.split(QLatin1Char('.'));
    if (octetos.size() != 4 || s == QStringLiteral("0.0.0.0"))
        return false;
    for (const QString& o : octetos) {
        if (o.isEmpty() || o.size() > 3 || (o.size() > 1 && o.startsWith(QLatin1Char('0'))))
            return false;
        for (QChar c : o)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (o.toInt() > 255)
            return false;
    }
    return true;
}

// An address some site can have: not 0/8, 127/8, 169.254/16, 224/4 or 240/4.
bool deSite(const QString& s) {
    const QStringList octetos = s.split(QLatin1Char('.'));
    const int a = octetos[0].toInt();
    const int b = octetos[1].toInt();
    return a != 0 && a != 127 && !(a == 169 && b == 254) && a < 224;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QString texto =
        QString::fromUtf8(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    QString endereco;
    try {
        endereco = extraiEndereco(texto);
    } catch (const Erro& e) {
        VERIFICA(!e.mensagem().isEmpty(), texto);
        return 0;
    }
    VERIFICA(quadraPontuada(endereco), endereco);
    VERIFICA(deSite(endereco), endereco);

    // Not always at character 77 itself: characters 77 to 91 (1-based, code
    // points) may lead with anything but digits and dots, and the address is
    // the whole run of digits and dots that follows, ending by character 91:
    // a run that goes on after it was cut by the window and is refused.
    const QList<uint> cp = texto.toUcs4();
    const qsizetype inicio = 76;
    const qsizetype fim = qMin(cp.size(), inicio + 15);
    qsizetype p = inicio;
    while (p < fim && !digitoOuPonto(cp[p]))
        ++p;
    const QList<uint> esperado = endereco.toUcs4();
    VERIFICA(p + esperado.size() <= fim, texto);
    VERIFICA(cp.mid(p, esperado.size()) == esperado, texto + " -> " + endereco);
    const qsizetype depois = p + esperado.size();
    VERIFICA(depois == cp.size() || !digitoOuPonto(cp[depois]), texto + " -> " + endereco);
    return 0;
}
