#include "AbreConexao.h"
#include "Ambiente.h"
#include "Ansi.h"
#include "Erro.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString prefixoFechamento = QStringLiteral("Erro data0: ");
const QString prefixoAbertura = QStringLiteral("Erro data1: ");

TEST(AbreConexao, OpensWithoutWritingALog) {
    PastaTemp pasta;
    gravaCnf(pasta);
    TConexao db(pasta.caminho());
    TLogs logs(pasta.caminho());
    QString erro = QStringLiteral("de antes");

    EXPECT_TRUE(abreComFechamento(db, logs, prefixoFechamento, prefixoAbertura, &erro));
    EXPECT_TRUE(db.estaAberta());
    EXPECT_EQ(erro, "");
    EXPECT_FALSE(pasta.existe("salva.log"));
    EXPECT_FALSE(pasta.existe("salva1.log"));
}

struct CasoFalha {
    const char* nome;
    void (*prepara)(const PastaTemp&);
    const char* trecho;
    // In the English message the journal and STATUS= get.
    const char* trechoDiario;
};

class AbreConexaoFalha : public ::testing::TestWithParam<CasoFalha> {};

// A failed open leaves one line in salva.log, in the window's Portuguese
// wording; the close after it succeeds, so salva1.log is never written.
TEST_P(AbreConexaoFalha, FailureWritesOneLineToSalvaLog) {
    PastaTemp pasta;
    GetParam().prepara(pasta);
    TConexao db(pasta.caminho());
    TLogs logs(pasta.caminho());

    QString mensagemAbrir;
    QString diario;
    try {
        TConexao outra(pasta.caminho());
        outra.abrir();
    } catch (const Erro& e) {
        mensagemAbrir = e.naJanela();
        diario = e.mensagem();
    }
    ASSERT_FALSE(mensagemAbrir.isEmpty());
    EXPECT_TRUE(diario.contains(GetParam().trechoDiario)) << diario.toStdString();

    // The caller gets both: the English message for the journal and the
    // status, the window wording for a box.
    QString erro;
    QString naJanela;
    EXPECT_FALSE(abreComFechamento(db, logs, prefixoFechamento, prefixoAbertura, &erro, &naJanela));
    EXPECT_FALSE(db.estaAberta());
    EXPECT_EQ(erro, diario);
    EXPECT_EQ(naJanela, mensagemAbrir);
    EXPECT_TRUE(naJanela.contains(GetParam().trecho)) << naJanela.toStdString();
    EXPECT_EQ(pasta.le("salva.log"), paraAnsi(prefixoAbertura + mensagemAbrir) + "\r\n");
    EXPECT_FALSE(pasta.existe("salva1.log"));

    // Without a place for the message the result is the same.
    EXPECT_FALSE(abreComFechamento(db, logs, prefixoFechamento, prefixoAbertura));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, AbreConexaoFalha,
    ::testing::Values(CasoFalha{"PortaFechada", gravaCnfPortaFechada,
                                "Sem conexão com o banco central em 127.0.0.1", "settings in"},
                      CasoFalha{"ArquivoAbertoATodos",
                                [](const PastaTemp& p) {
                                    gravaCnf(p);
                                    ::chmod(QFile::encodeName(p.arquivo("norvaleip.cnf")), 0644);
                                },
                                "pode ser lido ou alterado por qualquer usuário",
                                "may be read or changed by any user"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(AbreConexao, ALogThatCannotBeWrittenRaises) {
    PastaTemp pasta;
    gravaCnfPortaFechada(pasta);
    // A plain file where the log folder should be: no file can be made in it,
    // whoever runs the test.
    pasta.grava("nao-e-pasta", "x");
    TConexao db(pasta.caminho());
    TLogs logs(pasta.arquivo("nao-e-pasta"));

    QString erro;
    try {
        abreComFechamento(db, logs, prefixoFechamento, prefixoAbertura, &erro);
        ADD_FAILURE() << "a log that cannot be written must raise";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("salva.log")) << e.mensagem().toStdString();
    }
    EXPECT_FALSE(db.estaAberta());
    EXPECT_FALSE(erro.isEmpty()) << "the open message is kept even when the log fails";
}

} // namespace
