#include "Cifra.h"
#include "Falsos.h"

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

// Stored lines are the file format of every installed site: these bytes must
// never change, whatever else does (multiplier, digit rule, byte arithmetic).
TEST(Cifra, KnownBytesForEveryDigit) {
    struct Caso {
        std::initializer_list<int> sorteados;
        QByteArray plano;
        QByteArray guardado;
    } casos[] = {
        // clang-format off
        {{2}, "A\xff", "2[\x19"},
        {{3}, "A\xff", "3h&"},
        {{4}, "A\xff", "4u3"},
        {{5}, "A\xff", "5\x82@"},
        {{6}, "A\xff", "6\x8fM"},
        {{7}, "A\xff", "7\x9cZ"},
        {{8}, "A\xff", "8\xa9g"},
        {{9}, "A\xff", "9\xb6t"},
        {{7}, "", "7"},
        // Digit 3 would turn the "\xe3" into LF: it is drawn again.
        {{3, 3, 6}, "S\xe3o Paulo", "6\xa1" "1\xbdn\x9e\xaf\xc3\xba\xbd"},
        // Every digit 2-9 would put a line break into this value: stored as is.
        {{}, "\xf0\xe3\xd6\xc9\xbc\xaf\xa2\x95", "0\xf0\xe3\xd6\xc9\xbc\xaf\xa2\x95"},
        // clang-format on
    };
    for (const Caso& c : casos) {
        DigitosEmOrdem digitos(c.sorteados);
        const std::string bytes = c.guardado.toHex(' ').toStdString();
        EXPECT_EQ(cliptografa(c.plano, digitos.sorteio()), c.guardado) << bytes;
        EXPECT_EQ(digitos.usados(), qsizetype(c.sorteados.size())) << bytes;
        EXPECT_EQ(descliptografa(c.guardado), c.plano) << bytes;
    }
    // What a plain shift by 3 would have stored, read back as its digit says.
    EXPECT_EQ(descliptografa("3z\n\x96Gw\x88\x9c\x93\x96"), QByteArray("S\xe3o Paulo"));
}

TEST(Cifra, ASourceThatNeverFitsCannotHangTheSave) {
    // Only digits that break this value's line, or none at all.
    const SorteioDigito ruim = [] { return 3; };
    const QByteArray g = cliptografa("S\xe3o Paulo", ruim);
    EXPECT_NE(g.at(0), '3');
    EXPECT_FALSE(g.contains('\n') || g.contains('\r'));
    EXPECT_EQ(descliptografa(g), QByteArray("S\xe3o Paulo"));
}
