#include "Logs.h"
#include "Ambiente.h"
#include "Erro.h"

#include <gtest/gtest.h>

TEST(Logs, EachFileHoldsOnlyTheLastMessageInWindows1252) {
    PastaTemp pasta;
    TLogs logs(pasta.caminho());
    logs.salva_log("Erro ip: first");
    logs.salva_log(QStringLiteral("Erro data1: conexão recusada"));
    logs.salva_log1("Erro data0: ");
    logs.salva_log2("");
    EXPECT_EQ(pasta.le("salva.log"), QByteArray("Erro data1: conex\xe3o recusada\r\n"));
    EXPECT_EQ(pasta.le("salva1.log"), QByteArray("Erro data0: \r\n"));
    EXPECT_EQ(pasta.le("salva2.log"), QByteArray("\r\n"));
}

TEST(Logs, UnwritableFolderRaisesNamingTheFile) {
    PastaTemp pasta;
    pasta.grava("naopasta", "x");
    TLogs logs(pasta.arquivo("naopasta")); // a regular file cannot hold files
    try {
        logs.salva_log("Erro ip: x");
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("salva.log")) << e.what();
    }
}

// A message carries texts from servers, files and replies: their control
// bytes are written as "?", so every log stays one line that no viewer
// draws differently.
TEST(Logs, ControlCharactersFromOutsideAreWrittenAsQuestionMarks) {
    struct Caso {
        const char* nome;
        QString mensagem;
        QByteArray linha;
    } casos[] = {
        {"NUL", QStringLiteral("Erro data2: account '1") + QChar(0) + QStringLiteral("2'"),
         "Erro data2: account '1?2'"},
        {"lone CR", QStringLiteral("Erro ip: HTTP/1.1 500 bad\rreason"),
         "Erro ip: HTTP/1.1 500 bad?reason"},
        {"LF", QStringLiteral("Erro data1: a\nb"), "Erro data1: a?b"},
        {"CR LF", QStringLiteral("Erro data1: a\r\nb"), "Erro data1: a??b"},
        {"escape, tab, unit separator, DEL", QStringLiteral("x\x1b[2J\t\x1f\x7fy"), "x?[2J???y"},
    };
    PastaTemp pasta;
    TLogs logs(pasta.caminho());
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        logs.salva_log(c.mensagem);
        logs.salva_log1(c.mensagem);
        logs.salva_log2(c.mensagem);
        for (const char* arquivo : {"salva.log", "salva1.log", "salva2.log"})
            EXPECT_EQ(pasta.le(arquivo), c.linha + "\r\n") << arquivo;
    }
}
