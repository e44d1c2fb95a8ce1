#include "OpcoesPrograma.h"
#include "Ambiente.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's own group of norvaleip.cnf (the supervisor code's letters)
// is read beside the client library: a FIFO there leaves the built-in letters
// instead of holding the login, and a link to a closed file is followed.
TEST(OpcoesPrograma, FifoLeavesTheDefaultsAndALinkIsFollowed) {
    PastaTemp pasta;
    const QByteArray cnf = QFile::encodeName(pasta.arquivo("norvaleip.cnf"));
    ASSERT_EQ(mkfifo(cnf.constData(), 0640), 0);
    TOpcoesPrograma opcoes = leOpcoesPrograma(pasta.caminho());
    EXPECT_EQ(opcoes.letraPar, QLatin1Char('P'));
    EXPECT_EQ(opcoes.letraImpar, QLatin1Char('I'));

    PastaTemp fora;
    fora.grava("central.cnf", "[norvaleip]\nletra-par=X\nletra-impar=Y\n");
    ASSERT_EQ(unlink(cnf.constData()), 0);
    ASSERT_EQ(symlink(QFile::encodeName(fora.arquivo("central.cnf")).constData(), cnf.constData()),
              0);
    opcoes = leOpcoesPrograma(pasta.caminho());
    EXPECT_EQ(opcoes.letraPar, QLatin1Char('X'));
    EXPECT_EQ(opcoes.letraImpar, QLatin1Char('Y'));
}

struct CasoLetras {
    const char* cnf;
    char par;
    char impar;
    // A folder conf.d beside it with this file and text.
    const char* incluido = nullptr;
    const char* textoIncluido = nullptr;
};

class OpcoesProgramaLetras : public ::testing::TestWithParam<CasoLetras> {};

TEST_P(OpcoesProgramaLetras, ReadsTheLettersOfGroupNorvaleip) {
    PastaTemp pasta;
    if (GetParam().cnf)
        pasta.grava(QStringLiteral("norvaleip.cnf"), GetParam().cnf);
    if (GetParam().incluido) {
        ASSERT_TRUE(QDir(pasta.caminho()).mkdir(QStringLiteral("conf.d")));
        pasta.grava(QStringLiteral("conf.d/") + QLatin1String(GetParam().incluido),
                    GetParam().textoIncluido);
    }
    const TOpcoesPrograma o = leOpcoesPrograma(pasta.caminho());
    EXPECT_EQ(o.letraPar, QLatin1Char(GetParam().par));
    EXPECT_EQ(o.letraImpar, QLatin1Char(GetParam().impar));
}

INSTANTIATE_TEST_SUITE_P(
    Arquivos, OpcoesProgramaLetras,
    ::testing::Values(
        CasoLetras{nullptr, 'P', 'I'},
        CasoLetras{"[client]\nhost=x\n[norvaleip]\nletra-par=K\nletra-impar=M\n", 'K', 'M'},
        CasoLetras{"[NorvaleIP]\r\n  letra_par = K  \r\n; note\r\n# note\r\nletra_impar='M'\r\n",
                   'K', 'M'},
        CasoLetras{"[norvaleip]\nletra-par=K # chosen by the vendor\n", 'K', 'I'},
        CasoLetras{"[client]\nletra-par=K\nletra-impar=M\n", 'P', 'I'},
        CasoLetras{"[norvaleip]\nletra-par=k\nletra-impar=MM\n", 'P', 'I'},
        CasoLetras{"[norvaleip]\nletra-par=Ç\nletra-impar=1\n", 'P', 'I'},
        CasoLetras{"[norvaleip]\nletra-par=M\nletra-impar=M\n", 'P', 'I'},
        CasoLetras{"[norvaleip]\nletra-par=I\n", 'P', 'I'},
        CasoLetras{"[norvaleip]\nletra-par=K\n[other]\nletra-impar=M\n", 'K', 'I'},
        // Includes as the client library follows them: a folder gives its
        // my.cnf alone, and a later value wins.
        CasoLetras{"[norvaleip]\nletra-par=K\n!includedir conf.d\n", 'X', 'I', "my.cnf",
                   "[norvaleip]\nletra-par=X\n"},
        CasoLetras{"[norvaleip]\nletra-par=K\n!includedir conf.d\n", 'K', 'I', "outro.cnf",
                   "[norvaleip]\nletra-par=X\n"}));

} // namespace
