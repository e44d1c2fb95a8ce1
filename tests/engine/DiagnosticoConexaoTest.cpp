#include "DiagnosticoConexao.h"
#include "ServidorHttp.h"

#include <gtest/gtest.h>

namespace {
TEST(DiagnosticoConexao, SaysWhyAPortDoesNotAnswer) {
    PortaFechada fechada;
    ServidorHttp aberta;
    struct Caso {
        const char* nome;
        QString host;
        quint16 porta;
        QString trecho; // empty: it connects, nothing to explain
    };
    const Caso casos[] = {
        {"refused", QStringLiteral("127.0.0.1"), fechada.porta(),
         QStringLiteral("a conexão foi recusada")},
        {"listening", QStringLiteral("127.0.0.1"), aberta.porta(), QString()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString motivo = motivoFalhaTcp(c.host, c.porta, 2000);
        if (c.trecho.isEmpty())
            EXPECT_TRUE(motivo.isEmpty()) << motivo.toStdString();
        else
            EXPECT_TRUE(motivo.startsWith(c.trecho)) << motivo.toStdString();
    }
}
} // namespace
