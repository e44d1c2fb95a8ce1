#include "LinhaBase.h"
#include "ContaAluguel.h"

#include <gtest/gtest.h>

TEST(LinhaBase, LayoutOfABranchLine) {
    struct Caso {
        TFilialConta filial;
        const char* linha;
    } casos[] = {
        {{"123#2#LOJA", "123", "2", "LOJA", "11.111.111/0002-22", "Loja Dois"},
         "000002-LOJA     => Loja Dois                      Cnpj: 11.111.111/0002-22 "
         "[Controle:123#2#LOJA]"},
        // Columns are cut to their width; the key keeps the whole description.
        {{"123#1#MATRIZ CENTRAL", "123", "1", "MATRIZ CENTRAL", "11.111.111/0001-11",
          "Uma razão social bem mais longa que trinta"},
         "000001-MATRIZ C => Uma razão social bem mais long Cnpj: 11.111.111/0001-11 "
         "[Controle:123#1#MATRIZ CENTRAL]"},
        // NULL columns read as empty; a seven-digit branch is not cut.
        {{"9#1234567#", "9", "1234567", "", "", ""},
         "1234567-         =>                                Cnpj:                    "
         "[Controle:9#1234567#]"},
    };
    for (const Caso& c : casos) {
        const QString linha = linhaDaFilial(c.filial);
        EXPECT_EQ(linha, QString::fromUtf8(c.linha));
        EXPECT_EQ(chaveDaLinha(linha), c.filial.chave);
    }
}

TEST(LinhaBase, KeyAfterTheFirstMarker) {
    struct Caso {
        QString linha;
        QString chave;
    } casos[] = {
        {"x [Controle:1#2#A]", "1#2#A"},
        {"x [Controle:]", ""},
        {"no marker at all", ""},
        {"x [Controle:", ""},
        // A description that holds the marker shadows the key.
        {"[Controle:a] [Controle:1#2#A]", "a] [Controle:1#2#A"},
        {"x [Controle:" + QString(999, 'k') + "]", QString(999, 'k')},
        {"x [Controle:" + QString(1200, 'k') + "]", QString(999, 'k')},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(chaveDaLinha(c.linha), c.chave) << c.linha.left(60).toStdString();
}

// A stored key checks only its own branch: a key that merely contains
// another (another account's "123" holds "23") is a different base.
TEST(LinhaBase, CheckedOnlyByAWholeStoredKey) {
    const QStringList gravadas = {"123#1#LOJA CENTRO", "7#2#LOJA", "", "  8#1#X  "};
    struct Caso {
        const char* chave;
        bool marcada;
        const char* porque;
    } casos[] = {
        {"123#1#LOJA CENTRO", true, "exact match"},
        {"23#1#LOJA", false, "a stored key contains it (another account)"},
        {"3#1#LOJA", false, "a stored key contains it"},
        {"123#1#LOJA", false, "the beginning of a stored key"},
        {"17#2#LOJA", false, "it contains a stored key"},
        {"7#2#LOJA NOVA", false, "it contains a stored key"},
        {"", false, "the empty key, though an empty line is stored"},
        {"   ", false, "blank"},
        {"8#1#X", true, "the stored key is trimmed as it is read"},
        {" 7#2#LOJA ", true, "the line's key is trimmed the same way"},
        {"7#2#loja", false, "case counts"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(chaveGravada(QString::fromUtf8(c.chave), gravadas), c.marcada) << c.porque;
    EXPECT_FALSE(chaveGravada(QStringLiteral("7#2#LOJA"), {}));
}
