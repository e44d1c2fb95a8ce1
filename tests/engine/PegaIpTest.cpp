// Address detection: extraiEndereco on its own, pega_ip with real libcurl
// against the in-process loopback server, and the eco_servidor tool.
#include "PegaIp.h"
#include "Ambiente.h"
#include "ClienteHttp.h"
#include "Erro.h"
#include "Logs.h"
#include "ServidorHttp.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>
#include <ostream>

// Readable values in failure reports (QString lives in the global namespace).
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
/// Runs extraiEndereco; gives "ERRO: <message>" when it raises.
QString extrai(const QString& corpo) {
    try {
        return extraiEndereco(corpo);
    } catch (const Erro& e) {
        return QStringLiteral("ERRO: ") + e.mensagem();
    }
}

QString erroNaJanela(const QString& trecho, int ate = 91) {
    return QStringLiteral(
               "ERRO: '%1' at characters 77 to %2 of the echo reply is not an IPv4 address")
        .arg(trecho)
        .arg(ate);
}

const QString semEndereco =
    QStringLiteral("ERRO: no address at characters 77 to 91 of the echo reply");

/// A 76-character preamble made of multibyte UTF-8 characters: "ç" (2
/// bytes), "€" (3 bytes) and "😀" (4 bytes, two UTF-16 units).
QByteArray preambuloMultibyte() {
    QByteArray p = "Endere\xc3\xa7o \xe2\x82\xac \xf0\x9f\x98\x80 ";
    const qsizetype caracteres = QString::fromUtf8(p).toUcs4().size();
    return p + QByteArray(76 - caracteres, '.').replace('.', '-');
}
} // namespace

// ---- extraiEndereco -------------------------------------------------------

struct CasoExtrai {
    const char* nome;
    QByteArray corpo; // UTF-8
    QString esperado; // the address, or "ERRO: " + message
};

static void PrintTo(const CasoExtrai& c, std::ostream* os) {
    *os << c.nome;
}

class ExtraiEndereco : public testing::TestWithParam<CasoExtrai> {};

TEST_P(ExtraiEndereco, Tabela) {
    EXPECT_EQ(extrai(QString::fromUtf8(GetParam().corpo)), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ExtraiEndereco,
    testing::Values(
        CasoExtrai{"EnderecoNoCaractere77", corpoEco("201.45.7.19"), "201.45.7.19"},
        CasoExtrai{"ParaNoMenorQue", corpoEco("10.1.2.3", "</h1>"), "10.1.2.3"},
        CasoExtrai{"QuinzeCaracteres", corpoEco("255.255.255.255"), "255.255.255.255"},
        CasoExtrai{"CorpoTerminaNoEndereco", corpoEco("1.2.3.4", ""), "1.2.3.4"},
        CasoExtrai{"JanelaCortaNoCaractere91", corpoEco("255.255.255.2551"), "255.255.255.255"},
        CasoExtrai{"ZerosAEsquerdaComoEscritos", corpoEco("010.001.000.255"), "010.001.000.255"},
        CasoExtrai{"TextoAntesDentroDaJanela", corpoEco("IP: 1.2.3.4</b>"), "1.2.3.4"},
        CasoExtrai{"SinalNaoFazParte", corpoEco("-9.8.7.6"), "9.8.7.6"},
        CasoExtrai{"MultibyteAntesContaUmCaractereCada", preambuloMultibyte() + "172.16.0.1</body>",
                   "172.16.0.1"},
        CasoExtrai{
            "Corpo76Caracteres", preambuloEco(),
            "ERRO: the echo reply has 76 characters; the address must start at character 77"},
        CasoExtrai{"CorpoVazio", "",
                   "ERRO: the echo reply has 0 characters; the address must start at character 77"},
        CasoExtrai{
            "Multibyte76Caracteres", preambuloMultibyte(),
            "ERRO: the echo reply has 76 characters; the address must start at character 77"},
        CasoExtrai{"Octeto256", corpoEco("256.1.1.1"), erroNaJanela("256.1.1.1")},
        CasoExtrai{"TresOctetos", corpoEco("1.2.3"), erroNaJanela("1.2.3")},
        CasoExtrai{"OctetoVazio", corpoEco("1..2.3"), erroNaJanela("1..2.3")},
        CasoExtrai{"CincoOctetos", corpoEco("1.2.3.4.5"), erroNaJanela("1.2.3.4.5")},
        CasoExtrai{"PontoNoFim", corpoEco("1.2.3.4."), erroNaJanela("1.2.3.4.")},
        CasoExtrai{"PontoNoInicio", corpoEco(".1.2.3.4"), erroNaJanela(".1.2.3.4")},
        CasoExtrai{"QuatroDigitos", corpoEco("0001.2.3.4"), erroNaJanela("0001.2.3.4")},
        CasoExtrai{"SoDigitos", corpoEco("12345"), erroNaJanela("12345")},
        CasoExtrai{"CorpoCurtoDepoisDo76", corpoEco("1.2.", ""), erroNaJanela("1.2.", 80)},
        CasoExtrai{"SemDigitos", corpoEco("unknown</body></html>"), semEndereco},
        CasoExtrai{"EnderecoDepoisDaJanela", corpoEco("               1.2.3.4"), semEndereco},
        CasoExtrai{"DigitosNaoAscii", corpoEco("\xd9\xa1\xd9\xa2\xd9\xa3 \xef\xbc\x91"),
                   semEndereco},
        CasoExtrai{"SoEspacosAteOFim", preambuloEco() + "   ",
                   "ERRO: no address at characters 77 to 79 of the echo reply"}),
    [](const testing::TestParamInfo<CasoExtrai>& i) { return std::string(i.param.nome); });

// ---- pega_ip: fixed address and teste_ip.cfg ------------------------------

TEST(PegaIp, EnderecoFixoVenceTesteIpCfgESemPedido) {
    PastaTemp pasta;
    pasta.grava("teste_ip.cfg", "9.9.9.9\r\n");
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("1.1.1.1"));
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "200.1.2.3", servidor.url(), http, TLogs(pasta.caminho())),
              "200.1.2.3");
    EXPECT_EQ(servidor.pedidos(), 0);
}

TEST(PegaIp, EnderecoFixoVoltaMesmoSemSerEndereco) {
    PastaTemp pasta;
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), " nao e ip ", "", http, TLogs(pasta.caminho())),
              " nao e ip ");
    EXPECT_FALSE(pasta.existe("salva.log"));
}

struct CasoTesteIp {
    const char* nome;
    QByteArray conteudo;
    QString esperado;
};

static void PrintTo(const CasoTesteIp& c, std::ostream* os) {
    *os << c.nome;
}

class PegaIpTesteIpCfg : public testing::TestWithParam<CasoTesteIp> {};

TEST_P(PegaIpTesteIpCfg, PrimeiraLinhaComoEscrita) {
    PastaTemp pasta;
    pasta.grava("teste_ip.cfg", GetParam().conteudo);
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("1.1.1.1"));
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())),
              GetParam().esperado);
    EXPECT_EQ(servidor.pedidos(), 0);
    EXPECT_FALSE(pasta.existe("salva.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PegaIpTesteIpCfg,
    testing::Values(
        CasoTesteIp{"EspacosEmVolta", "  10.0.0.1  \r\n9.9.9.9\r\n", "  10.0.0.1  "},
        CasoTesteIp{"CrLf", "10.0.0.2\r\n9.9.9.9\r\n", "10.0.0.2"},
        CasoTesteIp{"LfSozinho", "10.0.0.3\n9.9.9.9\n", "10.0.0.3"},
        CasoTesteIp{"SemFimDeLinha", "10.0.0.4", "10.0.0.4"},
        CasoTesteIp{"CrSozinhoNaoTerminaLinha", "10.0.0.5\r9.9.9.9", "10.0.0.5\r9.9.9.9"},
        CasoTesteIp{"ArquivoVazio", "", ""},
        CasoTesteIp{"PrimeiraLinhaVazia", "\r\n10.0.0.6\r\n", ""},
        CasoTesteIp{"NaoConfere", "qualquer coisa\r\n", "qualquer coisa"},
        CasoTesteIp{"Windows1252", "endere\xe7o \x80\r\n", QString::fromUtf8("endereço €")}),
    [](const testing::TestParamInfo<CasoTesteIp>& i) { return std::string(i.param.nome); });

TEST(PegaIp, TesteIpCfgIlegivelLevantaSemLog) {
    // A folder in its place cannot be read, also by root.
    PastaTemp pasta;
    ASSERT_TRUE(QDir(pasta.caminho()).mkdir("teste_ip.cfg"));
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("1.1.1.1"));
    TClienteCurl http;
    try {
        pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho()));
        ADD_FAILURE() << "no Erro";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("teste_ip.cfg")) << e.mensagem().toStdString();
    }
    EXPECT_EQ(servidor.pedidos(), 0);
    EXPECT_FALSE(pasta.existe("salva.log"));
}

// ---- pega_ip: the echo service --------------------------------------------

TEST(PegaIp, Eco200DevolveOEnderecoSemTocarNoLog) {
    PastaTemp pasta;
    pasta.grava("salva.log", "anterior\r\n");
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("187.10.20.30"));
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())),
              "187.10.20.30");
    EXPECT_EQ(pasta.le("salva.log"), "anterior\r\n");
}

TEST(PegaIp, UrlUsadaComoGuardada) {
    PastaTemp pasta;
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("187.10.20.31"));
    TClienteCurl http;
    EXPECT_EQ(
        pega_ip(pasta.caminho(), "", servidor.url("/cgi/ip?f=html"), http, TLogs(pasta.caminho())),
        "187.10.20.31");
    EXPECT_TRUE(servidor.ultimoPedido().startsWith("GET /cgi/ip?f=html HTTP/1.1\r\n"));
}

TEST(PegaIp, CorpoDecodificadoComoUtf8) {
    PastaTemp pasta;
    ServidorHttp servidor;
    servidor.responde(200, preambuloMultibyte() + "172.16.9.9</body>");
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())),
              "172.16.9.9");
}

TEST(PegaIp, Status404DaOffELogComAMensagem) {
    PastaTemp pasta;
    ServidorHttp servidor;
    servidor.responde(404, "nao existe");
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())), "off");
    EXPECT_EQ(pasta.le("salva.log"), "Erro ip: HTTP/1.1 404 Not Found\r\n");
}

TEST(PegaIp, RespostaSemEnderecoDaOffELogComOMotivo) {
    PastaTemp pasta;
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("1.2.3"));
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())), "off");
    EXPECT_EQ(
        pasta.le("salva.log"),
        "Erro ip: '1.2.3' at characters 77 to 91 of the echo reply is not an IPv4 address\r\n");
}

TEST(PegaIp, PortaRecusadaDaOffComAMensagemDoCliente) {
    PastaTemp pasta;
    PortaFechada fechada;
    TClienteCurl http;
    QString mensagem;
    try {
        http.get(fechada.url());
    } catch (const Erro& e) {
        mensagem = e.mensagem();
    }
    ASSERT_FALSE(mensagem.isEmpty());
    EXPECT_EQ(pega_ip(pasta.caminho(), "", fechada.url(), http, TLogs(pasta.caminho())), "off");
    EXPECT_EQ(pasta.le("salva.log"), "Erro ip: " + mensagem.toLatin1() + "\r\n");
}

TEST(PegaIp, UrlVaziaDaOffComMensagem) {
    PastaTemp pasta;
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", "", http, TLogs(pasta.caminho())), "off");
    const QByteArray log = pasta.le("salva.log");
    EXPECT_TRUE(log.startsWith("Erro ip: ")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("\r\n")) << log.toStdString();
    EXPECT_GT(log.size(), qsizetype(sizeof("Erro ip: \r\n") - 1)) << log.toStdString();
}

TEST(PegaIp, ServidorQueNuncaRespondeDaOff) {
    PastaTemp pasta;
    ServidorHttp servidor;
    servidor.naoResponde();
    TClienteCurl http(10000, 300);
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())), "off");
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro ip: "));
}

TEST(PegaIp, ConexaoFechadaSemRespostaDaOff) {
    PastaTemp pasta;
    ServidorHttp servidor;
    servidor.fechaSemResposta();
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())), "off");
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro ip: "));
}

TEST(PegaIp, FalhaAoGravarOLogSobe) {
    // The folder's parent is a regular file: nothing can be created there,
    // also by root.
    PastaTemp base;
    base.grava("arquivo", "x");
    const QString pasta = base.arquivo("arquivo") + "/programa";
    PortaFechada fechada;
    TClienteCurl http;
    try {
        const QString r = pega_ip(pasta, "", fechada.url(), http, TLogs(pasta));
        ADD_FAILURE() << "returned " << r.toStdString();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("salva.log")) << e.mensagem().toStdString();
    }
}

// ---- eco_servidor ----------------------------------------------------------

TEST(EcoServidor, RespondeOEnderecoDoArquivoRelidoACadaPedido) {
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
