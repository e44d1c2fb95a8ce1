// TClienteCurl against the in-process loopback server, with real libcurl.
#include "ClienteCurl.h"
#include "Erro.h"
#include "ServidorHttp.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/resource.h>
#include <thread>
#include <vector>

// Readable values in failure reports (QString lives in the global namespace).
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
/// The message of the Erro that get() raises; fails the test when it returns.
QString erroDe(TClienteCurl& cliente, const QString& url) {
    // A normal return is reported with ADD_FAILURE, which does not stop the test, so control falls
    // to the empty string at the end. Callers that check the text then fail as well. An exception
    // of another type is not caught here and reaches GoogleTest.
    try {
        const QByteArray corpo = cliente.get(url);
        ADD_FAILURE() << "get returned " << corpo.toStdString();
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return {};
}
} // namespace

TEST(ClienteCurl, Success200GivesTheBodyByteForByte) {
    ServidorHttp servidor;
    // The length is explicit because the text holds a NUL at index 3, where a constructor that
    // measures the string would stop. 15 is the 14 bytes written out plus the literal's closing
    // NUL, so the expected body ends in a NUL too.
    const QByteArray corpo("bin\0\xff\xe9rio\r\nfim", 15);
    servidor.responde(200, corpo);
    TClienteCurl cliente;
    EXPECT_EQ(cliente.get(servidor.url()), corpo);
    EXPECT_EQ(servidor.pedidos(), 1);
}

// A success status other than 200 must not raise Erro, and a missing body counts as empty text,
// not as a failure.
TEST(ClienteCurl, Success204WithoutABodyGivesEmptyText) {
    ServidorHttp servidor;
    servidor.responde(204, {});
    TClienteCurl cliente;
    EXPECT_EQ(cliente.get(servidor.url()), QByteArray());
}

TEST(ClienteCurl, TheRequestIsAGetOfTheUrlWithoutExtraHeaders) {
    ServidorHttp servidor;
    servidor.responde(200, "ok");
    TClienteCurl cliente;
    cliente.get(servidor.url(QStringLiteral("/checkip?formato=html&x=1")));
    // Trimming first removes the blank line that ends the header block, so each later element is a
    // header line. Splitting on LF leaves a CR at the end of the lines, which is why the request
    // line is trimmed again before it is compared.
    const QList<QByteArray> linhas = servidor.ultimoPedido().trimmed().split('\n');
    ASSERT_FALSE(linhas.isEmpty());
    EXPECT_EQ(linhas.first().trimmed(), "GET /checkip?formato=html&x=1 HTTP/1.1");
    // Index 0 is the request line, so the headers start at 1. Names are put in lower case because
    // HTTP header names are case-insensitive. Host and Accept are the two that libcurl adds by
    // itself.
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const QByteArray nome = linhas[i].left(linhas[i].indexOf(':')).toLower();
        EXPECT_TRUE(nome == "host" || nome == "accept")
            << "extra header: " << linhas[i].toStdString();
    }
}

// One row of the status table. `cabecalhos` holds extra reply headers, here the Location of the
// redirects, and `mensagem` is the whole expected text of the Erro, compared for equality.
struct CasoStatus {
    const char* nome;
    int status;
    QList<QByteArray> cabecalhos;
    QString mensagem;
};

// GoogleTest finds this overload through the namespace of CasoStatus, so it must stay in the same
// one. Without it a failing case would be printed as the raw bytes of the struct.
static void PrintTo(const CasoStatus& c, std::ostream* os) {
    *os << c.nome;
}

class ClienteCurlStatus : public testing::TestWithParam<CasoStatus> {};

TEST_P(ClienteCurlStatus, AStatusOutside2xxFailsWithTheStatusLine) {
    const CasoStatus& caso = GetParam();
    ServidorHttp servidor;
    // The body is sent so that the exact comparison below also proves that none of it gets into
    // the message.
    servidor.responde(caso.status, "corpo de erro", caso.cabecalhos);
    TClienteCurl cliente;
    EXPECT_EQ(erroDe(cliente, servidor.url()), caso.mensagem);
    // Had the 301 been followed, the request for /outro would raise the count to 2. The 302 points
    // at another port, so following it would show up as a different message instead.
    EXPECT_EQ(servidor.pedidos(), 1) << "a redirect must not be followed";
}

// The last argument turns `nome` into the suffix of the test name, so names must be unique and
// made only of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Tabela, ClienteCurlStatus,
    testing::Values(
        CasoStatus{"NaoEncontrado404", 404, {}, QStringLiteral("HTTP/1.1 404 Not Found")},
        CasoStatus{"ErroInterno500", 500, {}, QStringLiteral("HTTP/1.1 500 Internal Server Error")},
        CasoStatus{"Indisponivel503", 503, {}, QStringLiteral("HTTP/1.1 503 Service Unavailable")},
        CasoStatus{"Redirecao301NaoSeguida",
                   301,
                   {"Location: /outro"},
                   QStringLiteral("HTTP/1.1 301 Moved Permanently")},
        CasoStatus{"Redirecao302NaoSeguida",
                   302,
                   {"Location: http://127.0.0.1:1/"},
                   QStringLiteral("HTTP/1.1 302 Found")}),
    [](const testing::TestParamInfo<CasoStatus>& i) { return std::string(i.param.nome); });

TEST(ClienteCurl, ARefusedPortGivesTheClientsMessage) {
    // The port number is looked for because it appears only in a message written for this
    // connection; a generic text for the error code would not hold it.
    PortaFechada fechada;
    TClienteCurl cliente;
    const QString mensagem = erroDe(cliente, fechada.url());
    EXPECT_FALSE(mensagem.isEmpty());
    EXPECT_TRUE(mensagem.contains(QString::number(fechada.porta()))) << mensagem.toStdString();
}

TEST(ClienteCurl, AnEmptyUrlGivesTheCodesTextWhenTheBufferIsEmpty) {
    TClienteCurl cliente;
    // With an empty URL nothing specific is expected from libcurl, so the message is the fixed
    // text of the code followed by the client's own sentence. The URL is quoted at its end, hence
    // the empty pair of quotes.
    EXPECT_EQ(erroDe(cliente, QString()),
              QString::fromUtf8(curl_easy_strerror(CURLE_URL_MALFORMAT)) +
                  " (libcurl), while connecting to or sending the request to ''");
}

// What a failure says: the peer's bytes never raw (a CR, a NUL or an escape
// in its status line shows as "?"), and a generic libcurl text ("Out of
// memory" for a header line longer than libcurl takes) with a sentence saying
// what was being done.
TEST(ClienteCurl, FailureTextsSayWhatHappenedWithoutThePeersControlBytes) {
    struct Caso {
        const char* nome;
        QByteArray resposta;
        QString comeca; // the message starts with this
        QString contem; // and holds this ("%1": the URL)
    };
    // Ends the header block with an empty body, so a row that appends it is a complete reply and
    // only its status line or long header is unusual.
    const QByteArray cabeca = "Content-Length: 0\r\nConnection: close\r\n\r\n";
    // Only the control byte is replaced: ESC followed by "[2J" becomes "?[2J", with the printable
    // rest kept. An empty `comeca` or `contem` matches any message, so each row fills in just the
    // check that matters to it.
    const Caso casos[] = {
        {"lone CR in the reason", "HTTP/1.1 500 bad\rreason\r\n" + cabeca,
         "HTTP/1.1 500 bad?reason", ""},
        {"escape and DEL in the reason", "HTTP/1.1 503 a\x1b[2Jb\x7f\r\n" + cabeca,
         "HTTP/1.1 503 a?[2Jb?", ""},
        {"300 KB header line",
         "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(300 * 1024, 'a') + "\r\n" + cabeca, "",
         " (libcurl), while reading the header lines of the reply from '%1'"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorHttp servidor;
        servidor.respondeCru(c.resposta);
        TClienteCurl cliente;
        const QString mensagem = erroDe(cliente, servidor.url());
        EXPECT_TRUE(mensagem.startsWith(c.comeca)) << mensagem.toStdString();
        // replace() leaves a text without "%1" as it is, so rows with an empty `contem` need no
        // special case.
        EXPECT_TRUE(mensagem.contains(QString(c.contem).replace("%1", servidor.url())))
            << mensagem.toStdString();
        // Catches control characters below 32 anywhere in the message, including any CR or LF. DEL
        // is 127 and passes this bound; the exact prefix of the second row covers it.
        for (QChar ch : mensagem)
            EXPECT_GE(ch.unicode(), 32) << mensagem.toStdString();
    }
}

TEST(ClienteCurl, AServerThatNeverAnswersRunsOutTheTotalLimit) {
    ServidorHttp servidor;
    servidor.naoResponde();
    // The second argument is the limit for the whole request in milliseconds. 300 keeps the test
    // short and is far below the first argument, so it is the one that runs out.
    TClienteCurl cliente(10000, 300);
    const QString mensagem = erroDe(cliente, servidor.url());
    EXPECT_TRUE(mensagem.contains(QStringLiteral("timed out"), Qt::CaseInsensitive))
        << mensagem.toStdString();
}

/// Peak resident memory of this process so far, in KiB.
long picoMemoriaKiB() {
    // Zero-initialised, so a failed getrusage would give 0 and not garbage. On Linux ru_maxrss is
    // in KiB and is a high-water mark: it never goes down during the life of the process.
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

// The address sits in the first 91 characters: a reply of any size, even one
// that never ends, is read only up to the client's cap and judged by those
// first bytes. Neither memory nor time grows with what the server sends.
TEST(ClienteCurl, AnEndlessReplyIsReadOnlyUpToTheBodyCap) {
    ServidorHttp servidor;
    servidor.respondeSemFim(corpoEco("198.51.100.7"));
    const long limiteMs = 5000;
    TClienteCurl cliente(10000, limiteMs);
    // Taken just before the request because the peak never falls: the difference is only what the
    // process grew beyond its highest point so far.
    const long antes = picoMemoriaKiB();
    const auto t0 = std::chrono::steady_clock::now();
    const QByteArray corpo = cliente.get(servidor.url());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    // Stopping at the cap is a success: get() returns the first 4096 bytes, the default cap, and
    // raises no Erro although the transfer was cut short.
    EXPECT_EQ(corpo.size(), 4096);
    EXPECT_TRUE(corpo.startsWith(corpoEco("198.51.100.7"))) << corpo.left(120).toStdString();
    const long crescimento = picoMemoriaKiB() - antes;
    RecordProperty("ms", int(ms));
    RecordProperty("peak_growth_kib", int(crescimento));
    RecordProperty("server_sent_bytes", QString::number(servidor.enviados()).toStdString());
    // Finishing under the time limit shows that the cap ended the transfer, not the timeout.
    EXPECT_LT(ms, limiteMs);
    // 32 * 1024 KiB is 32 MiB, which leaves room for the buffers of libcurl and of the server,
    // since both run in this process.
    EXPECT_LT(crescimento, 32 * 1024) << "KiB more at the peak";
}

// `tamanho` is the number of body bytes the server sends, `lido` the number get() must return.
struct CasoTamanho {
    const char* nome;
    qsizetype tamanho;
    qsizetype lido;
};

class ClienteCurlTamanho : public testing::TestWithParam<CasoTamanho> {};

// A reply with a length is cut the same way; up to the cap it is whole.
TEST_P(ClienteCurlTamanho, ABodyUpToTheCapIsWholeThenCut) {
    QByteArray corpo = corpoEco("10.1.2.3");
    // Pads the echo page with "y" to the exact size, so `tamanho` must not be smaller than the
    // page itself. For 4097 the server sends 4097 bytes and the client must return the first 4096.
    corpo += QByteArray(GetParam().tamanho - corpo.size(), 'y');
    ServidorHttp servidor;
    servidor.responde(200, corpo);
    TClienteCurl cliente;
    EXPECT_EQ(cliente.get(servidor.url()), corpo.left(GetParam().lido));
}

// One byte below, at and above the cap pin the boundary; the 20 MiB row shows that a large
// announced length changes nothing.
INSTANTIATE_TEST_SUITE_P(Casos, ClienteCurlTamanho,
                         testing::Values(CasoTamanho{"UmAbaixo", 4095, 4095},
                                         CasoTamanho{"Exato", 4096, 4096},
                                         CasoTamanho{"UmAcima", 4097, 4096},
                                         CasoTamanho{"VinteMegas", 20 * 1024 * 1024, 4096}),
                         [](const testing::TestParamInfo<CasoTamanho>& i) {
                             return std::string(i.param.nome);
                         });

// A reply that trickles in below the cap ends at the whole-request limit.
TEST(ClienteCurl, ASlowEndlessReplyEndsAtTheTotalLimit) {
    ServidorHttp servidor;
    servidor.respondeSemFim(preambuloEco(), 8, 50);
    const long limiteMs = 1000;
    TClienteCurl cliente(10000, limiteMs);
    const auto t0 = std::chrono::steady_clock::now();
    // The partial body stays below the cap, so it must be discarded with an error and not returned
    // as if it were a short reply.
    const QString mensagem = erroDe(cliente, servidor.url());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_TRUE(mensagem.contains(QStringLiteral("timed out"), Qt::CaseInsensitive))
        << mensagem.toStdString();
    EXPECT_LT(ms, limiteMs + 1000);
    // Proves the reply had begun, which separates this case from the server that never answers.
    EXPECT_GT(servidor.enviados(), 0);
}

TEST(ClienteCurl, AConnectionClosedWithoutAReplyFails) {
    ServidorHttp servidor;
    servidor.fechaSemResposta();
    TClienteCurl cliente;
    EXPECT_FALSE(erroDe(cliente, servidor.url()).isEmpty());
    // The request did arrive, once: the failure is the missing reply, and the client does not try
    // again.
    EXPECT_EQ(servidor.pedidos(), 1);
}

TEST(ClienteCurl, AUrlThatIsNotHttpIsRefused) {
    // The file exists, is readable and holds a valid echo page, so get() would return it if the
    // file scheme were allowed. The refusal can only come from the scheme, not from a missing
    // file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("ip.html")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(corpoEco("1.2.3.4"));
    f.close();
    TClienteCurl cliente;
    EXPECT_FALSE(erroDe(cliente, QStringLiteral("file://") + f.fileName()).isEmpty());
}

TEST(ClienteCurl, IgnoresTheEnvironmentsProxy) {
    ServidorHttp servidor;
    servidor.responde(200, "direto");
    // Nothing listens on this port, so a client that honoured http_proxy would fail to connect
    // instead of getting "direto".
    PortaFechada proxy;
    const QByteArray antes = qgetenv("http_proxy");
    const QByteArray semProxy = qgetenv("no_proxy");
    qputenv("http_proxy", proxy.url().toUtf8());
    // A no_proxy that covers the loopback address would bypass the proxy by itself, and the test
    // would pass without proving anything.
    qunsetenv("no_proxy");
    TClienteCurl cliente;
    QByteArray corpo;
    QString erro;
    // The error is kept rather than asserted here, so that the environment is put back before any
    // check and later tests in this process see it unchanged.
    try {
        corpo = cliente.get(servidor.url());
    } catch (const Erro& e) {
        erro = e.mensagem();
    }
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; isNull() keeps the two apart when restoring.
    antes.isNull() ? qunsetenv("http_proxy") : qputenv("http_proxy", antes);
    if (!semProxy.isNull())
        qputenv("no_proxy", semProxy);
    EXPECT_EQ(erro, QString());
    EXPECT_EQ(corpo, "direto");
}

// An echo host whose name resolves to both families, IPv6 first, as a
// dual-stack host's name does: the request still goes over IPv4, so the
// echo sees (and answers) the site's IPv4 address.
TEST(ClienteCurl, NameWithBothFamiliesIsReachedOverIpv4) {
    ServidorHttp servidor(ServidorHttp::Familias::Ambas);
    servidor.respondeEnderecoDoPar();
    // Both orders are tried, so the result cannot depend on which address comes first in the list.
    for (const char* enderecos : {"::1,127.0.0.1", "127.0.0.1,::1"}) {
        // The fourth argument takes entries in libcurl's host:port:address,address form, which
        // spares a DNS lookup of eco.teste. The entry holds for that port only, so the URL below
        // must use the same one.
        TClienteCurl cliente(
            10000, 20000, 4096,
            {QStringLiteral("eco.teste:%1:%2").arg(servidor.porta()).arg(enderecos)});
        EXPECT_EQ(cliente.get(QStringLiteral("http://eco.teste:%1/ip").arg(servidor.porta())),
                  corpoEco("127.0.0.1"))
            << enderecos;
        // Checked on the server's side as well, so the proof does not rest on the page's content
        // alone.
        EXPECT_EQ(servidor.ultimoPar(), "127.0.0.1") << enderecos;
    }
}

// A name with IPv6 addresses only is no echo the program can use: the
// request fails instead of answering an IPv6 address.
TEST(ClienteCurl, NameWithIpv6OnlyFails) {
    // The server listens on IPv6 too, so ::1 could be reached: the failure has to come from the
    // client's choice of family.
    ServidorHttp servidor(ServidorHttp::Familias::Ambas);
    servidor.respondeEnderecoDoPar();
    TClienteCurl cliente(10000, 20000, 4096,
                         {QStringLiteral("eco.teste:%1:::1").arg(servidor.porta())});
    EXPECT_FALSE(
        erroDe(cliente, QStringLiteral("http://eco.teste:%1/ip").arg(servidor.porta())).isEmpty());
    // No request may leave over IPv6, not even one whose reply is then rejected.
    EXPECT_EQ(servidor.pedidos(), 0);
}

TEST(ClienteCurl, ServesSeveralThreadsAtOnce) {
    ServidorHttp servidor;
    servidor.responde(200, "ok");
    // Threads only count here and the checks run after the joins. The counter is atomic because
    // four threads may increment it at once.
    std::atomic<int> certos{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            TClienteCurl cliente;
            // An exception that leaves a std::thread's function ends the whole process, so an Erro
            // is swallowed and shows up as a count below 4.
            try {
                if (cliente.get(servidor.url()) == "ok")
                    ++certos;
            } catch (const Erro&) {
            }
        });
    // The threads hold references to `servidor` and `certos`, so they must be joined before the
    // counts are read and before those locals are destroyed.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(certos.load(), 4);
    EXPECT_EQ(servidor.pedidos(), 4);
}

// Every failure a site meets often carries its cause in Portuguese for
// salva.log beside libcurl's own words for the journal.
TEST(ClienteCurl, CommonFailuresHaveAPortugueseCauseBesideLibcurlsText) {
    struct Caso {
        const char* nome;
        std::function<QString(ServidorHttp&, PortaFechada&)> prepara; // gives the URL
        QString naJanela;
    };
    // Shared by two rows: a URL with another scheme and a reply that is not HTTP are expected to
    // give the same text.
    const QString naoHttp = QStringLiteral("o serviço de eco não fala HTTP: a URL da tabela "
                                           "endereco_ip não é http ou https, ou a resposta não "
                                           "é HTTP");
    const Caso casos[] = {
        {"refused", [](ServidorHttp&, PortaFechada& f) { return f.url(); },
         "a conexão com o serviço de eco foi recusada ou não chegou a ele (nenhum servidor "
         "atende nessa porta, não há rota, ou um firewall a rejeita)"},
        {"status 404",
         [](ServidorHttp& s, PortaFechada&) {
             s.responde(404, "nada");
             return s.url();
         },
         "o serviço de eco respondeu com o status HTTP 404 em vez de um status de sucesso (200)"},
        {"no reply in time",
         [](ServidorHttp& s, PortaFechada&) {
             s.naoResponde();
             return s.url();
         },
         "o serviço de eco não respondeu no tempo limite (a internet desta máquina está lenta ou "
         "fora, ou um firewall descarta o pedido)"},
        {"closed without a reply",
         [](ServidorHttp& s, PortaFechada&) {
             s.fechaSemResposta();
             return s.url();
         },
         "o serviço de eco fechou a conexão sem dar uma resposta completa"},
        {"not HTTP",
         [](ServidorHttp& s, PortaFechada&) {
             s.respondeCru("SSH-2.0-OpenSSH_9.2\r\nnot http at all\r\n");
             return s.url();
         },
         naoHttp},
        {"not an http URL",
         [](ServidorHttp&, PortaFechada&) { return QStringLiteral("file:///etc/hostname"); },
         naoHttp},
        {"malformed URL", [](ServidorHttp&, PortaFechada&) { return QString(); },
         "a URL do serviço de eco (tabela endereco_ip) não é uma URL http ou https válida"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new server and closed port for each row, so the behaviour set by one `prepara` does
        // not carry over to the next.
        ServidorHttp servidor;
        PortaFechada fechada;
        const QString url = c.prepara(servidor, fechada);
        // One second for both limits keeps the row without a reply short; the other rows fail
        // without waiting for it.
        TClienteCurl cliente(1000, 1000);
        try {
            cliente.get(url);
            ADD_FAILURE() << "get returned";
        } catch (const Erro& e) {
            EXPECT_EQ(e.naJanela().toStdString(), c.naJanela.toStdString());
            EXPECT_FALSE(e.mensagem().isEmpty());
            // Guards against one text being copied into the other: both must be filled in, and
            // they must differ.
            EXPECT_NE(e.mensagem(), e.naJanela());
        }
    }
}
