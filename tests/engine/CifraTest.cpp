#include "Cifra.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <set>

namespace {
QByteArray todosOsBytesMenosQuebras(int inicio, int tamanho) {
    QByteArray s;
    for (int i = 0; s.size() < tamanho; ++i) {
        const char b = static_cast<char>((inicio + i) % 256);
        if (b != '\r' && b != '\n')
            s.append(b);
    }
    return s;
}
} // namespace

TEST(Cifra, EveryByteValueRoundTripsAndNoStoredLineHoldsALineBreak) {
    QRandomGenerator sorteio(42);
    std::set<char> digitos;
    for (int tamanho : {1, 2, 5, 17, 254, 300}) {
        for (int inicio = 0; inicio < 256; ++inicio) {
            const QByteArray plano = todosOsBytesMenosQuebras(inicio, tamanho);
            const QByteArray guardado = cliptografa(plano, sorteio);
            ASSERT_EQ(guardado.size(), plano.size() + 1);
            ASSERT_FALSE(guardado.contains('\r') || guardado.contains('\n'))
                << "size " << tamanho << " start " << inicio;
            ASSERT_EQ(descliptografa(guardado), plano) << "size " << tamanho << " start " << inicio;
            digitos.insert(guardado.at(0));
        }
    }
    // Short values can take any digit; long ones with every byte fall back to "0".
    for (char d = '2'; d <= '9'; ++d)
        EXPECT_TRUE(digitos.count(d)) << d;
    EXPECT_TRUE(digitos.count('0'));
}

TEST(Cifra, SingleByteValuesUseEveryDigitThatKeepsTheLineWhole) {
    QRandomGenerator sorteio(7);
    for (int b = 0; b < 256; ++b) {
        if (b == '\r' || b == '\n')
            continue;
        const QByteArray plano(1, static_cast<char>(b));
        std::set<char> vistos;
        for (int i = 0; i < 200; ++i) {
            const QByteArray g = cliptografa(plano, sorteio);
            ASSERT_EQ(descliptografa(g), plano);
            ASSERT_FALSE(g.contains('\r') || g.contains('\n'));
            vistos.insert(g.at(0));
        }
        // A single byte can never rule out all eight digits.
        EXPECT_GE(vistos.size(), 6u) << "byte " << b;
        EXPECT_FALSE(vistos.count('0')) << "byte " << b;
    }
}

TEST(Cifra, EmptyAndDegenerateForms) {
    const QByteArray vazio = cliptografa(QByteArray());
    ASSERT_EQ(vazio.size(), 1);
    EXPECT_GE(vazio.at(0), '2');
    EXPECT_LE(vazio.at(0), '9');
    EXPECT_EQ(descliptografa(vazio), QByteArray());
    EXPECT_EQ(descliptografa("7"), QByteArray());
    EXPECT_EQ(descliptografa(""), QByteArray());
    // A first character that is not a digit means no shift: hand-written lines read as typed.
    EXPECT_EQ(descliptografa("x000123"), QByteArray("000123"));
    EXPECT_EQ(descliptografa(" 10.0.0.1"), QByteArray("10.0.0.1"));
    EXPECT_EQ(descliptografa("0abc"), QByteArray("abc"));
}

TEST(Cifra, SameValueUsuallyEnciphersDifferently) {
    std::set<QByteArray> formas;
    for (int i = 0; i < 50; ++i)
        formas.insert(cliptografa("000123"));
    EXPECT_GT(formas.size(), 1u);
    for (const QByteArray& f : formas)
        EXPECT_EQ(descliptografa(f), QByteArray("000123"));
}
