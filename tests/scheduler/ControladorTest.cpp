#include "Controlador.h"
#include "AcessoControlador.h"
#include "Ambiente.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "Erro.h"
#include "Falsos.h"
#include "ServidorHttp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class JanelaTeste : public IJanela {
public:
    bool bandeja = true;
    QStringList eventos;
    void mostraLultimo(const QString& l) override { eventos << "lultimo=" + l; }
    void mostraXx(const QString& t) override { eventos << "xx=" + t; }
    void carregaFundo(const QString&) override { eventos << "fundo"; }
    void mostraIcone() override {
        if (!bandeja)
            throw Erro("no notification area");
        eventos << "icone";
    }
    void escondeJanela() override { eventos << "esconde"; }
    void pedeFechar() override { eventos << "fechar"; }
    bool pedeLogin(QChar, QChar) override {
        eventos << "login";
        return false;
    }
    std::optional<TConfiguracaoEscolhida> mostraConfiguracoes(IConsultasConfiguracao&) override {
        eventos << "configuracoes";
        return std::nullopt;
    }
    void ocupado(bool sim) override { eventos << (sim ? "ocupado" : "livre"); }
};

const QString IP_LINHA = QStringLiteral(
    "SELECT ip FROM ips_filiais WHERE empresa = 123 AND filial = 1 AND descricao = 'LOJA'");

class Controlador : public ::testing::Test {
protected:
    void SetUp() override {
        gravaCnf(pasta);
        sql.limpa();
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES (123, 1, 'LOJA', "
                 "'velho')");
        sql.exec(QStringLiteral("INSERT INTO endereco_ip VALUES ('%1')").arg(eco.url()));
        eco.responde(200, corpoEco("198.51.100.7"));
        grava_sistema(pasta.caminho(), "000123", "", 60, false);
        grava_bases(pasta.caminho(), {"123#1#LOJA"});
    }
    void TearDown() override { QDir::setCurrent(QCoreApplication::applicationDirPath()); }

    std::unique_ptr<TControlador> cria() {
        return std::make_unique<TControlador>(pasta.caminho(), http, avisos, &janela);
    }

    PastaTemp pasta;
    SqlTeste sql;
    ServidorHttp eco;
    TClienteCurl http{2000, 4000};
    AvisosGravados avisos;
    JanelaTeste janela;
};

TEST_F(Controlador, FirstStartPublishesAndLeavesNoUltimoFileUntilFechar) {
    auto c = cria();
    c->inicia();
    EXPECT_EQ(QDir::currentPath(), QDir(pasta.caminho()).canonicalPath());
    EXPECT_EQ(campos(motorDe(*c)).url, eco.url());
    EXPECT_EQ(campos(motorDe(*c)).aluguel, "000123");
    EXPECT_EQ(timer(*c, TTimer::T2).intervalo(), 60000);
    EXPECT_EQ(campos(motorDe(*c)).ultimo.legenda(), "198.51.100.7");
    EXPECT_EQ(c->enderecoMostrado(), "198.51.100.7");
    EXPECT_EQ(c->xx(), "198.51.100.7");
    EXPECT_TRUE(janela.eventos.contains("lultimo=###Conf.###")); // shown before the cycle
    EXPECT_EQ(sql.valor(IP_LINHA), "198.51.100.7");
    EXPECT_FALSE(campos(motorDe(*c)).Database1.estaAberta());
    EXPECT_EQ(c->agenda().armado, (std::array<bool, 4>{}));
    EXPECT_FALSE(pasta.existe("ultimo_ip.cfg"));
    c->sai();
    EXPECT_EQ(pasta.le("ultimo_ip.cfg"), "198.51.100.7\r\n");
}

TEST_F(Controlador, UltimoFileDecidesTheStartUpCycle) {
    struct Caso {
        const char* nome;
        QByteArray arquivo;
        const char* ultimoDepois;
        bool publica;
        bool retry;
    } casos[] = {
        {"same address", "198.51.100.7\r\n", "198.51.100.7", false, false},
        {"other address", "10.0.0.1\r\nignored\r\n", "198.51.100.7", true, false},
        {"empty line", "\r\n", "198.51.100.7", true, false},
        {"untrimmed", " 198.51.100.7\r\n", "198.51.100.7", true, false},
        {"off", "off\r\n", "198.51.100.7", true, true}, // the retry stays scheduled
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        sql.exec("UPDATE ips_filiais SET ip = 'velho'");
        pasta.grava("ultimo_ip.cfg", caso.arquivo);
        auto c = cria();
        c->inicia();
        EXPECT_EQ(campos(motorDe(*c)).ultimo.legenda(), caso.ultimoDepois);
        EXPECT_EQ(sql.valor(IP_LINHA), caso.publica ? "198.51.100.7" : "velho");
        EXPECT_EQ(timer(*c, TTimer::T4).armado(), caso.retry);
    }
}

// Without a server the program still starts with its local files: the
// configured interval paces the retries (not the 2 s start-up value) and
// "Fechar" keeps the last address. Once the server is back the next periodic
// cycle completes the start and publishes.
TEST_F(Controlador, StartWithTheServerDownKeepsTheConfiguredIntervalAndRecovers) {
    pasta.grava("ultimo_ip.cfg", "10.0.0.1\r\n");
    ServidorParado parado;
    auto c = cria();
    c->inicia();
    ASSERT_EQ(avisos.mensagens.size(), 1);
    EXPECT_TRUE(avisos.mensagens[0].startsWith(QString::fromUtf8(
        "NorvaleIP: não foi possível conectar no mysql para atualizar seu endereço de "
        "IP para NWS - Norvale Web Service\r")));
    EXPECT_GT(avisos.mensagens[0].size(), 110);
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro data4: "));
    EXPECT_TRUE(timer(*c, TTimer::T1).armado());
    EXPECT_EQ(timer(*c, TTimer::T2).intervalo(), 60000);
    EXPECT_EQ(campos(motorDe(*c)).aluguel, "000123");
    EXPECT_EQ(campos(motorDe(*c)).ultimo.legenda(), "10.0.0.1");
    EXPECT_EQ(campos(motorDe(*c)).url, "");
    EXPECT_EQ(c->enderecoMostrado(), "10.0.0.1"); // what was read, never the placeholder

    c->Timer1Timer();
    EXPECT_FALSE(timer(*c, TTimer::T1).armado());
    EXPECT_TRUE(janela.eventos.contains("fechar"));

    c->guarda([&] { c->Timer2Timer(); }); // still down: logged, nothing else
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro data1: "));
    EXPECT_TRUE(timer(*c, TTimer::T2).armado());
    EXPECT_EQ(timer(*c, TTimer::T2).intervalo(), 60000);
    EXPECT_TRUE(avisos.erros.isEmpty());

    parado.retoma();
    SqlTeste depois;
    c->guarda([&] { c->Timer2Timer(); });
    EXPECT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join("\n").toStdString();
    EXPECT_EQ(campos(motorDe(*c)).url, eco.url());
    EXPECT_EQ(campos(motorDe(*c)).ultimo.legenda(), "198.51.100.7");
    EXPECT_EQ(depois.valor(IP_LINHA), "198.51.100.7");
    EXPECT_TRUE(timer(*c, TTimer::T2).armado());
}

// After a start whose connection failed the window shows what ultimo_ip.cfg
// holds, as a start that connected does, and an "off" there arms the retry.
TEST_F(Controlador, FailedStartShowsTheStoredAddressAndAStoredOffArmsTheRetry) {
    struct Caso {
        const char* nome;
        QByteArray arquivo; // empty: no ultimo_ip.cfg
        QString legenda;
        bool retry;
    } casos[] = {
        {"address", "10.0.0.1\r\n", "10.0.0.1", false},
        {"off", "off\r\n", "off", true},
        {"no file", "", "###Conf.###", false},
    };
    gravaCnfPortaFechada(pasta);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        QFile::remove(pasta.arquivo("ultimo_ip.cfg"));
        if (!caso.arquivo.isEmpty())
            pasta.grava("ultimo_ip.cfg", caso.arquivo);
        auto c = cria();
        c->inicia();
        EXPECT_EQ(c->enderecoMostrado(), caso.legenda);
        EXPECT_EQ(c->xx(), caso.legenda);
        EXPECT_TRUE(timer(*c, TTimer::T1).armado());
        EXPECT_EQ(timer(*c, TTimer::T4).armado(), caso.retry);
    }
}

// A start-up step that fails after the connection fails on its own: the
// other steps still run, the configured interval (or 300 s) applies, the
// error is reported, and once the cause is gone the next periodic cycle
// completes the start and publishes.
TEST_F(Controlador, EveryStartUpStepFailsOnItsOwnAndTheCyclesComplete) {
    struct Caso {
        const char* nome;
        std::function<void(PastaTemp&, SqlTeste&)> estraga;
        std::function<void(PastaTemp&, SqlTeste&)> conserta;
        int intervaloMs;
        bool publicaNoInicio;
        const char* erroCita; // the error names this
    } casos[] = {
        {"echo table missing",
         [](PastaTemp&, SqlTeste& q) { q.exec("RENAME TABLE endereco_ip TO endereco_ip_fora"); },
         [](PastaTemp&, SqlTeste& q) { q.exec("RENAME TABLE endereco_ip_fora TO endereco_ip"); },
         60000, false, "endereco_ip"},
        {"ultimo_ip.cfg a FIFO",
         [](PastaTemp& p, SqlTeste&) {
             ASSERT_EQ(mkfifo(qPrintable(p.arquivo("ultimo_ip.cfg")), 0600), 0);
         },
         [](PastaTemp&, SqlTeste&) {}, 60000, true, "ultimo_ip.cfg"},
        {"ultimo_ip.cfg a folder",
         [](PastaTemp& p, SqlTeste&) { ASSERT_TRUE(QDir(p.caminho()).mkdir("ultimo_ip.cfg")); },
         [](PastaTemp&, SqlTeste&) {}, 60000, true, "ultimo_ip.cfg"},
        {"system.cfg a FIFO",
         [](PastaTemp& p, SqlTeste&) {
             QFile::remove(p.arquivo("system.cfg"));
             ASSERT_EQ(mkfifo(qPrintable(p.arquivo("system.cfg")), 0600), 0);
         },
         [](PastaTemp& p, SqlTeste&) {
             QFile::remove(p.arquivo("system.cfg"));
             grava_sistema(p.caminho(), "000123", "", 60, false);
         },
         300000, false, "system.cfg"},
        {"system.cfg a link",
         [](PastaTemp& p, SqlTeste&) {
             QFile::rename(p.arquivo("system.cfg"), p.arquivo("outro.cfg"));
             ASSERT_TRUE(QFile::link(p.arquivo("outro.cfg"), p.arquivo("system.cfg")));
         },
         [](PastaTemp& p, SqlTeste&) {
             QFile::remove(p.arquivo("system.cfg"));
             QFile::rename(p.arquivo("outro.cfg"), p.arquivo("system.cfg"));
         },
         300000, false, "system.cfg"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        PastaTemp folder;
        gravaCnf(folder);
        grava_sistema(folder.caminho(), "000123", "", 60, false);
        grava_bases(folder.caminho(), {"123#1#LOJA"});
        sql.exec("UPDATE ips_filiais SET ip = 'velho'");
        caso.estraga(folder, sql);
        AvisosGravados relatos;
        TControlador c(folder.caminho(), http, relatos, &janela);
        c.inicia();
        EXPECT_EQ(c.intervaloPeriodico(), caso.intervaloMs);
        ASSERT_FALSE(relatos.erros.isEmpty());
        EXPECT_TRUE(relatos.erros.join(' ').contains(QLatin1String(caso.erroCita)))
            << relatos.erros.join('\n').toStdString();
        EXPECT_EQ(sql.valor(IP_LINHA), caso.publicaNoInicio ? "198.51.100.7" : "velho");

        caso.conserta(folder, sql);
        relatos.erros.clear();
        c.guarda([&] { c.Timer2Timer(); });
        EXPECT_EQ(relatos.erros, QStringList());
        EXPECT_EQ(sql.valor(IP_LINHA), "198.51.100.7");
        EXPECT_EQ(c.intervaloPeriodico(), 60000);
        EXPECT_TRUE(timer(c, TTimer::T2).armado());
    }
}

TEST_F(Controlador, FecharAfterAFailedStartKeepsTheLastAddress) {
    struct Caso {
        const char* nome;
        QByteArray ultimoAntes; // empty: no file
        QByteArray ultimoDepois;
    } casos[] = {{"address", "10.0.0.1\r\n", "10.0.0.1\r\n"}, {"no file", "", ""}};
    gravaCnfPortaFechada(pasta);
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        QFile::remove(pasta.arquivo("ultimo_ip.cfg"));
        if (!caso.ultimoAntes.isEmpty())
            pasta.grava("ultimo_ip.cfg", caso.ultimoAntes);
        auto c = cria();
        c->inicia();
        c->sai();
        EXPECT_EQ(pasta.existe("ultimo_ip.cfg") ? pasta.le("ultimo_ip.cfg") : QByteArray(),
                  caso.ultimoDepois);
    }
}

TEST_F(Controlador, ManualUpdateForcesAndRearmsEvenOnError) {
    auto c = cria();
    c->inicia();
    sql.exec("UPDATE ips_filiais SET ip = 'velho'");
    timer(*c, TTimer::T2).armar();
    janela.eventos.clear();
    c->atualizaAgora();
    // The wait cursor covers the blocking work, and is gone when the label changes.
    EXPECT_EQ(janela.eventos, QStringList({"ocupado", "livre", "lultimo=198.51.100.7"}));
    EXPECT_EQ(sql.valor(IP_LINHA), "198.51.100.7");
    EXPECT_TRUE(timer(*c, TTimer::T2).armado());

    QFile::remove(pasta.arquivo("bases.cfg"));
    c->guarda([&] { c->atualizaAgora(); });
    ASSERT_EQ(avisos.erros.size(), 1);
    EXPECT_TRUE(avisos.erros[0].contains("bases.cfg"));
    EXPECT_TRUE(timer(*c, TTimer::T2).armado());
}

// A folder holding only the option file: the cycles say it is not configured
// yet, and "Atualizar Agora" names the missing file and where it is made.
TEST_F(Controlador, AFolderNotConfiguredYetSaysSo) {
    QFile::remove(pasta.arquivo("system.cfg"));
    QFile::remove(pasta.arquivo("bases.cfg"));
    AvisosDaJanela caixas;
    TControlador c(pasta.caminho(), http, caixas, &janela);
    c.inicia();
    EXPECT_EQ(c.enderecoMostrado(), "###Conf.###");
    EXPECT_EQ(c.ultimoDesfecho().tipo, TDesfecho::Nada);
    EXPECT_EQ(c.ultimoDesfecho().faltam, QStringList({"system.cfg", "bases.cfg"}));

    c.guarda([&] { c.atualizaAgora(); });
    ASSERT_EQ(caixas.erros.size(), 1);
    EXPECT_TRUE(caixas.erros[0].contains("bases.cfg: o arquivo não existe"))
        << caixas.erros[0].toStdString();
    EXPECT_TRUE(caixas.erros[0].contains("\"Configurações\""));
    EXPECT_EQ(sql.valor(IP_LINHA), "velho");
}

TEST_F(Controlador, OffRetry) {
    auto c = cria();
    c->inicia();
    timer(*c, TTimer::T2).armar();

    // A forced cycle that finds no address adopts "off" and schedules one
    // retry without opening the connection: nothing is written for "off", so
    // even a database that is down too does not keep the retry away.
    eco.responde(503, "busy");
    gravaCnfPortaFechada(pasta);
    c->atualizaAgora();
    EXPECT_TRUE(pasta.le("salva.log").startsWith("Erro ip: "));
    EXPECT_EQ(campos(motorDe(*c)).ultimo, TUltimoEndereco::off());
    EXPECT_EQ(c->xx(), "off");
    EXPECT_TRUE(timer(*c, TTimer::T4).armado());
    EXPECT_TRUE(
        timer(*c, TTimer::T2).armado()); // the manual update armed it again as its last step
    EXPECT_EQ(sql.valor(IP_LINHA), "198.51.100.7");

    // The retry shows 127.0.0.1 while it runs; one that cannot connect leaves it.
    eco.responde(200, corpoEco("198.51.100.8"));
    c->Timer4Timer();
    EXPECT_FALSE(timer(*c, TTimer::T4).armado());
    EXPECT_EQ(c->enderecoMostrado(), "127.0.0.1");
    EXPECT_EQ(c->xx(), "off");
    EXPECT_TRUE(timer(*c, TTimer::T2).armado());

    // By hand: the label says "off" but xx already does, so nothing is scheduled.
    c->tentaDeNovo();
    EXPECT_EQ(c->enderecoMostrado(), "off");
    EXPECT_FALSE(timer(*c, TTimer::T4).armado());

    gravaCnf(pasta);
    c->Timer4Timer();
    EXPECT_EQ(campos(motorDe(*c)).ultimo.legenda(), "198.51.100.8");
    EXPECT_EQ(c->enderecoMostrado(), "198.51.100.8");
    c->tentaDeNovo();
    EXPECT_TRUE(timer(*c, TTimer::T4).armado());
    EXPECT_FALSE(timer(*c, TTimer::T2).armado());
}

TEST_F(Controlador, AfterStartStepOnTheDesktopAndInTheService) {
    auto c = cria();
    c->inicia();
    c->mostrado();
    EXPECT_TRUE(timer(*c, TTimer::T3).armado());
    timer(*c, TTimer::T3).desarmar();
    c->mostrado(); // later showings do nothing
    EXPECT_FALSE(timer(*c, TTimer::T3).armado());

    janela.bandeja = false;
    janela.eventos.clear();
    c->Timer3Timer();
    EXPECT_FALSE(janela.eventos.contains("esconde")); // no tray: the window stays
    EXPECT_TRUE(timer(*c, TTimer::T2).armado());

    janela.bandeja = true;
    janela.eventos.clear();
    timer(*c, TTimer::T2).desarmar();
    c->Timer3Timer();
    EXPECT_EQ(janela.eventos, QStringList({"icone", "esconde"}));
    EXPECT_TRUE(timer(*c, TTimer::T2).armado());

    // The service's controller: made so before its start-up runs.
    c.reset();
    auto s = std::make_unique<TControlador>(pasta.caminho(), http, avisos, &janela,
                                            TOpcoesControlador{.servico = true});
    s->inicia();
    timer(*s, TTimer::T2).desarmar();
    s->iniciaServico();
    EXPECT_EQ(campos(motorDe(*s)).ultimo, TUltimoEndereco::servicoIniciado());
    EXPECT_TRUE(timer(*s, TTimer::T3).armado());
    s->Timer3Timer();
    EXPECT_EQ(pasta.le("servico_iniciado.txt"), "S\r\n");
    EXPECT_TRUE(timer(*s, TTimer::T2).armado());

    // A marker that cannot be written is reported, naming it, and periodic
    // publication goes on.
    QFile::remove(pasta.arquivo("servico_iniciado.txt"));
    QDir(pasta.caminho()).mkdir("servico_iniciado.txt");
    timer(*s, TTimer::T2).desarmar();
    s->guarda([&] { s->Timer3Timer(); });
    ASSERT_EQ(avisos.erros.size(), 1);
    EXPECT_TRUE(avisos.erros[0].contains("servico_iniciado.txt")) << avisos.erros[0].toStdString();
    EXPECT_TRUE(timer(*s, TTimer::T2).armado());
}

TEST_F(Controlador, ExitWritesUltimoOnlyWhenKnownAndReportsAFailedWrite) {
    auto c = cria();
    c->inicia();
    campos(motorDe(*c)).ultimo = TUltimoEndereco::semArquivo();
    c->sai();
    EXPECT_FALSE(pasta.existe("ultimo_ip.cfg"));

    campos(motorDe(*c)).ultimo = TUltimoEndereco::endereco("");
    c->sai();
    EXPECT_EQ(pasta.le("ultimo_ip.cfg"), "\r\n");

    QFile::remove(pasta.arquivo("ultimo_ip.cfg"));
    QDir(pasta.caminho()).mkdir("ultimo_ip.cfg");
    campos(motorDe(*c)).Database1.abrir();
    campos(motorDe(*c)).ultimo = TUltimoEndereco::endereco("1.2.3.4");
    EXPECT_THROW(c->sai(), Erro);
    EXPECT_FALSE(campos(motorDe(*c)).Database1.estaAberta()); // closed before the write failed
}

// The start-up keeps the echo services in the server's order, a few of
// them: the first is `url` as always, the others are tried when it fails.
TEST_F(Controlador, StartUpKeepsUpToFiveEchoServicesInTheServersOrderAndFallsBack) {
    ServidorHttp ocupado;
    ocupado.responde(503, "ocupado");
    sql.exec("DELETE FROM endereco_ip");
    QStringList urls{ocupado.url(), eco.url()};
    for (int i = 3; i <= 7; ++i)
        urls << QStringLiteral("http://127.0.0.1:1/reserva%1").arg(i);
    for (const QString& u : urls)
        sql.exec(QStringLiteral("INSERT INTO endereco_ip VALUES ('%1')").arg(u));
    auto c = cria();
    c->inicia();
    EXPECT_EQ(campos(motorDe(*c)).url, ocupado.url());
    EXPECT_EQ(campos(motorDe(*c)).urlsReserva, urls.mid(1, 4));
    EXPECT_EQ(ocupado.pedidos(), 1);
    EXPECT_EQ(sql.valor(IP_LINHA), "198.51.100.7");
    EXPECT_FALSE(pasta.existe("salva.log"));
}

// A change of the machine's network is the periodic cycle brought forward:
// not forced, and the next periodic cycle comes a full interval after it.
TEST_F(Controlador, ANetworkChangeRunsTheNormalCycleAtOnceAndTimer2CountsFromItsEnd) {
    auto c = cria();
    c->inicia();
    // The network is watched (a machine without a system bus may say that
    // resumes are not).
    EXPECT_FALSE(avisos.notas.join("\n").contains("Network changes are not watched"))
        << avisos.notas.join("\n").toStdString();
    c->Timer3Timer();
    ASSERT_TRUE(timer(*c, TTimer::T2).armado());
    eco.responde(200, corpoEco("198.51.100.8"));
    const int pedidos = eco.pedidos();
    c->redeMudou();
    EXPECT_EQ(eco.pedidos(), pedidos + 1);
    EXPECT_EQ(sql.valor(IP_LINHA), "198.51.100.8");
    EXPECT_EQ(campos(motorDe(*c)).ultimo.legenda(), "198.51.100.8");
    EXPECT_TRUE(timer(*c, TTimer::T2).armado());
    EXPECT_EQ(c->ultimoDesfecho().tipo, TDesfecho::Adotado);

    // Unchanged address: nothing is written, as at any periodic tick.
    sql.exec("UPDATE ips_filiais SET ip = 'outro'");
    c->redeMudou();
    EXPECT_EQ(sql.valor(IP_LINHA), "outro");
}

/// Error reports that bring a network change with them, as a desktop box
/// would while its own loop runs.
class AvisosComMudanca : public AvisosGravados {
public:
    std::function<void()> aoRelatar;
    void relataErro(const QString& texto) override {
        AvisosGravados::relataErro(texto);
        if (aoRelatar)
            aoRelatar();
    }
};

TEST_F(Controlador, ANetworkChangeStaysOutOfTheStartUpTheRetryAndAnOpenErrorReport) {
    AvisosComMudanca relatos;
    TControlador c(pasta.caminho(), http, relatos, &janela);
    c.inicia();
    int pedidos = eco.pedidos();
    c.redeMudou(); // before Timer3: periodic publication has not begun
    EXPECT_EQ(eco.pedidos(), pedidos);
    EXPECT_FALSE(timer(c, TTimer::T2).armado());

    c.Timer3Timer();
    relatos.aoRelatar = [&] { c.redeMudou(); };
    c.guarda([] { throw Erro("falha qualquer"); });
    EXPECT_EQ(relatos.erros, QStringList{"falha qualquer"});
    EXPECT_EQ(eco.pedidos(), pedidos);
    EXPECT_TRUE(timer(c, TTimer::T2).armado());

    c.tentaDeNovo(); // the off retry waits: it runs the next cycle
    ASSERT_TRUE(timer(c, TTimer::T4).armado());
    c.redeMudou();
    EXPECT_EQ(eco.pedidos(), pedidos);
}
} // namespace
