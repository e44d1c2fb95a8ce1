#include "OpcoesPrograma.h"
#include "Ambiente.h"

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
} // namespace
