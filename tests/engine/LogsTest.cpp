#include "Ambiente.h"
#include "Erro.h"
#include "Logs.h"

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
