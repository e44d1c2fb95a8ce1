#include "Configuracoes.h"
#include "Ambiente.h"
#include "Ansi.h"
#include "Cifra.h"
#include "Erro.h"
#include "Falsos.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
QByteArray sistema(const QByteArray& conta, const QByteArray& ip, const QByteArray& refresh,
                   const QByteArray& http) {
    return cliptografa(conta) + "\r\n" + cliptografa(ip) + "\r\n" + cliptografa(refresh) + "\r\n" +
           http + "\r\n";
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

// A damaged refresh line is reported, and the periodic timer still gets an
// interval the dialog could set (0 or less never fired again, a non-number
// kept polling every 2 s); the account, the fixed address and the switch
// take what their own lines say, so publication goes on.
TEST(Configuracoes, BadIntervalRaisesTakesTheOtherSettingsAndFallsBackTo300s) {
    const QByteArray casos[] = {sistema("7", "1.2.3.4", "abc", "S"),
                                cliptografa("7") + "\r\n",
                                QByteArray("\x00\x9f\xff\r\r\n\x7f\x80garbage\n\xfe\xfe\xfe", 20),
                                QByteArray(),
                                sistema("7", "", "99999999", "N"),
                                sistema("7", "", "0", "N"),
                                sistema("7", "", "-5", "N"),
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
        const std::optional<TLinhasSistema> linhas = le_sistema(pasta.caminho());
        ASSERT_TRUE(linhas);
        EXPECT_EQ(c.aluguel, linhas->conta);
        EXPECT_EQ(c.ip_fixo, linhas->ipFixo);
        EXPECT_EQ(c.troca_http, linhas->trocaHttp);
        EXPECT_TRUE(c.lidas);
    }
    // What the dialog writes around a damaged line: the three take effect.
    PastaTemp pasta;
    pasta.grava("system.cfg", sistema("7", "1.2.3.4", "abc", "S"));
    TConfiguracoes c{"old", "old", "old", 1234};
    EXPECT_THROW(ler_configuracoes(pasta.caminho(), c), Erro);
    EXPECT_EQ(c.aluguel, "7");
    EXPECT_EQ(c.ip_fixo, "1.2.3.4");
    EXPECT_EQ(c.troca_http, "S");
}

// An unreadable system.cfg changes no setting but the interval, so the
// cycles go on (and retry the read) at 300 s instead of every 2 s.
TEST(Configuracoes, UnreadableFileRaisesKeepsTheSettingsAndFallsBackTo300s) {
    PastaTemp pasta;
    ASSERT_TRUE(QDir(pasta.caminho()).mkdir("system.cfg"));
    TConfiguracoes c{"old", "old", "old", 2000};
    EXPECT_THROW(ler_configuracoes(pasta.caminho(), c), Erro);
    EXPECT_EQ(c.intervaloMs, 300000);
    EXPECT_EQ(c.aluguel, "old");
    EXPECT_FALSE(c.lidas);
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

TEST(Configuracoes, BasesKeysRoundTripInOrderWithDuplicatesAndEmptyLines) {
    PastaTemp pasta;
    const QStringList chaves = {"12#3#Loja Centro", "", "12#3#Loja Centro",
                                "12#4#Ação 'x' \\ \"y\"", QString(999, QChar('k'))};
    grava_bases(pasta.caminho(), chaves);
    EXPECT_EQ(le_bases(pasta.caminho()), chaves);
    EXPECT_EQ(linhasDe(pasta.le("bases.cfg")).size(), chaves.size());
}

TEST(Configuracoes, EmptyBasesChoiceWritesAnEmptyFileAndSpacesAreTrimmedOnRead) {
    PastaTemp pasta;
    grava_bases(pasta.caminho(), {});
    EXPECT_EQ(pasta.le("bases.cfg"), QByteArray());
    EXPECT_TRUE(le_bases(pasta.caminho()).isEmpty());

    grava_bases(pasta.caminho(), {"  1#2#A  "});
    EXPECT_EQ(le_bases(pasta.caminho()), QStringList{"1#2#A"});
}

TEST(Configuracoes, MissingBasesCfgRaisesNamingIt) {
    PastaTemp pasta;
    try {
        le_bases(pasta.caminho());
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("bases.cfg"));
    }
}

TEST(Configuracoes, FailedBasesSaveLeavesThePreviousFileWhole) {
    PastaTemp pasta;
    grava_bases(pasta.caminho(), {"1#1#A"});
    const QByteArray antes = pasta.le("bases.cfg");
    EXPECT_THROW(grava_bases(pasta.arquivo("bases.cfg"), {"x"}), Erro); // a file is no folder
    EXPECT_EQ(pasta.le("bases.cfg"), antes);
}

// The bytes of system.cfg and bases.cfg are the contract with every installed
// site: Windows-1252 text, CR LF line ends, the cipher's multiplier. Written
// down once here; a change to any of them fails these tests.
namespace {
struct CasoSistema {
    const char* porque;
    std::initializer_list<int> sorteados;
    const char* conta;
    const char* ipFixo;
    int segundos;
    bool trocaHttp;
    QByteArray arquivo;
    const char* contaLida;
    const char* ipLido;
};

// One case a row, the stored bytes as they lie in the file.
// clang-format off
const CasoSistema casosSistema[] = {
    {"digits", {3, 5, 2}, "000123", "10.0.0.9", 300, true,
     "3WWWXYZ\r\n5rqoqoqoz\r\n2MJJ\r\nS\r\n", "000123", "10.0.0.9"},
    {"spaces, accented text, a redrawn digit", {4, 3, 6, 8}, " 42 ", "São Paulo", 9000, false,
     "4ThfT\r\n6\xa1" "1\xbdn\x9e\xaf\xc3\xba\xbd\r\n8\xa1\x98\x98\x98\r\nN\r\n", "42",
     "São Paulo"},
    {"empty value, the no-shift fallback", {7, 9}, "", "ðãÖÉ¼¯¢•", 1, false,
     "7\r\n0\xf0\xe3\xd6\xc9\xbc\xaf\xa2\x95\r\n9\xa6\r\nN\r\n", "", "ðãÖÉ¼¯¢•"},
};
// clang-format on
} // namespace

TEST(Configuracoes, SystemCfgBytesAreFixed) {
    for (const CasoSistema& c : casosSistema) {
        PastaTemp pasta;
        DigitosEmOrdem digitos(c.sorteados);
        grava_sistema(pasta.caminho(), QString::fromUtf8(c.conta), QString::fromUtf8(c.ipFixo),
                      c.segundos, c.trocaHttp, digitos.sorteio());
        EXPECT_EQ(pasta.le("system.cfg"), c.arquivo) << c.porque;

        // And the other way: a file with these bytes, as an installed site
        // holds it, reads as these settings.
        PastaTemp instalada;
        instalada.grava("system.cfg", c.arquivo);
        TConfiguracoes lidas;
        ler_configuracoes(instalada.caminho(), lidas);
        EXPECT_EQ(lidas.aluguel, QString::fromUtf8(c.contaLida)) << c.porque;
        EXPECT_EQ(lidas.ip_fixo, QString::fromUtf8(c.ipLido)) << c.porque;
        EXPECT_EQ(lidas.intervaloMs, c.segundos * 1000) << c.porque;
        EXPECT_EQ(lidas.troca_http, c.trocaHttp ? "S" : "N") << c.porque;
    }
}

TEST(Configuracoes, BasesCfgBytesAreFixed) {
    const QStringList chaves = {"123#1#LOJA CENTRO", "€", " 7#2#Ação "};
    const QByteArray arquivo = "5rstdrd\x8d\x90\x8b\x82"
                               "a\x84\x86\x8f\x95\x93\x90\r\n"
                               "9\xf5\r\n"
                               "2:Q=L=[\x01\xfd\x89:\r\n";
    PastaTemp pasta;
    DigitosEmOrdem digitos{5, 9, 2};
    grava_bases(pasta.caminho(), chaves, digitos.sorteio());
    EXPECT_EQ(pasta.le("bases.cfg"), arquivo);

    PastaTemp instalada;
    instalada.grava("bases.cfg", arquivo);
    EXPECT_EQ(le_bases(instalada.caminho()), (QStringList{"123#1#LOJA CENTRO", "€", "7#2#Ação"}));
}

namespace {
// The dialog's save: a folder where bases.cfg cannot be replaced (a folder of
// that name is in its way) after system.cfg was.
void bloqueiaBases(const PastaTemp& pasta) {
    QDir().mkdir(pasta.arquivo("bases.cfg"));
    pasta.grava("bases.cfg/ocupado", "x");
}

void gravaPar(const PastaTemp& pasta) {
    grava_configuracao(pasta.caminho(), {"000023", "10.0.0.1", 60, true, {"23#1#LOJA"}});
}
} // namespace

TEST(Configuracoes, PairedSaveWritesBothFiles) {
    PastaTemp pasta;
    pasta.grava("system.cfg", "xold\r\nx\r\nx300\r\nN\r\n");
    pasta.grava("bases.cfg", "x123#1#LOJA CENTRO\r\n");
    gravaPar(pasta);
    const std::optional<TLinhasSistema> s = le_sistema(pasta.caminho());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->conta, "000023");
    EXPECT_EQ(s->ipFixo, "10.0.0.1");
    EXPECT_EQ(s->refresh, "60");
    EXPECT_EQ(s->trocaHttp, "S");
    EXPECT_EQ(le_bases(pasta.caminho()), QStringList{"23#1#LOJA"});
}

// The scheduler adopts a saved choice without reading the files back: what
// it adopts is what a reading of them would give.
TEST(Configuracoes, ASavedChoiceGivesTheSettingsThatReadingItBackGives) {
    const TConfiguracaoEscolhida escolhas[] = {
        {"000023", "10.0.0.1", 60, true, {"23#1#LOJA"}},
        {" 42 ", " 10.0.0.2\t", REFRESH_MAXIMO, false, {}},
        {"7\u4e2d", "", REFRESH_MINIMO, false, {"7#1#A"}}, // outside the code page
    };
    for (const TConfiguracaoEscolhida& e : escolhas) {
        PastaTemp pasta;
        grava_configuracao(pasta.caminho(), e);
        TConfiguracoes lidas;
        ler_configuracoes(pasta.caminho(), lidas);
        const TConfiguracoes dadas = configuracoesDe(e);
        EXPECT_EQ(dadas.aluguel, lidas.aluguel) << e.conta.toStdString();
        EXPECT_EQ(dadas.ip_fixo, lidas.ip_fixo) << e.conta.toStdString();
        EXPECT_EQ(dadas.troca_http, lidas.troca_http) << e.conta.toStdString();
        EXPECT_EQ(dadas.intervaloMs, lidas.intervaloMs) << e.conta.toStdString();
        EXPECT_TRUE(dadas.lidas);
    }
}

TEST(Configuracoes, PairedSaveWhoseSecondReplaceFailsPutsThePreviousSystemCfgBack) {
    struct Caso {
        QByteArray anterior;
        QByteArray devolvido;
    } casos[] = {
        {cliptografa("000123") + "\r\n" + cliptografa("") + "\r\n" + cliptografa("300") +
             "\r\nN\r\n",
         {}},
        {"x000077\r\nx\rx\r\nx60\r\nN\r\nmore\r\n", {}}, // a lone CR, a fifth line
        {"", {}},
        // Written by hand with LF only: the same lines come back, and the
        // missing final CR LF is added, as after any save.
        {"x000077\nx\nx60\nS\n", "x000077\nx\nx60\nS\n\r\n"},
    };
    for (const Caso& c : casos) {
        PastaTemp pasta;
        pasta.grava("system.cfg", c.anterior);
        bloqueiaBases(pasta);
        try {
            gravaPar(pasta);
            ADD_FAILURE() << "no error";
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains("bases.cfg")) << e.what();
        }
        const QByteArray esperado = c.devolvido.isNull() ? c.anterior : c.devolvido;
        EXPECT_EQ(pasta.le("system.cfg"), esperado) << c.anterior.toStdString();
    }
}

TEST(Configuracoes, PairedSaveWhoseSecondReplaceFailsLeavesNoSystemCfgWhenThereWasNone) {
    PastaTemp pasta;
    bloqueiaBases(pasta);
    EXPECT_THROW(gravaPar(pasta), Erro);
    EXPECT_FALSE(pasta.existe("system.cfg"));
}

TEST(Configuracoes, PairedSaveWhoseFirstReplaceFailsTouchesNeither) {
    PastaTemp pasta;
    QDir().mkdir(pasta.arquivo("system.cfg"));
    pasta.grava("bases.cfg", "x123#1#LOJA CENTRO\r\n");
    EXPECT_THROW(gravaPar(pasta), Erro);
    EXPECT_EQ(pasta.le("bases.cfg"), "x123#1#LOJA CENTRO\r\n");
}
