#include "Ambiente.h"
#include "Ansi.h"
#include "Cifra.h"
#include "Configuracoes.h"
#include "Erro.h"

#include <gtest/gtest.h>

namespace {
QByteArray sistema(const QByteArray& conta, const QByteArray& ip, const QByteArray& refresh,
                   const QByteArray& http) {
    return cliptografa(conta) + "\r\n" + cliptografa(ip) + "\r\n" + cliptografa(refresh) +
           "\r\n" + http + "\r\n";
}
} // namespace

TEST(Configuracoes, MissingFileGivesDefaults) {
    PastaTemp pasta;
    TConfiguracoes c{"9", "1.1.1.1", "S", 5};
    ler_configuracoes(pasta.caminho(), c);
    EXPECT_EQ(c.aluguel, "");
    EXPECT_EQ(c.ip_fixo, "");
    EXPECT_EQ(c.troca_http, "N");
    EXPECT_EQ(c.intervaloMs, 300000);
    EXPECT_FALSE(pasta.existe("system.cfg"));
}

TEST(Configuracoes, WrittenSettingsReadBackTrimmed) {
    PastaTemp pasta;
    grava_sistema(pasta.caminho(), " 000123 ", "  10.0.0.9", 45, true);
    TConfiguracoes c;
    ler_configuracoes(pasta.caminho(), c);
    EXPECT_EQ(c.aluguel, "000123");
    EXPECT_EQ(c.ip_fixo, "10.0.0.9");
    EXPECT_EQ(c.troca_http, "S");
    EXPECT_EQ(c.intervaloMs, 45000);

    const QList<QByteArray> linhas = linhasDe(pasta.le("system.cfg"));
    ASSERT_EQ(linhas.size(), 4);
    EXPECT_EQ(descliptografa(linhas[0]), QByteArray(" 000123 "));
    EXPECT_EQ(linhas[3], "S");
    EXPECT_TRUE(pasta.le("system.cfg").endsWith("\r\nS\r\n"));
}

TEST(Configuracoes, OnlyExactSOnTheFourthLineTurnsHttpOn) {
    struct Caso {
        QByteArray linha4;
        const char* esperado;
    } casos[] = {{"S", "S"}, {"s", "s"}, {"S ", "S "}, {"N", "N"}, {"", ""}};
    for (const Caso& caso : casos) {
        PastaTemp pasta;
        pasta.grava("system.cfg", sistema("1", "", "60", caso.linha4) + "extra line\r\n");
        TConfiguracoes c;
        ler_configuracoes(pasta.caminho(), c);
        EXPECT_EQ(c.troca_http, QString::fromLatin1(caso.esperado));
        EXPECT_EQ(c.intervaloMs, 60000);
    }
}

TEST(Configuracoes, HandWrittenAndLfOnlyLinesRead) {
    PastaTemp pasta;
    pasta.grava("system.cfg", "x000042\nx\nx45\nS");
    TConfiguracoes c;
    ler_configuracoes(pasta.caminho(), c);
    EXPECT_EQ(c.aluguel, "000042");
    EXPECT_EQ(c.ip_fixo, "");
    EXPECT_EQ(c.intervaloMs, 45000);
    EXPECT_EQ(c.troca_http, "S");
}

// A damaged file must not leave half of its garbage in the running settings,
// and the periodic timer must still get an interval the dialog could set:
// 0 or less never fired again, a non-number kept polling every 2 s.
TEST(Configuracoes, BadIntervalRaisesKeepsTheOtherSettingsAndFallsBackTo300s) {
    const QByteArray casos[] = {sistema("7", "1.2.3.4", "abc", "S"), cliptografa("7") + "\r\n",
                                QByteArray("\x00\x9f\xff\r\r\n\x7f\x80garbage\n\xfe\xfe\xfe", 20),
                                QByteArray(), sistema("7", "", "99999999", "N"),
                                sistema("7", "", "0", "N"), sistema("7", "", "-5", "N"),
                                sistema("7", "", "9001", "N"),
                                sistema("7", "", "99999999999999999999", "N")};
    for (const QByteArray& conteudo : casos) {
        PastaTemp pasta;
        pasta.grava("system.cfg", conteudo);
        TConfiguracoes c{"old", "old", "old", 1234};
        try {
            ler_configuracoes(pasta.caminho(), c);
            ADD_FAILURE() << "no error for " << conteudo.toStdString();
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains("system.cfg")) << e.what();
        }
        EXPECT_EQ(c.intervaloMs, 300000);
        EXPECT_EQ(c.aluguel, "old");
        EXPECT_EQ(c.ip_fixo, "old");
        EXPECT_EQ(c.troca_http, "old");
    }
}

TEST(Configuracoes, IntervalBoundsAreTheDialogs) {
    EXPECT_EQ(intervaloDe("1"), 1000);
    EXPECT_EQ(intervaloDe("9000"), 9000000);
    EXPECT_EQ(intervaloDe("+60"), 60000);
}

TEST(Configuracoes, UnreadableFileRaises) {
    PastaTemp pasta;
    QDir().mkdir(pasta.arquivo("system.cfg")); // a folder where the file should be
    TConfiguracoes c;
    EXPECT_THROW(ler_configuracoes(pasta.caminho(), c), Erro);
}

TEST(Bases, KeysRoundTripInOrderWithDuplicatesAndEmptyLines) {
    PastaTemp pasta;
    const QStringList chaves = {"12#3#Loja Centro", "", "12#3#Loja Centro", "12#4#Ação 'x' \\ \"y\"",
                                QString(999, QChar('k'))};
    grava_bases(pasta.caminho(), chaves);
    EXPECT_EQ(le_bases(pasta.caminho()), chaves);
    EXPECT_EQ(linhasDe(pasta.le("bases.cfg")).size(), chaves.size());
}

TEST(Bases, EmptyChoiceWritesAnEmptyFileAndSpacesAreTrimmedOnRead) {
    PastaTemp pasta;
    grava_bases(pasta.caminho(), {});
    EXPECT_EQ(pasta.le("bases.cfg"), QByteArray());
    EXPECT_TRUE(le_bases(pasta.caminho()).isEmpty());

    grava_bases(pasta.caminho(), {"  1#2#A  "});
    EXPECT_EQ(le_bases(pasta.caminho()), QStringList{"1#2#A"});
}

TEST(Bases, MissingFileRaisesNamingIt) {
    PastaTemp pasta;
    try {
        le_bases(pasta.caminho());
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("bases.cfg"));
    }
}

TEST(Bases, FailedSaveLeavesThePreviousFileWhole) {
    PastaTemp pasta;
    grava_bases(pasta.caminho(), {"1#1#A"});
    const QByteArray antes = pasta.le("bases.cfg");
    EXPECT_THROW(grava_bases(pasta.arquivo("bases.cfg"), {"x"}), Erro); // a file is no folder
    EXPECT_EQ(pasta.le("bases.cfg"), antes);
}
