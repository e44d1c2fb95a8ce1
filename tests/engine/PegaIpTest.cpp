// Address detection: extraiEndereco on its own, and pega_ip with real
// libcurl against the in-process loopback server.
#include "PegaIp.h"
#include "Ambiente.h"
#include "Ansi.h"
#include "ClienteCurl.h"
#include "Erro.h"
#include "Logs.h"
#include "ServidorHttp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Readable values in failure reports (QString lives in the global namespace).
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
/// Runs extraiEndereco; gives "ERRO: <message>" when it raises.
QString extrai(const QString& corpo) {
    // Turns both outcomes into one string, so a table row needs a single expected column: a plain
    // address when extraiEndereco accepts the body, or the English message behind "ERRO: " when it
    // raises Erro.
    try {
        return extraiEndereco(corpo);
    } catch (const Erro& e) {
        return QStringLiteral("ERRO: ") + e.mensagem();
    }
}

// Builds the expected refusal of a run that was found but breaks the dotted-quad rule. `ate` is
// the last character the message names: 91 when the body reaches that far, less when it ends
// sooner. The body "1.2." after a 76-character preamble ends at 76 + 4 = 80, so that row passes
// 80.
QString erroNaJanela(const QString& trecho, const QString& motivo, int ate = 91) {
    return QStringLiteral(
               "ERRO: '%1' at characters 77 to %2 of the echo reply is not an IPv4 address: %3")
        .arg(trecho)
        .arg(ate)
        .arg(motivo);
}

// Expected refusal of a well-formed address that lies in a range the echo reply may not give. The
// end of the window is fixed at 91 here, so a row using it needs a body that reaches character 91.
QString naoDeSite(const QString& trecho, const QString& motivo) {
    return QStringLiteral("ERRO: '%1' at characters 77 to 91 of the echo reply is an address no "
                          "site can have: %2")
        .arg(trecho, motivo);
}

// This is the reason for a wrong count of parts, and the count is judged before the parts
// themselves. A dot at either end therefore lands here: ".1.2.3.4" splits into five parts, the
// first one empty.
const QString quatroNumeros = QStringLiteral("it needs four numbers separated by dots");
// Expected when there are four parts but one is empty, as in "1..2.3", which splits into "1", "",
// "2" and "3".
const QString faltaNumero = QStringLiteral("a number is missing between dots");

/// The refusal of a run of digits and dots that goes on after character 91.
QString cortado(const QString& naJanela, const QString& sequencia) {
    // `naJanela` is the part of the run up to character 91 and `sequencia` is the run as it goes
    // on past it. The message quotes at most 40 characters of the whole run and then "...", so the
    // row with 100 digits has to pass that shortened text.
    return QStringLiteral("ERRO: the echo reply's address was cut: characters 77 to 91 end in "
                          "'%1', but the digits and dots go on after them ('%2'); the echo "
                          "service must put the whole address between characters 77 and 91")
        .arg(naJanela, sequencia);
}

// Used where the window is filled but holds no ASCII digits to start a run. A body that ends
// inside the window names its own last character instead, as the row with three spaces does with
// 79.
const QString semEndereco =
    QStringLiteral("ERRO: no address at characters 77 to 91 of the echo reply");

/// A 76-character preamble made of multibyte UTF-8 characters: "ç" (2
/// bytes), "€" (3 bytes) and "😀" (4 bytes, two UTF-16 units).
QByteArray preambuloMultibyte() {
    // The three multibyte characters make the counts differ: this text is 13 characters, but 14
    // UTF-16 units and 19 bytes. Code that counted units or bytes would place the window too
    // early.
    QByteArray p = "Endere\xc3\xa7o \xe2\x82\xac \xf0\x9f\x98\x80 ";
    // toUcs4 gives one element per code point, so the emoji counts once here, where QString::size
    // would count it twice.
    const qsizetype caracteres = QString::fromUtf8(p).toUcs4().size();
    // Adds 76 - 13 = 63 dashes, giving 76 characters, 77 UTF-16 units and 82 bytes. The replace
    // applies to the filler alone, and leaves no dot just before the address that could be read as
    // part of its run.
    return p + QByteArray(76 - caracteres, '.').replace('.', '-');
}
} // namespace

// ---- extraiEndereco -------------------------------------------------------

struct CasoExtrai {
    // Also becomes the suffix of the test's name, so it must be unique within the table and hold
    // just ASCII letters, digits or underscores, or googletest rejects it.
    const char* nome;
    QByteArray corpo; // UTF-8
    QString esperado; // the address, or "ERRO: " + message
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failure report would show the raw bytes of the case.
static void PrintTo(const CasoExtrai& c, std::ostream* os) {
    *os << c.nome;
}

// Holds no state: extraiEndereco needs nothing but the text it is given, so the parameter is the
// whole set-up.
class PegaIpExtraiEndereco : public testing::TestWithParam<CasoExtrai> {};

TEST_P(PegaIpExtraiEndereco, FindsTheAddressInTheReplyOrRaises) {
    // The body is decoded before the call, so the positions in the expected messages count decoded
    // characters and not the bytes written in the table.
    EXPECT_EQ(extrai(QString::fromUtf8(GetParam().corpo)), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PegaIpExtraiEndereco,
    testing::Values(
        CasoExtrai{"EnderecoNoCaractere77", corpoEco("201.45.7.19"), "201.45.7.19"},
        CasoExtrai{"ParaNoMenorQue", corpoEco("10.1.2.3", "</h1>"), "10.1.2.3"},
        CasoExtrai{"QuinzeCaracteres", corpoEco("223.255.255.254"), "223.255.255.254"},
        CasoExtrai{"CorpoTerminaNoEndereco", corpoEco("1.2.3.4", ""), "1.2.3.4"},
        // Character 92 decides whether the window holds the whole run.
        CasoExtrai{"JanelaCortaNoCaractere91", corpoEco("223.255.255.2541"),
                   cortado("223.255.255.254", "223.255.255.2541")},
        CasoExtrai{"CortadoDepoisDeEspacos", corpoEco("  203.113.113.113"),
                   cortado("203.113.113.1", "203.113.113.113")},
        CasoExtrai{"PontoNoCaractere92", corpoEco("203.113.113.113.", ""),
                   cortado("203.113.113.113", "203.113.113.113.")},
        // Refused as cut, not for the octet the cut left: that is the cause.
        CasoExtrai{"CortadoEInvalido", corpoEco("2003.113.113.113"),
                   cortado("2003.113.113.11", "2003.113.113.113")},
        CasoExtrai{"SequenciaLongaCitadaEmParte", corpoEco(QByteArray(100, '1')),
                   cortado(QString(15, QChar('1')), QString(40, QChar('1')) + "...")},
        CasoExtrai{"CortadoContaCaracteresNaoBytes", preambuloMultibyte() + "223.255.255.2541",
                   cortado("223.255.255.254", "223.255.255.2541")},
        CasoExtrai{"TerminaNo91CorpoAcaba", corpoEco("203.113.113.113", ""), "203.113.113.113"},
        CasoExtrai{"TerminaNo91LetraNo92", corpoEco("203.113.113.113", "x"), "203.113.113.113"},
        CasoExtrai{"TerminaNo91DigitoNaoAsciiNo92", corpoEco("203.113.113.113", "\xd9\xa1"),
                   "203.113.113.113"},
        CasoExtrai{"TerminaAntesDo91EDigitosDepois", corpoEco("1.2.3.4 5678901234"), "1.2.3.4"},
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
        CasoExtrai{"Octeto256", corpoEco("256.1.1.1"),
                   erroNaJanela("256.1.1.1", "'256' is above 255")},
        CasoExtrai{"TresOctetos", corpoEco("1.2.3"), erroNaJanela("1.2.3", quatroNumeros)},
        CasoExtrai{"OctetoVazio", corpoEco("1..2.3"), erroNaJanela("1..2.3", faltaNumero)},
        CasoExtrai{"CincoOctetos", corpoEco("1.2.3.4.5"), erroNaJanela("1.2.3.4.5", quatroNumeros)},
        CasoExtrai{"PontoNoFim", corpoEco("1.2.3.4."), erroNaJanela("1.2.3.4.", quatroNumeros)},
        CasoExtrai{"PontoNoInicio", corpoEco(".1.2.3.4"), erroNaJanela(".1.2.3.4", quatroNumeros)},
        CasoExtrai{"QuatroDigitos", corpoEco("0001.2.3.4"),
                   erroNaJanela("0001.2.3.4", "'0001' is above 255")},
        // Many parsers read a leading zero as octal: 010 would be 8 to them.
        CasoExtrai{"ZerosAEsquerda", corpoEco("01.02.03.004"),
                   erroNaJanela("01.02.03.004", "'01' has a leading zero")},
        CasoExtrai{"ZeroAEsquerdaNoUltimo", corpoEco("10.1.2.030"),
                   erroNaJanela("10.1.2.030", "'030' has a leading zero")},
        CasoExtrai{"ZerosSozinhosValem", corpoEco("10.0.0.0"), "10.0.0.0"},
        CasoExtrai{"TudoZero", corpoEco("0.0.0.0"),
                   erroNaJanela("0.0.0.0", "0.0.0.0 names no host")},
        CasoExtrai{"SoDigitos", corpoEco("12345"), erroNaJanela("12345", quatroNumeros)},
        // Addresses no site can have on any network: an echo service that
        // answers them was reached the wrong way or is broken.
        CasoExtrai{"EsteRede", corpoEco("0.1.2.3"),
                   naoDeSite("0.1.2.3", "0.0.0.0/8 means this network")},
        CasoExtrai{"Loopback", corpoEco("127.0.0.1"),
                   naoDeSite("127.0.0.1", "127.0.0.0/8 is the loopback range")},
        CasoExtrai{"LoopbackFimDaFaixa", corpoEco("127.255.255.254"),
                   naoDeSite("127.255.255.254", "127.0.0.0/8 is the loopback range")},
        CasoExtrai{"LinkLocal", corpoEco("169.254.10.1"),
                   naoDeSite("169.254.10.1", "169.254.0.0/16 is link-local")},
        CasoExtrai{"Multicast", corpoEco("224.0.0.1"),
                   naoDeSite("224.0.0.1", "224.0.0.0/4 is multicast")},
        CasoExtrai{"MulticastFimDaFaixa", corpoEco("239.255.255.250"),
                   naoDeSite("239.255.255.250", "224.0.0.0/4 is multicast")},
        CasoExtrai{"Reservado", corpoEco("240.0.0.1"),
                   naoDeSite("240.0.0.1", "240.0.0.0/4 is reserved")},
        CasoExtrai{"Broadcast", corpoEco("255.255.255.255"),
                   naoDeSite("255.255.255.255", "255.255.255.255 is the broadcast address")},
        // Private and shared ranges stay: a vendor's own network may hand
        // them out. The neighbours of refused ranges stay too.
        CasoExtrai{"Privado10", corpoEco("10.20.30.40"), "10.20.30.40"},
        CasoExtrai{"Privado172", corpoEco("172.16.0.9"), "172.16.0.9"},
        CasoExtrai{"Privado192", corpoEco("192.168.1.1"), "192.168.1.1"},
        CasoExtrai{"Compartilhado100", corpoEco("100.64.0.1"), "100.64.0.1"},
        CasoExtrai{"VizinhoDoLinkLocal", corpoEco("169.253.255.255"), "169.253.255.255"},
        CasoExtrai{"VizinhoDoLoopback", corpoEco("128.0.0.1"), "128.0.0.1"},
        CasoExtrai{"UltimoAntesDoMulticast", corpoEco("223.255.255.255"), "223.255.255.255"},
        CasoExtrai{"CorpoCurtoDepoisDo76", corpoEco("1.2.", ""),
                   erroNaJanela("1.2.", quatroNumeros, 80)},
        CasoExtrai{"SemDigitos", corpoEco("unknown</body></html>"), semEndereco},
        CasoExtrai{"EnderecoDepoisDaJanela", corpoEco("               1.2.3.4"), semEndereco},
        CasoExtrai{"DigitosNaoAscii", corpoEco("\xd9\xa1\xd9\xa2\xd9\xa3 \xef\xbc\x91"),
                   semEndereco},
        CasoExtrai{"SoEspacosAteOFim", preambuloEco() + "   ",
                   "ERRO: no address at characters 77 to 79 of the echo reply"}),
    [](const testing::TestParamInfo<CasoExtrai>& i) { return std::string(i.param.nome); });

// ---- pega_ip: fixed address and teste_ip.cfg ------------------------------

TEST(PegaIp, FixedAddressWinsOverTesteIpCfgWithoutARequest) {
    // Each of the three sources holds a different valid address, so the result alone shows which
    // one was used.
    PastaTemp pasta;
    pasta.grava("teste_ip.cfg", "9.9.9.9\r\n");
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("1.1.1.1"));
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "200.1.2.3", servidor.url(), http, TLogs(pasta.caminho())),
              "200.1.2.3");
    // The result would be the same if the echo service were asked and its answer dropped, so the
    // request count is what proves it was left alone.
    EXPECT_EQ(servidor.pedidos(), 0);
}

// Every source passes the same rule: a canonical dotted quad, else a failed
// detection ("off", and "Erro ip: " naming the source and what was wrong).
// The echo source reads its run of digits and dots out of the reply first,
// so a value there may give a different address than the same text as a
// setting.
struct CasoFonte {
    const char* nome;
    QByteArray valor; // as the setting, the first line of teste_ip.cfg, or the echo window holds it
    QString fixo;     // result with the value as the fixed address
    QString teste;    // ... as the first line of teste_ip.cfg
    QString eco;      // ... from character 77 of an echo reply
    // Left empty where the fixed address is accepted, since the test compares it just when that
    // result is "off".
    QString motivo;   // what salva.log says was wrong, for the fixed address
};

static void PrintTo(const CasoFonte& c, std::ostream* os) {
    *os << c.nome;
}

// Puts the same value through one source at a time. `pega` runs the detection and returns both the
// result and the log text, and `confereLog` checks that the two agree.
class PegaIpFontes : public testing::TestWithParam<CasoFonte> {
protected:
    enum class Fonte { Fixo, Teste, Eco };

    /// Runs pega_ip with the value in one source; `log` gets salva.log.
    QString pega(Fonte f, QString& log) {
        // A new folder for each call means salva.log starts out absent, so what is read back comes
        // from this one detection and not from the source tried before it.
        PastaTemp pasta;
        ServidorHttp servidor;
        servidor.responde(200, f == Fonte::Eco ? corpoEco(GetParam().valor) : corpoEco("9.9.9.9"));
        if (f == Fonte::Teste)
            pasta.grava("teste_ip.cfg", GetParam().valor + "\r\n8.8.8.8\r\n");
        // An empty fixed address counts as not set and lets pega_ip move on to teste_ip.cfg, then
        // to the echo service.
        const QString fixo = f == Fonte::Fixo ? QString::fromLatin1(GetParam().valor) : QString();
        TClienteCurl http;
        const QString r =
            pega_ip(pasta.caminho(), fixo, servidor.url(), http, TLogs(pasta.caminho()));
        // Holds for refused values too: a bad fixed address or test file ends the detection
        // without a request. It has to be an EXPECT, because the ASSERT macros return without a
        // value and cannot be used in a function that returns a QString.
        EXPECT_EQ(servidor.pedidos(), f == Fonte::Eco ? 1 : 0);
        // A missing log becomes an empty string, which `confereLog` reads as nothing logged. The
        // file is stored as Windows-1252, so it is decoded before its accented text is compared.
        log = pasta.existe("salva.log") ? deAnsi(pasta.le("salva.log")) : QString();
        return r;
    }

    // Ties the log to the result: "off" needs one line that names the source, and an accepted
    // address needs no log at all. `fonte` is the piece of the message that identifies the source.
    static void confereLog(const QString& r, const QString& log, const QString& fonte) {
        if (r == QStringLiteral("off")) {
            EXPECT_TRUE(log.startsWith("Erro ip: ")) << log.toStdString();
            EXPECT_TRUE(log.contains(fonte)) << log.toStdString();
            // Counting line ends catches both a second message and a value that brought its own
            // line break into the log.
            EXPECT_EQ(log.count("\r\n"), 1) << log.toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
        }
    }
};

TEST_P(PegaIpFontes, OneRuleForEverySource) {
    const CasoFonte& c = GetParam();
    // Shared by the three runs below. Each call to `pega` overwrites it, so the checks on one
    // source must come before the next call.
    QString log;
    const QString fixo = pega(Fonte::Fixo, log);
    EXPECT_EQ(fixo, c.fixo);
    // Here the expected piece runs on to "IPv4: ", so the words that introduce the reason are
    // checked too. The other two sources are checked by their names alone.
    confereLog(fixo, log, "(o IP fixo gravado em system.cfg) não é um endereço IPv4: ");
    if (fixo == QStringLiteral("off")) {
        // The reason must be the last thing on the line, straight after ": ", so extra text behind
        // it fails the test.
        EXPECT_TRUE(log.endsWith(": " + c.motivo + "\r\n")) << log.toStdString();
    }

    const QString teste = pega(Fonte::Teste, log);
    EXPECT_EQ(teste, c.teste);
    confereLog(teste, log, "(a primeira linha de teste_ip.cfg)");

    const QString eco = pega(Fonte::Eco, log);
    EXPECT_EQ(eco, c.eco);
    confereLog(eco, log, "da resposta de eco");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PegaIpFontes,
    testing::Values(
        CasoFonte{"Valido", "203.0.113.77", "203.0.113.77", "203.0.113.77", "203.0.113.77", ""},
        // The site sets a fixed address or teste_ip.cfg on purpose; only the
        // echo reply is refused for an address no site can have.
        CasoFonte{"Limites", "255.0.0.1", "255.0.0.1", "255.0.0.1", "off", ""},
        CasoFonte{"Loopback", "127.0.0.1", "127.0.0.1", "127.0.0.1", "off", ""},
        CasoFonte{"Privado", "192.168.0.10", "192.168.0.10", "192.168.0.10", "192.168.0.10", ""},
        CasoFonte{"Letras", "abc", "off", "off", "off",
                  "são precisos quatro números separados por pontos"},
        CasoFonte{"Octetos999", "999.999.999.999", "off", "off", "off", "'999' passa de 255"},
        CasoFonte{"IPv6", "::1", "off", "off", "off",
                  "são precisos quatro números separados por pontos"},
        // The echo window stops at the first letter; a setting is taken whole.
        CasoFonte{"LetrasDepois", "1.2.3.4abc", "off", "off", "1.2.3.4",
                  "'4abc' não é um número decimal"},
        CasoFonte{"ZerosAEsquerda", "01.02.03.004", "off", "off", "off",
                  "'01' tem zero à esquerda"},
        CasoFonte{"TudoZero", "0.0.0.0", "off", "off", "off", "0.0.0.0 não indica máquina alguma"},
        CasoFonte{"Hexadecimal", "0x7f.0.0.1", "off", "off", "off",
                  "'0x7f' não é um número decimal"},
        CasoFonte{"NumeroUnico", "3232235777", "off", "off", "off",
                  "são precisos quatro números separados por pontos"},
        // Settings are trimmed of codes <= 32 when read, so a fixed address
        // never holds these spaces; the test file's line is trimmed here.
        CasoFonte{"EspacosEmVolta", "  10.0.0.1\t ", "off", "10.0.0.1", "10.0.0.1",
                  "'  10' não é um número decimal"}),
    [](const testing::TestParamInfo<CasoFonte>& i) { return std::string(i.param.nome); });

TEST(PegaIp, ALongFixedAddressOrOneWithControlsFitsOneLogLine) {
    PastaTemp pasta;
    TClienteCurl http;
    // The value starts like an address, then carries a line break and text that looks like a log
    // entry of its own. Written out raw, it would add a second, false "Erro ip: " line to
    // salva.log.
    const QString longo =
        QStringLiteral("1.2.3.4\r\nErro ip: forjado ") + QString(5000, QChar('x'));
    // With an empty URL as well, "off" alone would not tell which source failed. The check on the
    // start of the log line below does, because it quotes the fixed address.
    EXPECT_EQ(pega_ip(pasta.caminho(), longo, "", http, TLogs(pasta.caminho())), "off");
    const QByteArray log = pasta.le("salva.log");
    EXPECT_EQ(log.count("\r\n"), 1) << log.toStdString();
    // The value is over 5000 characters long, so staying under 200 bytes shows that the quoted
    // text is shortened before it is written.
    EXPECT_LT(log.size(), 200) << log.toStdString();
    // The carriage return and the line feed each become one "?", so two of them stand where the
    // line break was.
    EXPECT_TRUE(log.startsWith("Erro ip: '1.2.3.4??Erro ip: forjado xxx")) << log.toStdString();
}

// How the first line of teste_ip.cfg is found; the rule then applies to it.
struct CasoTesteIp {
    const char* nome;
    // Written to the file byte for byte, so the line endings and the bytes outside ASCII are
    // exactly those in the table.
    QByteArray conteudo;
    QString esperado;
};

static void PrintTo(const CasoTesteIp& c, std::ostream* os) {
    *os << c.nome;
}

class PegaIpTesteIpCfg : public testing::TestWithParam<CasoTesteIp> {};

TEST_P(PegaIpTesteIpCfg, TheFirstLineIsTrimmedAndChecked) {
    PastaTemp pasta;
    pasta.grava("teste_ip.cfg", GetParam().conteudo);
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("1.1.1.1"));
    TClienteCurl http;
    // The fixed address is empty, which is what lets the file be consulted at all.
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())),
              GetParam().esperado);
    // Expected for the refused rows as well: once teste_ip.cfg exists it decides the result, and a
    // bad or empty first line does not hand over to the echo service.
    EXPECT_EQ(servidor.pedidos(), 0);
    // Compares two booleans, so it checks both directions: a refused line must leave a log, and an
    // accepted one must not create the file.
    EXPECT_EQ(pasta.existe("salva.log"), GetParam().esperado == QStringLiteral("off"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PegaIpTesteIpCfg,
    testing::Values(CasoTesteIp{"CrLf", "10.0.0.2\r\n9.9.9.9\r\n", "10.0.0.2"},
                    CasoTesteIp{"LfSozinho", "10.0.0.3\n9.9.9.9\n", "10.0.0.3"},
                    CasoTesteIp{"SemFimDeLinha", "10.0.0.4", "10.0.0.4"},
                    CasoTesteIp{"CrSozinhoNaoTerminaLinha", "10.0.0.5\r9.9.9.9", "off"},
                    CasoTesteIp{"ArquivoVazio", "", "off"},
                    CasoTesteIp{"PrimeiraLinhaVazia", "\r\n10.0.0.6\r\n", "off"},
                    CasoTesteIp{"Windows1252", "endere\xe7o \x80\r\n", "off"}),
    [](const testing::TestParamInfo<CasoTesteIp>& i) { return std::string(i.param.nome); });

TEST(PegaIp, AnUnreadableTesteIpCfgRaisesWithoutALog) {
    // A folder in its place cannot be read, also by root.
    PastaTemp pasta;
    // An ASSERT, because without the folder there would be no teste_ip.cfg at all and the
    // detection would simply go on to the echo service.
    ASSERT_TRUE(QDir(pasta.caminho()).mkdir("teste_ip.cfg"));
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("1.1.1.1"));
    TClienteCurl http;
    try {
        pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho()));
        // Reached just when pega_ip returns, so a missing exception fails the test instead of
        // passing unnoticed.
        ADD_FAILURE() << "no Erro";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("teste_ip.cfg")) << e.mensagem().toStdString();
    }
    // A file that exists but cannot be read must stop the detection. Falling back to the echo
    // service would hide the problem behind an address that looks right.
    EXPECT_EQ(servidor.pedidos(), 0);
    // The error goes to the caller as an exception, not into the log as a failed detection would.
    EXPECT_FALSE(pasta.existe("salva.log"));
}

// ---- pega_ip: the echo service --------------------------------------------

TEST(PegaIp, Echo200GivesTheAddressWithoutTouchingTheLog) {
    PastaTemp pasta;
    // An earlier entry makes the last check stronger: it shows that a successful detection neither
    // adds to the log nor truncates it.
    pasta.grava("salva.log", "anterior\r\n");
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("187.10.20.30"));
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())),
              "187.10.20.30");
    EXPECT_EQ(pasta.le("salva.log"), "anterior\r\n");
}

TEST(PegaIp, TheUrlIsUsedAsStored) {
    PastaTemp pasta;
    ServidorHttp servidor;
    servidor.responde(200, corpoEco("187.10.20.31"));
    TClienteCurl http;
    EXPECT_EQ(
        pega_ip(pasta.caminho(), "", servidor.url("/cgi/ip?f=html"), http, TLogs(pasta.caminho())),
        "187.10.20.31");
    // The request line is compared from the first byte, so a path or query that was re-encoded,
    // reordered or dropped on its way through the client would fail here.
    EXPECT_TRUE(servidor.ultimoPedido().startsWith("GET /cgi/ip?f=html HTTP/1.1\r\n"));
}

TEST(PegaIp, TheBodyIsDecodedAsUtf8) {
    PastaTemp pasta;
    ServidorHttp servidor;
    // The preamble is 76 characters but 82 bytes. If each byte counted as a character, the window
    // would hold six dashes and "172.16.9.", the run would go on after it, and the result would be
    // "off".
    servidor.responde(200, preambuloMultibyte() + "172.16.9.9</body>");
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())),
              "172.16.9.9");
}

TEST(PegaIp, Status404GivesOffAndLogsTheMessage) {
    PastaTemp pasta;
    ServidorHttp servidor;
    servidor.responde(404, "nao existe");
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())), "off");
    // The whole file is compared, so this also checks that the body of the 404 reply stays out of
    // the log and that one line is written.
    EXPECT_EQ(deAnsi(pasta.le("salva.log")),
              "Erro ip: o serviço de eco respondeu com o status HTTP 404 em vez de um status de "
              "sucesso (200)\r\n");
}

// A reply that holds no usable address is a failed detection whose log line
// says what was wrong with it.
struct CasoSemEndereco {
    const char* nome;
    QByteArray corpo;
    QString log; // salva.log, read as Windows-1252
};

static void PrintTo(const CasoSemEndereco& c, std::ostream* os) {
    *os << c.nome;
}

// Each case replies with status 200, so the request itself succeeds and the failure can come just
// from what the body holds.
class PegaIpSemEndereco : public testing::TestWithParam<CasoSemEndereco> {};

TEST_P(PegaIpSemEndereco, AReplyWithoutAnAddressGivesOffAndLogsTheReason) {
    PastaTemp pasta;
    ServidorHttp servidor;
    servidor.responde(200, GetParam().corpo);
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())), "off");
    EXPECT_EQ(deAnsi(pasta.le("salva.log")), GetParam().log);
}

// These rows check the Portuguese wording for two refusals whose English wording is in the
// extraiEndereco table. In the second one, two spaces move the 15-character address to characters
// 79 to 93, so its last two digits fall outside the window.
INSTANTIATE_TEST_SUITE_P(
    Casos, PegaIpSemEndereco,
    testing::Values(
        CasoSemEndereco{"NotAnAddress", corpoEco("1.2.3"),
                        QStringLiteral("Erro ip: '1.2.3' nos caracteres 77 a 91 da resposta de eco "
                                       "não é um endereço IPv4: são precisos quatro números "
                                       "separados por pontos\r\n")},
        CasoSemEndereco{"CutByTheWindow", corpoEco("  203.113.113.113"),
                        QStringLiteral("Erro ip: o endereço da resposta de eco foi cortado: os "
                                       "caracteres 77 a 91 terminam em '203.113.113.1', mas os "
                                       "dígitos e pontos continuam depois deles "
                                       "('203.113.113.113'); o serviço de eco precisa pôr o "
                                       "endereço inteiro entre os caracteres 77 e 91\r\n")}),
    [](const testing::TestParamInfo<CasoSemEndereco>& i) { return std::string(i.param.nome); });

// salva.log gets the client's failure in Portuguese; the caller gets
// libcurl's own words too, for the journal.
TEST(PegaIp, RefusedPortGivesOffWithTheClientsMessageInBothTexts) {
    PastaTemp pasta;
    PortaFechada fechada;
    TClienteCurl http;
    QString naJanela;
    // Asks the closed port directly first, to learn the client's own Portuguese message. The test
    // can then compare against it without repeating its wording.
    try {
        http.get(fechada.url());
    } catch (const Erro& e) {
        naJanela = e.naJanela();
    }
    // Stops the test if the direct request did not raise. The expected text would be empty, and
    // the comparisons below would say little.
    ASSERT_FALSE(naJanela.isEmpty());
    QString motivo, motivoNaJanela;
    // The two pointers come after the time limit in the parameter list, so the limit has to be
    // written out to reach them.
    EXPECT_EQ(pega_ip(pasta.caminho(), "", {fechada.url()}, http, TLogs(pasta.caminho()),
                      PRAZO_DETECCAO, &motivo, &motivoNaJanela),
              "off");
    // With a single service the line goes straight from "Erro ip: " to the reason. The quoted URL
    // in front of each reason appears when several services were asked.
    EXPECT_EQ(deAnsi(pasta.le("salva.log")), "Erro ip: " + naJanela + "\r\n");
    EXPECT_EQ(motivoNaJanela, naJanela);
    // The first letter is left out so that both "Connect" and "connect" match.
    EXPECT_TRUE(motivo.contains("onnect")) << motivo.toStdString(); // libcurl's own words
}

TEST(PegaIp, EmptyUrlGivesOffWithAMessage) {
    PastaTemp pasta;
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", "", http, TLogs(pasta.caminho())), "off");
    const QByteArray log = pasta.le("salva.log");
    EXPECT_TRUE(log.startsWith("Erro ip: ")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("\r\n")) << log.toStdString();
    // sizeof counts the terminating zero, hence the minus 1: the prefix and the line end take 11
    // bytes, and a longer log means that some reason stands between them.
    EXPECT_GT(log.size(), qsizetype(sizeof("Erro ip: \r\n") - 1)) << log.toStdString();
}

TEST(PegaIp, AServerThatNeverAnswersGivesOff) {
    PastaTemp pasta;
    ServidorHttp servidor;
    servidor.naoResponde();
    // Explicit limits replace the client's defaults, since the server stays silent and it is the
    // client's limit that ends the request.
    TClienteCurl http(10000, 300);
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())), "off");
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro ip: "));
}

TEST(PegaIp, AnEndlessReplyGivesTheAddressInItsFirstBytes) {
    PastaTemp pasta;
    ServidorHttp servidor;
    // The address arrives at once but the body has no end, so the client must stop reading on its
    // own and still hand over what it has.
    servidor.respondeSemFim(corpoEco("198.51.100.9"));
    TClienteCurl http(10000, 5000);
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())),
              "198.51.100.9");
    // Cutting off the endless body must not count as a failure, or the reason would have been
    // logged.
    EXPECT_FALSE(pasta.existe("salva.log"));
}

TEST(PegaIp, AConnectionClosedWithoutAReplyGivesOff) {
    PastaTemp pasta;
    ServidorHttp servidor;
    // The connection is accepted and then closed, so the client gets no status and no body to
    // judge. That is a different failure from a refused port or an error status.
    servidor.fechaSemResposta();
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", servidor.url(), http, TLogs(pasta.caminho())), "off");
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro ip: "));
}

TEST(PegaIp, FailingToWriteTheLogRaises) {
    // The folder's parent is a regular file: nothing can be created there,
    // also by root.
    PastaTemp base;
    base.grava("arquivo", "x");
    // A path below a regular file, which no system call can create, so writing salva.log there has
    // to fail.
    const QString pasta = base.arquivo("arquivo") + "/programa";
    // The log is written when a detection fails, so a port that refuses connections is what makes
    // pega_ip try to write it.
    PortaFechada fechada;
    TClienteCurl http;
    try {
        const QString r = pega_ip(pasta, "", fechada.url(), http, TLogs(pasta));
        ADD_FAILURE() << "returned " << r.toStdString();
    } catch (const Erro& e) {
        // The error must name the log file. The refused connection was the first failure, but the
        // caller has to learn that it could not be recorded.
        EXPECT_TRUE(e.mensagem().contains("salva.log")) << e.mensagem().toStdString();
    }
}

// ---- pega_ip: fallback echo services ---------------------------------------

// However the first service fails, the next one answers for it; a reply
// from the first leaves the others unasked.
struct CasoReserva {
    const char* nome;
    // Sets how the first server behaves. It is a function because the cases call different methods
    // of ServidorHttp, not one method with different values.
    std::function<void(ServidorHttp&)> primeiro;
    QString esperado;
    // 0 when the first service gives a usable address, and 1 when the detection has to move on.
    int pedidosAoSegundo;
};

static void PrintTo(const CasoReserva& c, std::ostream* os) {
    *os << c.nome;
}

class PegaIpReserva : public testing::TestWithParam<CasoReserva> {};

TEST_P(PegaIpReserva, TheNextServiceAnswersWhenOneFails) {
    PastaTemp pasta;
    pasta.grava("salva.log", "anterior\r\n");
    ServidorHttp primeiro, segundo;
    GetParam().primeiro(primeiro);
    segundo.responde(200, corpoEco("203.0.113.20"));
    // Short limits, because in the case where the first server stays silent the second is asked
    // only after the first request has timed out.
    TClienteCurl http(2000, 1000);
    EXPECT_EQ(pega_ip(pasta.caminho(), "", QStringList{primeiro.url(), segundo.url()}, http,
                      TLogs(pasta.caminho())),
              GetParam().esperado);
    // Exactly one request: a service that failed is not tried again before the next one is asked.
    EXPECT_EQ(primeiro.pedidos(), 1);
    EXPECT_EQ(segundo.pedidos(), GetParam().pedidosAoSegundo);
    EXPECT_EQ(pasta.le("salva.log"), "anterior\r\n"); // the detection did not fail
}

// The failures come from three stages: the connection (closed or silent), the HTTP status, and the
// content of a 200 reply. The two servers give addresses ending in .10 and .20, so the result
// shows which one answered.
INSTANTIATE_TEST_SUITE_P(
    Casos, PegaIpReserva,
    testing::Values(
        CasoReserva{"FirstAnswers",
                    [](ServidorHttp& s) { s.responde(200, corpoEco("203.0.113.10")); },
                    "203.0.113.10", 0},
        CasoReserva{"Status503", [](ServidorHttp& s) { s.responde(503, "ocupado"); },
                    "203.0.113.20", 1},
        CasoReserva{"NoAddressInTheReply",
                    [](ServidorHttp& s) { s.responde(200, corpoEco("unknown")); }, "203.0.113.20",
                    1},
        CasoReserva{"AnAddressTheWindowCut",
                    [](ServidorHttp& s) { s.responde(200, corpoEco("  203.113.113.113")); },
                    "203.0.113.20", 1},
        CasoReserva{"AnAddressNoSiteCanHave",
                    [](ServidorHttp& s) { s.responde(200, corpoEco("127.0.0.1")); }, "203.0.113.20",
                    1},
        CasoReserva{"ClosedWithoutAReply", [](ServidorHttp& s) { s.fechaSemResposta(); },
                    "203.0.113.20", 1},
        CasoReserva{"NeverAnswers", [](ServidorHttp& s) { s.naoResponde(); }, "203.0.113.20", 1}),
    [](const testing::TestParamInfo<CasoReserva>& i) { return std::string(i.param.nome); });

TEST(PegaIp, RefusedServiceFallsBackToTheNext) {
    PastaTemp pasta;
    // A refused connection needs a port with nobody listening. The cases in the table above
    // configure a running ServidorHttp, so they cannot produce it.
    PortaFechada fechada;
    ServidorHttp segundo;
    segundo.responde(200, corpoEco("203.0.113.21"));
    TClienteCurl http;
    EXPECT_EQ(pega_ip(pasta.caminho(), "", QStringList{fechada.url(), segundo.url()}, http,
                      TLogs(pasta.caminho())),
              "203.0.113.21");
    EXPECT_FALSE(pasta.existe("salva.log"));
}

TEST(PegaIp, EveryServiceFailingGivesOffAndOneLineNamingEachUrlAndWhy) {
    PastaTemp pasta;
    ServidorHttp a, b, c;
    a.responde(503, "ocupado");
    b.responde(200, corpoEco("1.2.3"));
    c.responde(200, corpoEco("169.254.0.9"));
    TClienteCurl http;
    // The different paths let the log line be checked for naming the right URL beside each reason,
    // in the order the services were given.
    const QStringList urls{a.url("/a"), b.url("/b"), c.url("/c")};
    EXPECT_EQ(pega_ip(pasta.caminho(), "", urls, http, TLogs(pasta.caminho())), "off");
    // Each entry is the quoted URL, a colon and its reason, joined by " | ". The single line end
    // comes after the last entry, so three failures still make one line in the log.
    EXPECT_EQ(deAnsi(pasta.le("salva.log")),
              "Erro ip: '" + urls[0] +
                  "': o serviço de eco respondeu com o status HTTP 503 em vez de um status de "
                  "sucesso (200) | '" +
                  urls[1] +
                  "': '1.2.3' nos caracteres 77 a 91 da resposta de eco não é um endereço IPv4: "
                  "são precisos quatro números separados por pontos | '" +
                  urls[2] +
                  "': '169.254.0.9' nos caracteres 77 a 91 da resposta de eco é um endereço que "
                  "nenhum site pode ter: 169.254.0.0/16 é link-local (endereço que a máquina se "
                  "dá sem DHCP)\r\n");
}

// Five services that never answer: the detection ends within its own bound,
// well before the sum of the per-request limits, and says which services it
// had no time left to ask.
TEST(PegaIp, HangingServicesTogetherEndWithinTheDetectionBound) {
    PastaTemp pasta;
    // Held through pointers, so that growing the vector does not move a server that is already set
    // up and whose URL is already in the list.
    std::vector<std::unique_ptr<ServidorHttp>> servidores;
    QStringList urls;
    for (int i = 0; i < 5; ++i) {
        servidores.push_back(std::make_unique<ServidorHttp>());
        servidores.back()->naoResponde();
        urls << servidores.back()->url();
    }
    constexpr int limitePorPedidoMs = 1000;
    TClienteCurl http(limitePorPedidoMs, limitePorPedidoMs);
    QElapsedTimer relogio;
    relogio.start();
    // One silent service uses up to 1000 ms, so all five would take about 5000 ms. The bound of
    // 1500 ms still allows a second request to begin after the first, but it has passed long
    // before the fifth would have its turn.
    EXPECT_EQ(pega_ip(pasta.caminho(), "", urls, http, TLogs(pasta.caminho()),
                      std::chrono::milliseconds(1500)),
              "off");
    // Compared with the sum of the limits and not with 1500 ms, which leaves room for a slow test
    // machine.
    EXPECT_LT(relogio.elapsed(), 5 * limitePorPedidoMs);
    EXPECT_EQ(servidores.front()->pedidos(), 1);
    EXPECT_EQ(servidores.back()->pedidos(), 0);
    const QString log = deAnsi(pasta.le("salva.log"));
    // Four separators mean five entries, so the services that were not asked are listed along with
    // those that failed.
    EXPECT_EQ(log.count(" | "), 4) << log.toStdString();
    EXPECT_TRUE(
        log.endsWith("': não consultado, os 1.5 s da detecção inteira já tinham passado\r\n"))
        << log.toStdString();
}

// The address rule gives each reason in English (the journal, the status)
// and in Portuguese (salva.log, the windows).
TEST(PegaIp, TheRulesReasonsComeInBothTexts) {
    // The texts are UTF-8 and are decoded with fromUtf8 at each use. An empty reason in both
    // languages means that the rule accepts the address.
    struct Caso {
        const char* texto;
        const char* motivo;
        const char* naJanela;
    };
    const Caso casos[] = {
        {"", "it is empty", "está vazio"},
        {"200.1.1", "it needs four numbers separated by dots",
         "são precisos quatro números separados por pontos"},
        {"1..2.3", "a number is missing between dots", "falta um número entre dois pontos"},
        {"1.2.3.x", "'x' is not a decimal number", "'x' não é um número decimal"},
        {"1.2.3.256", "'256' is above 255", "'256' passa de 255"},
        {"1.2.3.04", "'04' has a leading zero", "'04' tem zero à esquerda"},
        {"0.0.0.0", "0.0.0.0 names no host", "0.0.0.0 não indica máquina alguma"},
        {"203.0.113.7", "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        // Starts with a text that no case expects, which shows that the function writes to it each
        // time. For the accepted address it must be cleared to empty, not left as it was.
        QString naJanela = QStringLiteral("antes");
        EXPECT_EQ(motivoNaoEndereco(QString::fromUtf8(c.texto), &naJanela),
                  QString::fromUtf8(c.motivo));
        EXPECT_EQ(naJanela, QString::fromUtf8(c.naJanela));
    }
    const Caso deSite[] = {
        {"0.1.2.3", "0.0.0.0/8 means this network", "0.0.0.0/8 indica a própria rede"},
        {"127.0.0.1", "127.0.0.0/8 is the loopback range",
         "127.0.0.0/8 é a faixa de loopback (a própria máquina)"},
        {"169.254.1.1", "169.254.0.0/16 is link-local",
         "169.254.0.0/16 é link-local (endereço que a máquina se dá sem DHCP)"},
        {"224.0.0.1", "224.0.0.0/4 is multicast", "224.0.0.0/4 é multicast"},
        {"255.255.255.255", "255.255.255.255 is the broadcast address",
         "255.255.255.255 é o endereço de broadcast"},
        {"240.0.0.1", "240.0.0.0/4 is reserved", "240.0.0.0/4 é reservada"},
        {"192.168.0.1", "", ""},
    };
    for (const Caso& c : deSite) {
        SCOPED_TRACE(c.texto);
        QString naJanela = QStringLiteral("antes");
        EXPECT_EQ(motivoNaoDeSite(QString::fromUtf8(c.texto), &naJanela),
                  QString::fromUtf8(c.motivo));
        EXPECT_EQ(naJanela, QString::fromUtf8(c.naJanela));
    }
}

// What an echo reply without a usable address says, in both texts.
TEST(PegaIp, AnEchoReplysFaultComesInBothTexts) {
    struct Caso {
        const char* nome;
        QByteArray corpo;
        QString mensagem;
        QString naJanela;
    };
    // One row for each stage at which a reply can be refused: too short to reach character 77, no
    // run in the window, a run that is not a dotted quad, and a dotted quad in a refused range.
    const Caso casos[] = {
        {"short", "curta",
         "the echo reply has 5 characters; the address must start at character 77",
         "a resposta de eco tem 5 caracteres; o endereço precisa começar no caractere 77"},
        {"no address", corpoEco("unknown"), "no address at characters 77 to 91 of the echo reply",
         "nenhum endereço nos caracteres 77 a 91 da resposta de eco"},
        {"not IPv4", corpoEco("200.1.1"),
         "'200.1.1' at characters 77 to 91 of the echo reply is not an IPv4 address: it needs four "
         "numbers separated by dots",
         "'200.1.1' nos caracteres 77 a 91 da resposta de eco não é um endereço IPv4: são "
         "precisos quatro números separados por pontos"},
        {"loopback", corpoEco("127.0.0.1"),
         "'127.0.0.1' at characters 77 to 91 of the echo reply is an address no site can have: "
         "127.0.0.0/8 is the loopback range",
         "'127.0.0.1' nos caracteres 77 a 91 da resposta de eco é um endereço que nenhum site "
         "pode ter: 127.0.0.0/8 é a faixa de loopback (a própria máquina)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            extraiEndereco(QString::fromUtf8(c.corpo));
            // Without this line a body that was accepted would pass, since the comparisons stand
            // in the catch block.
            ADD_FAILURE() << "accepted";
        } catch (const Erro& e) {
            // One exception carries both texts, so the caller can use either without working out
            // the reason again.
            EXPECT_EQ(e.mensagem(), c.mensagem);
            EXPECT_EQ(e.naJanela(), c.naJanela);
        }
    }
}
