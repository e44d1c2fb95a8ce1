/*
 * Converts between UTF-16 text and Windows-1252 bytes, and adds the trimming, number and line
 * rules that file text needs. Both directions share the table alto1252, so changing an entry
 * changes reading and writing together. Line splitting works on raw bytes, and primeiraLinhaDe
 * decodes just the line it returns. paraInteiro puts the int range and an exception on top of
 * inteiroEstrito, which reports failure as an empty result.
 */
#include "Ansi.h"

#include "Citacao.h"
#include "Erro.h"

#include <array>
#include <limits>

namespace {
// Bytes 0x80-0x9F of Windows-1252; 0 marks the five unassigned ones, which
// map to the same code point so that every byte reads back as itself.
constexpr std::array<char16_t, 32> alto1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t caractereDe(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F && alto1252[b - 0x80] != 0)
        return alto1252[b - 0x80];
    return b;
}

char byteDe(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        // The second test sends an unassigned code back to its own byte: U+0081 gives 0x81, while
        // U+0080 gives "?" because byte 0x80 stands for U+20AC.
        if (alto1252[i] == c || (alto1252[i] == 0 && c == 0x80 + i))
            return static_cast<char>(0x80 + i);
    }
    return '?';
}
} // namespace

QByteArray paraAnsi(const QString& texto) {
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (QChar c : texto)
        bytes.append(byteDe(c.unicode()));
    return bytes;
}

QString deAnsi(const QByteArray& bytes) {
    QString texto;
    texto.reserve(bytes.size());
    for (char b : bytes)
        texto.append(QChar(caractereDe(static_cast<unsigned char>(b))));
    return texto;
}

QString apara(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && texto.at(inicio).unicode() <= 32)
        ++inicio;
    // For text made up of blanks alone, the first loop has already brought inicio to fim, so this
    // one does nothing and the result is empty.
    while (fim > inicio && texto.at(fim - 1).unicode() <= 32)
        --fim;
    return texto.mid(inicio, fim - inicio);
}

std::optional<qint64> inteiroEstrito(const QString& texto) {
    // Only an optional sign and ASCII digits: QString's conversions would also
    // take surrounding blanks and stop quietly at an embedded NUL.
    const bool comSinal = texto.startsWith(QLatin1Char('-')) || texto.startsWith(QLatin1Char('+'));
    // Refuses the empty text and a sign with no digit after it.
    if (texto.size() <= (comSinal ? 1 : 0))
        return std::nullopt;
    for (qsizetype i = comSinal ? 1 : 0; i < texto.size(); ++i) {
        if (texto.at(i) < QLatin1Char('0') || texto.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // With the characters already checked, overflow is what can still fail: 9223372036854775808
    // leaves ok false.
    const qint64 valor = texto.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(valor) : std::nullopt;
}

int paraInteiro(const QString& texto) {
    const std::optional<qint64> valor = inteiroEstrito(texto);
    // The range is tested as qint64, before the cast, so 2147483648 raises instead of wrapping.
    if (!valor || *valor < std::numeric_limits<int>::min() ||
        *valor > std::numeric_limits<int>::max())
        throw Erro(QStringLiteral("%1 is not a valid integer value").arg(citacao(texto)));
    return static_cast<int>(*valor);
}

QList<QByteArray> linhasDe(const QByteArray& conteudo) {
    QList<QByteArray> linhas;
    qsizetype inicio = 0;
    while (inicio < conteudo.size()) {
        qsizetype lf = conteudo.indexOf('\n', inicio);
        qsizetype fim = lf < 0 ? conteudo.size() : lf;
        QByteArray linha = conteudo.mid(inicio, fim - inicio);
        // One CR goes, and only before an LF: "a\r\r\n" gives "a\r", and a last line "b\r" with no
        // LF keeps its CR.
        if (lf >= 0 && linha.endsWith('\r'))
            linha.chop(1);
        linhas.append(linha);
        // Steps over the LF. "a\n" leaves inicio at 2, the size, so no empty line is added, while
        // "a\n\n" gives "a" and "".
        inicio = fim + 1;
    }
    return linhas;
}

QString primeiraLinhaDe(const QByteArray& conteudo) {
    const QList<QByteArray> linhas = linhasDe(conteudo);
    return linhas.isEmpty() ? QString() : deAnsi(linhas.first());
}
