/*
 * Checks two supervisor codes worked out from a date and time given as text, the first of which
 * also takes two parity letters. The tests pass in the moment and the letters themselves, so no
 * expected value depends on the clock. The acceptance check is then tried with entries for one
 * fixed moment, and the month names are tested apart.
 */
#include "CodigoSupervisor.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
const QChar par = QLatin1Char('P');
const QChar impar = QLatin1Char('I');
} // namespace

// The code: day's 2nd digit, parity letter, day's 1st digit, month's 2nd
// digit, month's initial, minutes' tens digit. The second code: day, year's
// last two digits, hour.
TEST(CodigoSupervisor, BothCodesOverTheDatesThatMatter) {
    struct Caso {
        const char* data;
        const char* hora;
        const char* codigo;
        const char* segundo;
        const char* porque;
    } casos[] = {
        {"05/12/2026", "14:37:10", "5I02D3", "052614", "odd day below 10, December"},
        {"10/03/2025", "09:05:00", "0P13M0", "102509", "even day, accented month name"},
        {"28/02/2024", "23:59:59", "8P22F5", "282423", "February"},
        {"29/02/2024", "23:59:59", "9I22F5", "292423", "leap day"},
        {"31/01/2027", "00:00:00", "1I31J0", "312700", "month end at midnight"},
        {"30/04/2026", "00:09:59", "0P34A0", "302600", "even month end, just after midnight"},
        {"31/12/2026", "23:59:59", "1I32D5", "312623", "year end"},
        {"01/01/2027", "00:00:00", "1I01J0", "012700", "year start"},
        {"01/11/2026", "12:40:00", "1I01N4", "012612", "November"},
        {"20/10/2026", "18:20:00", "0P20O2", "202618", "October, month digit 0"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(codigoSupervisor(c.data, c.hora, par, impar), QLatin1String(c.codigo))
            << c.porque;
        EXPECT_EQ(segundoCodigo(c.data, c.hora), QLatin1String(c.segundo)) << c.porque;
    }
}

// At 14:37 the first code carries the tens digit 3, so 5I02D4 fits minutes 40 to 49 and is
// refused.
TEST(CodigoSupervisor, WhatTheEntryMayBe) {
    const QString data = QStringLiteral("05/12/2026");
    const QString hora = QStringLiteral("14:37:10");
    struct Caso {
        const char* entrada;
        bool aceita;
        const char* porque;
    } casos[] = {
        {"5I02D3", true, "the code"},
        {"5i02d3", true, "letters typed in lower case"},
        {"052614", true, "the second code"},
        {"5P02D3", false, "the even-day letter on an odd day"},
        {"5I02D4", false, "the next ten minutes"},
        {"052613", false, "the hour before"},
        {" 5I02D", false, "nothing is trimmed"},
        {"5I02D3 ", false, "nothing is trimmed"},
        {"", false, "empty"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(senhaAceita(QLatin1String(c.entrada), data, hora, par, impar), c.aceita)
            << c.porque;
}

TEST(CodigoSupervisor, TheInstallationsLettersChooseTheParity) {
    // The first letter marks even days and the second odd ones: day 10 gives X, day 11 gives Y.
    EXPECT_EQ(codigoSupervisor("10/03/2025", "09:05:00", QLatin1Char('X'), QLatin1Char('Y')),
              QStringLiteral("0X13M0"));
    EXPECT_EQ(codigoSupervisor("11/03/2025", "09:05:00", QLatin1Char('X'), QLatin1Char('Y')),
              QStringLiteral("1Y13M0"));
    EXPECT_FALSE(
        senhaAceita("0P13M0", "10/03/2025", "09:05:00", QLatin1Char('X'), QLatin1Char('Y')));
}

TEST(CodigoSupervisor, MonthNamesWithDecemberForTheRest) {
    const QStringList nomes = {"janeiro",  "fevereiro", "março",    "abril",
                               "maio",     "junho",     "julho",    "agosto",
                               "setembro", "outubro",   "novembro", "dezembro"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(MES(m), nomes[m - 1]) << m;
    // A number outside 1 to 12 still gives a name, never an empty text.
    for (int m : {0, -1, 13, 99})
        EXPECT_EQ(MES(m), QStringLiteral("dezembro")) << m;
}
