#include "DiagnosticoConexao.h"
#include "Ambiente.h"
#include "ServidorHttp.h"

#include <QFile>
#include <errmsg.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
TEST(DiagnosticoConexao, DizPorQueUmaPortaNaoAtende) {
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

// With no option file for the library, the explanation says what stands at
// its name: nothing, or a link that leads nowhere (not "there is none").
TEST(DiagnosticoConexao, NamesWhatStandsWhereTheOptionFileShouldBe) {
    struct Caso {
        const char* nome;
        // Makes the name in `pasta`; `cnf` is its path.
        void (*prepara)(const PastaTemp& pasta, const QByteArray& cnf);
        const char* trecho; // "%1": the option file, "%2": what the link names
    } casos[] = {
        {"absent", [](const PastaTemp&, const QByteArray&) {}, "Não existe %1,"},
        {"dangling link",
         [](const PastaTemp& p, const QByteArray& cnf) {
             ASSERT_EQ(
                 symlink(QFile::encodeName(p.arquivo("central.cnf")).constData(), cnf.constData()),
                 0);
         },
         "%1 é um link simbólico para %2, que não existe,"},
        {"link to itself",
         [](const PastaTemp&, const QByteArray& cnf) {
             ASSERT_EQ(symlink(cnf.constData(), cnf.constData()), 0);
         },
         "%1 é um link simbólico em laço"},
        {"loop of two links",
         [](const PastaTemp& p, const QByteArray& cnf) {
             const QByteArray outro = QFile::encodeName(p.arquivo("outro.cnf"));
             ASSERT_EQ(symlink(outro.constData(), cnf.constData()), 0);
             ASSERT_EQ(symlink(cnf.constData(), outro.constData()), 0);
         },
         "%1 é um link simbólico em laço"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        PastaTemp pasta;
        const QString cnf = pasta.arquivo("norvaleip.cnf");
        c.prepara(pasta, QFile::encodeName(cnf));
        const QString texto =
            explicaFalhaDeConexao(CR_CONNECTION_ERROR, "client text", cnf, false, 0, 10);
        const QString esperado =
            QString::fromUtf8(c.trecho).replace("%1", cnf).replace("%2", QFile::symLinkTarget(cnf));
        EXPECT_TRUE(texto.contains(esperado)) << texto.toStdString();
        EXPECT_TRUE(texto.endsWith("(client text)")) << texto.toStdString();
    }
}
} // namespace
