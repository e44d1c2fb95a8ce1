#include "DiagnosticoConexao.h"
#include "Ambiente.h"
#include "Conexao.h"
#include "Erro.h"
#include "ServidorHttp.h"

#include <QDir>
#include <QFile>
#include <errmsg.h>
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
        // A name is never looked up a second time: nothing to tell.
        {"name", QStringLiteral("localhost"), fechada.porta(), QString()},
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
void gravaPrivado(const PastaTemp& pasta, const QString& nome, const QByteArray& texto) {
    QDir(pasta.caminho()).mkpath(QFileInfo(pasta.arquivo(nome)).path());
    pasta.grava(nome, texto);
    QFile::setPermissions(pasta.arquivo(nome), QFile::ReadOwner | QFile::WriteOwner);
}

// Where the failed connection went, as the client library read it: settings
// pulled in with !include and !includedir count, the last value of a key
// wins, and a name the library could not resolve is not looked up again.
TEST(DiagnosticoConexao, ExplainsWhereTheClientLibraryTriedFollowingIncludes) {
    PortaFechada fechada;
    const QByteArray porta = QByteArray::number(fechada.porta());
    const QString recusada =
        QStringLiteral("em 127.0.0.1, porta %1: a conexão foi recusada").arg(fechada.porta());
    struct Caso {
        const char* nome;
        QByteArray cnf;
        std::vector<std::pair<QString, QByteArray>> outros;
        unsigned int codigo;
        QString trecho;
        QString ausente;
    };
    const Caso casos[] = {
        {"include",
         "[client]\nhost=192.0.2.1\nport=3306\n!include rede.cnf\nuser=x\n",
         {{"rede.cnf", "[client]\nhost=127.0.0.1\nport=" + porta + "\n[outro]\nport=9\n"}},
         CR_CONN_HOST_ERROR,
         recusada,
         QStringLiteral("192.0.2.1")},
        // The library reads the folder's my.cnf alone.
        {"includedir",
         "[client]\nport=1\n!includedir conf.d\n",
         {{"conf.d/my.cnf", "[client]\nhost=127.0.0.1\nport=" + porta + "\n"},
          {"conf.d/10-outro.cnf", "[client]\nport=2\n"},
          {"conf.d/ignorado.txt", "[client]\nport=3\n"}},
         CR_CONNECTION_ERROR,
         recusada,
         QStringLiteral("porta 1")},
        {"client_mariadb_group",
         "[client]\nhost=192.0.2.1\n[client-mariadb]\nhost=127.0.0.1\nport=" + porta + "\n",
         {},
         CR_CONN_HOST_ERROR,
         recusada,
         QStringLiteral("192.0.2.1")},
        // The library drops a file that starts with a byte-order mark whole,
        // and tries its own default, the local socket.
        {"byte_order_mark",
         "\xEF\xBB\xBF[client]\nhost=127.0.0.1\nport=" + porta + "\n",
         {},
         CR_CONNECTION_ERROR,
         QStringLiteral("em o soquete local /run/mysqld/mysqld.sock"),
         QStringLiteral("127.0.0.1")},
        // It takes the protocol as a number: "tcp" reads 0, the default.
        {"protocol_in_words",
         "[client]\nhost=localhost\nprotocol=tcp\nport=" + porta + "\n",
         {},
         CR_CONNECTION_ERROR,
         QStringLiteral("em o soquete local"),
         QStringLiteral("porta")},
        {"unknown_host",
         "[client]\nhost=localhost\nprotocol=1\nport=" + porta + "\n",
         {},
         CR_UNKNOWN_HOST,
         QStringLiteral("em localhost, porta %1: o nome do servidor não pôde ser resolvido")
             .arg(fechada.porta()),
         QStringLiteral("recusada")},
        {"named_host",
         "[client]\nhost=localhost\nprotocol=1\nport=" + porta + "\n",
         {},
         CR_CONN_HOST_ERROR,
         // A name is not looked up again: the client's error number gives the cause.
         QStringLiteral("em localhost, porta %1: o servidor central não pôde ser alcançado "
                        "(recusou a conexão, não há rota ou não respondeu). As configurações")
             .arg(fechada.porta()),
         QStringLiteral("recusada")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        PastaTemp pasta;
        gravaPrivado(pasta, QStringLiteral("norvaleip.cnf"), c.cnf);
        for (const auto& [nome, texto] : c.outros)
            gravaPrivado(pasta, nome, texto);
        const QString texto = explicaFalhaDeConexao(c.codigo, QStringLiteral("texto do cliente"),
                                                    pasta.arquivo("norvaleip.cnf"), true, 0, 10);
        EXPECT_TRUE(texto.contains(c.trecho)) << texto.toStdString();
        EXPECT_FALSE(texto.contains(c.ausente)) << texto.toStdString();
    }
}

// The same through a real failed open.
TEST(DiagnosticoConexao, AFailedOpenNamesTheHostAndPortOfAnIncludedFile) {
    PortaFechada fechada;
    PastaTemp pasta;
    gravaPrivado(pasta, QStringLiteral("norvaleip.cnf"), "[client]\n!include conexao/rede.cnf\n");
    gravaPrivado(pasta, QStringLiteral("conexao/rede.cnf"),
                 "[client]\nhost=127.0.0.1\nport=" + QByteArray::number(fechada.porta()) + "\n");
    TConexao db(pasta.caminho());
    try {
        db.abrir();
        FAIL() << "opened a connection to a closed port";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.naJanela().contains(QStringLiteral("em 127.0.0.1, porta %1: a conexão foi "
                                                         "recusada")
                                              .arg(fechada.porta())))
            << e.what();
    }
}

// Rather than let the library drop the file and try its defaults, an open
// refuses a file that starts with a byte-order mark, naming it.
TEST(DiagnosticoConexao, AFileStartingWithAByteOrderMarkIsRefusedNamingIt) {
    PortaFechada fechada;
    PastaTemp pasta;
    gravaPrivado(
        pasta, QStringLiteral("norvaleip.cnf"),
        "\xEF\xBB\xBF[client]\nhost=127.0.0.1\nport=" + QByteArray::number(fechada.porta()) + "\n");
    TConexao db(pasta.caminho());
    try {
        db.abrir();
        FAIL() << "opened a connection";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.naJanela().contains(pasta.arquivo("norvaleip.cnf"))) << e.what();
        EXPECT_TRUE(e.naJanela().contains(QStringLiteral("(BOM)"))) << e.what();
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
