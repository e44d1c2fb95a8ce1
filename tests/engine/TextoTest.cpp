#include "Ansi.h"
#include "Erro.h"
#include "Texto.h"

#include <gtest/gtest.h>

TEST(Texto, STRZERO) {
    struct Caso {
        const char* s;
        int n;
        const char* esperado;
    } casos[] = {
        {"12", 6, "000012"},   {"1234567", 6, "1234567"}, {"", 6, "000000"},
        {"12", 0, "12"},       {"12", -3, "12"},          {"-5", 6, "0000-5"},
        {" 7", 4, "00 7"},     {"123456", 6, "123456"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(STRZERO(QString::fromUtf8(c.s), c.n), QString::fromUtf8(c.esperado)) << c.s;
}

TEST(Texto, TAM) {
    const QString espaco = QStringLiteral(" ");
    struct Caso {
        const char* s;
        int tm;
        const char* esperado;
    } casos[] = {
        {"ABCDEFGHIJ", 8, "ABCDEFGH"},   {"AB", 8, "AB      "},
        {"  ABCDEFGHIJ", 8, "ABCDEF  "}, {"", 8, "        "},
        {"ABC", 0, ""},                  {"ação", 6, "ação  "},
        {"AB\t\n", 8, "AB      "},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TAM(QString::fromUtf8(c.s), static_cast<quint8>(c.tm), espaco),
                  QString::fromUtf8(c.esperado))
            << c.s;
    EXPECT_EQ(TAM("AB", 5, "xy"), "ABxyxy");
    // An empty filler must not loop forever.
    EXPECT_EQ(TAM("AB", 4, ""), "AB  ");
}

TEST(Ansi, ConversionRoundTripsEveryByte) {
    QByteArray todos;
    for (int b = 0; b < 256; ++b)
        todos.append(static_cast<char>(b));
    EXPECT_EQ(paraAnsi(deAnsi(todos)), todos);
    EXPECT_EQ(paraAnsi(QStringLiteral("ação €")), QByteArray("a\xe7\xe3o \x80"));
    EXPECT_EQ(paraAnsi(QStringLiteral("日")), QByteArray("?"));
}

TEST(Ansi, LinesEndAtCrLfOrLoneLf) {
    struct Caso {
        QByteArray conteudo;
        QList<QByteArray> linhas;
    } casos[] = {
        {"", {}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\r\n\r\n", {"a", "b", ""}},
        {"a\rb\r\n", {"a\rb"}},
        {"\r\n\r\n", {"", ""}},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(linhasDe(c.conteudo), c.linhas) << c.conteudo.toStdString();
}

TEST(Ansi, TrimAndStrictWholeNumbers) {
    EXPECT_EQ(apara(QString::fromUtf8("\x01\t  a b \r\n")), "a b");
    EXPECT_EQ(paraInteiro("300"), 300);
    EXPECT_EQ(paraInteiro("000123"), 123);
    EXPECT_EQ(paraInteiro("-5"), -5);
    for (const char* ruim : {"", " 1", "1 ", "1a", "abc", "1.5", "99999999999", "-", "+", "1-2", "0x10"})
        EXPECT_THROW(paraInteiro(QString::fromLatin1(ruim)), Erro) << ruim;
    EXPECT_THROW(paraInteiro(QString::fromLatin1("12\0" "34", 5)), Erro); // not 12
    EXPECT_THROW(paraInteiro(QStringLiteral("١٢")), Erro);                 // non-ASCII digits
}
