/*
 * Pins down two text-width helpers with tables of cases: STRZERO left-pads with zeros without
 * cutting, while TAM cuts, trims and right-fills.
 */
#include "Texto.h"
#include "Ansi.h"
#include "Erro.h"

#include <gtest/gtest.h>

// Sign and space count as ordinary characters, so "-5" at width 6 gives "0000-5".
TEST(Texto, STRZERO) {
    struct Caso {
        const char* s;
        int n;
        const char* esperado;
    } casos[] = {
        {"12", 6, "000012"}, {"1234567", 6, "1234567"}, {"", 6, "000000"}, {"12", 0, "12"},
        {"12", -3, "12"},    {"-5", 6, "0000-5"},       {" 7", 4, "00 7"}, {"123456", 6, "123456"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(STRZERO(QString::fromUtf8(c.s), c.n), QString::fromUtf8(c.esperado)) << c.s;
}

// Cutting precedes trimming: "  ABCDEFGHIJ" at 8 becomes "  ABCDEF", then "ABCDEF", then gains two
// fillers.
TEST(Texto, TAM) {
    const QString espaco = QStringLiteral(" ");
    struct Caso {
        const char* s;
        int tm;
        const char* esperado;
    } casos[] = {
        {"ABCDEFGHIJ", 8, "ABCDEFGH"}, {"AB", 8, "AB      "}, {"  ABCDEFGHIJ", 8, "ABCDEF  "},
        {"", 8, "        "},           {"ABC", 0, ""},        {"ação", 6, "ação  "},
        {"AB\t\n", 8, "AB      "},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TAM(QString::fromUtf8(c.s), static_cast<quint8>(c.tm), espaco),
                  QString::fromUtf8(c.esperado))
            << c.s;
    // Fillers go in whole with no final cut: length runs 2, 4, 6, past the requested 5.
    EXPECT_EQ(TAM("AB", 5, "xy"), "ABxyxy");
    // An empty filler must not loop forever.
    EXPECT_EQ(TAM("AB", 4, ""), "AB  ");
}
