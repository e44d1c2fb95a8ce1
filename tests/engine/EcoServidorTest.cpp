// The eco_servidor tool: a real process answering pega_ip over loopback.
#include "Ambiente.h"
#include "ClienteCurl.h"
#include "Logs.h"
#include "PegaIp.h"
#include "ServidorHttp.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

TEST(EcoServidor, AnswersTheAddressOfItsFileRereadOnEveryRequest) {
    const QString programa =
        QCoreApplication::applicationDirPath() + QStringLiteral("/tools/eco_servidor");
    ASSERT_TRUE(QFile::exists(programa)) << programa.toStdString() << " not built";
    PastaTemp pasta;
    pasta.grava("ip.txt", "198.51.100.7\r\n");
    QProcess eco;
    eco.start(programa, {"--port", "0", "--file", pasta.arquivo("ip.txt")});
    ASSERT_TRUE(eco.waitForStarted(5000));
    QByteArray saida;
    while (!saida.contains('\n') && eco.waitForReadyRead(5000))
        saida += eco.readAllStandardOutput();
    ASSERT_TRUE(saida.startsWith("listening on 127.0.0.1:")) << saida.toStdString();
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/").arg(QString::fromLatin1(saida.mid(23).trimmed()));

    TClienteCurl http;
    TLogs logs(pasta.caminho());
    EXPECT_EQ(http.get(url), corpoEco("198.51.100.7"));
    EXPECT_EQ(pega_ip(pasta.caminho(), "", url, http, logs), "198.51.100.7");
    pasta.grava("ip.txt", "198.51.100.8\n");
    EXPECT_EQ(pega_ip(pasta.caminho(), "", url, http, logs), "198.51.100.8");
    pasta.grava("ip.txt", "1.2.3\n");
    EXPECT_EQ(pega_ip(pasta.caminho(), "", url, http, logs), "off");
    EXPECT_FALSE(pasta.existe("teste_ip.cfg"));

    eco.terminate(); // SIGTERM
    ASSERT_TRUE(eco.waitForFinished(5000));
    EXPECT_EQ(eco.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(eco.exitCode(), 0);
}
