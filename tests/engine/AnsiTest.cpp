/*
 * Pins the text conversions between program strings and single-byte files: a byte round trip, line
 * splitting, trimming, and a number parser that raises Erro unless the whole text is a number.
 */
#include "Ansi.h"
#include "Erro.h"

#include <gtest/gtest.h>

TEST(Ansi, ConversionRoundTripsEveryByte) {
    QByteArray todos;
    for (int b = 0; b < 256; ++b)
        todos.append(static_cast<char>(b));
    EXPECT_EQ(paraAnsi(deAnsi(todos)), todos);
    // The euro sign at 0x80 is Windows-1252; in Latin-1 that byte is a control character.
    EXPECT_EQ(paraAnsi(QStringLiteral("ação €")), QByteArray("a\xe7\xe3o \x80"));
    // A character with no byte in the code page becomes one question mark.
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
    for (const char* ruim :
         {"", " 1", "1 ", "1a", "abc", "1.5", "99999999999", "-", "+", "1-2", "0x10"})
        EXPECT_THROW(paraInteiro(QString::fromLatin1(ruim)), Erro) << ruim;
    // The length 5 keeps the NUL and the digits after it; the literal is split because \034 would
    // be read as one octal escape.
    EXPECT_THROW(paraInteiro(QString::fromLatin1("12\0"
                                                 "34",
                                                 5)),
                 Erro);                                    // not 12
    EXPECT_THROW(paraInteiro(QStringLiteral("١٢")), Erro); // non-ASCII digits
}
