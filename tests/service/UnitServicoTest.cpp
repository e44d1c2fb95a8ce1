#include "UnitServico.h"
#include "AcessoControlador.h"
#include "Ambiente.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "Controlador.h"
#include "Falsos.h"
#include "ServidorHttp.h"

#include <QCoreApplication>
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

/// The service manager as the service host sees it, recording what it is
/// told instead of telling systemd.
class GerenciadorGravado : public IGerenciadorServico {
public:
    void instala(const TDefinicaoServico&) override {}
    void desinstala(const TDefinicaoServico&) override {}
    bool conecta(TServiceController) override { return true; }
    void defineParada(TParada* p) override { parada = p; }
    void avisaParando() override { parando = true; }
    void avisaStatus(const QString& texto) override { estados << texto; }
    QString comoIniciar(const TDefinicaoServico&) const override { return {}; }

    QStringList estados;
    TParada* parada = nullptr;
    bool parando = false;
};

// The service host over a scheduler that runs no cycle: the tests hand it
// the outcomes.
class ServicoSemCiclos : public ::testing::Test {
protected:
    PastaTemp pasta;
    HttpParado http;
    AvisosGravados avisos;
    TParada parada;
    TControlador controlador{pasta.caminho(), http, avisos, nullptr,
                             TNorvaleIPServico::opcoesDoControlador(parada)};
    GerenciadorGravado gerenciador;
    TNorvaleIPServico servico{controlador, parada, gerenciador, avisos};
    const QDateTime t{QDate(2026, 12, 16), QTime(10, 30, 5)};
};
using NorvaleIPServico = ServicoSemCiclos;
using StatusServico = ServicoSemCiclos;

// What `systemctl status` shows after each kind of cycle: the last published
// address stays until something goes wrong, and an error shows its first line.
TEST_F(NorvaleIPServico, LastPublishedAddressOrTheLatestErrorsFirstLine) {

    struct Caso {
        TDesfecho desfecho;
        const char* status;
    } casos[] = {
        {{TDesfecho::Nada, {}, {}, {}, t}, "Nothing to publish at 2026-12-16 10:30:05"},
        {{TDesfecho::Adotado, "203.0.113.7", {}, {}, t},
         "Published 203.0.113.7 at 2026-12-16 10:30:05"},
        {{TDesfecho::Nada, {}, {}, {}, t.addSecs(60)},
         "Published 203.0.113.7 at 2026-12-16 10:30:05"},
        {{TDesfecho::Nada, {}, "HTTP/1.1 503 Service Unavailable", {}, t},
         "No public address found at 2026-12-16 10:30:05: HTTP/1.1 503 Service Unavailable"},
        {{TDesfecho::SemConexao, {}, "Can't connect\rsecond line", {}, t},
         "Cannot connect to the central database at 2026-12-16 10:30:05: Can't connect"},
        {{TDesfecho::Falhou, {}, "Data too long for column 'ip'\nmore", {}, t},
         "Cycle failed at 2026-12-16 10:30:05: Data too long for column 'ip'"},
        // No retry is armed here: the status promises none.
        {{TDesfecho::Off, "off", "no address at characters 77 to 91 of the echo reply", {}, t},
         "No public address found at 2026-12-16 10:30:05: no address at characters 77 to 91 of "
         "the echo reply"},
        // With a list of central servers, the one that took the publication.
        {{TDesfecho::Adotado, "203.0.113.8", {}, {}, t, "db2.example:3307"},
         "Published 203.0.113.8 at 2026-12-16 10:30:05 on db2.example:3307"},
        {{TDesfecho::Nada, {}, {}, {}, t.addSecs(60)},
         "Published 203.0.113.8 at 2026-12-16 10:30:05 on db2.example:3307"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.status);
        servico.relataCiclo(c.desfecho);
        EXPECT_EQ(gerenciador.estados.last(), QString::fromUtf8(c.status));
    }
}

// With a list of central servers, the journal says once when publications
// move to another server or servers were passed over; a recovery's notice
// already names the server.
TEST_F(NorvaleIPServico, APublicationOnAnotherListedServerIsOneNotice) {
    const auto publicado = [&](const char* servidor) {
        return TDesfecho{TDesfecho::Adotado, "203.0.113.7", {}, {}, t, servidor};
    };

    struct Passo {
        TDesfecho desfecho;
        const char* nota; ///< the notice this cycle adds, null for none
    } passos[] = {
        // The first publication after servers were passed over (at start-up,
        // before any publication) names them.
        {{TDesfecho::Adotado,
          "203.0.113.7",
          {},
          {},
          t,
          "db1.example",
          {"Servidor central db0.example: Connection refused"}},
         "Published 203.0.113.7 at 2026-12-16 10:30:05 on db1.example (passed over: Servidor "
         "central db0.example: Connection refused)"},
        {publicado("db1.example"), nullptr},
        {publicado("db2.example:3307"),
         "Central server changed from db1.example: Published 203.0.113.7 at 2026-12-16 10:30:05 "
         "on db2.example:3307"},
        {{TDesfecho::Nada, {}, {}, {}, t}, nullptr},
        {publicado("db2.example:3307"), nullptr},
        {{TDesfecho::SemConexao, {}, "every server down", {}, t}, nullptr},
        {publicado("db1.example"),
         "Recovered: Published 203.0.113.7 at 2026-12-16 10:30:05 on db1.example"},
        // A notice the cycle carries goes to the journal as it is.
        {{TDesfecho::Nada,
          {},
          {},
          {},
          t,
          {},
          {},
          {"TLS: the central server's name is not checked"}},
         "TLS: the central server's name is not checked"},
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.desfecho.servidor.toStdString());
        const QStringList antes = avisos.notas;
        servico.relataCiclo(p.desfecho);
        const QStringList novas = avisos.notas.mid(antes.size());
        if (p.nota)
            EXPECT_EQ(novas, QStringList{QString::fromUtf8(p.nota)});
        else
            EXPECT_TRUE(novas.isEmpty()) << novas.join('\n').toStdString();
    }
}

// Real cycles (the test MariaDB, a loopback echo service) run by the
// scheduler under the service host: each failure kind shows in the status
// for as long as it lasts and reaches the journal once when it starts or
// changes; the recovery is one notice.
class StatusServicoCiclos : public ::testing::Test {
protected:
    void SetUp() override {
        gravaCnf(pasta);
        sql.limpa();
        sql.exec("DROP TRIGGER IF EXISTS status_recusa");
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES (123, 1, 'LOJA', "
                 "'velho')");
        sql.exec(QStringLiteral("INSERT INTO endereco_ip VALUES ('%1')").arg(eco.url()));
        eco.responde(200, corpoEco("198.51.100.7"));
        grava_sistema(pasta.caminho(), "123", "", 60, false);
        grava_bases(pasta.caminho(), {"123#1#LOJA"});
    }
    void TearDown() override {
        sql.exec("DROP TRIGGER IF EXISTS status_recusa");
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    }

    PastaTemp pasta;
    SqlTeste sql;
    ServidorHttp eco;
    TClienteCurl http{2000, 4000};
    AvisosGravados avisos;
    GerenciadorGravado gerenciador;
};

TEST_F(StatusServicoCiclos, EachFailureShowsUntilACycleSucceedsAndIsJournaledOnce) {
    TParada parada;
    TControlador c(pasta.caminho(), http, avisos, nullptr,
                   TNorvaleIPServico::opcoesDoControlador(parada));
    c.inicia();
    TNorvaleIPServico servico(c, parada, gerenciador, avisos);
    ASSERT_EQ(campos(motorDe(c)).ultimo, "198.51.100.7") << avisos.erros.join('\n').toStdString();
    ASSERT_EQ(gerenciador.parada, &servico.parada());
    const QStringList errosAntes = avisos.erros;

    struct Passo {
        const char* nome;
        std::function<void()> prepara;
        std::function<void()> ciclo;
        const char* status; ///< how the status starts
        int novasLinhasErr; ///< journal err lines this step adds
        bool recupera;      ///< a notice "Recovered: ..." follows
    };
    const auto periodico = [&] { c.Timer2Timer(); };
    const Passo passos[] = {
        {"echo answers 503", [&] { eco.responde(503, "down"); }, periodico,
         "No public address found at ", 1, false},
        {"the same 503 again", [] {}, periodico, "No public address found at ", 0, false},
        {"a forced cycle meets it too and arms the retry", [] {}, [&] { c.atualizaAgora(); },
         "No public address found at ", 0, false},
        {"the retry meets it again and arms nothing", [] {}, [&] { c.Timer4Timer(); },
         "No public address found at ", 0, false},
        {"echo reply without an address", [&] { eco.responde(200, "short"); }, periodico,
         "No public address found at ", 1, false},
        {"the server cannot be reached",
         [&] {
             eco.responde(200, corpoEco("198.51.100.8"));
             gravaCnfPortaFechada(pasta);
         },
         periodico, "Cannot connect to the central database at ", 1, false},
        {"still unreachable", [] {}, periodico, "Cannot connect to the central database at ", 0,
         false},
        {"a statement is refused",
         [&] {
             gravaCnf(pasta);
             sql.exec("CREATE TRIGGER status_recusa BEFORE UPDATE ON ips_filiais FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'");
         },
         periodico, "Cycle failed at ", 1, false},
        {"refused again", [] {}, periodico, "Cycle failed at ", 0, false},
        {"publication works again", [&] { sql.exec("DROP TRIGGER status_recusa"); }, periodico,
         "Published 198.51.100.8 at ", 0, true},
        {"and goes on", [] {}, periodico, "Published 198.51.100.8 at ", 0, false},
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.nome);
        const qsizetype erros = avisos.erros.size();
        const qsizetype notas = avisos.notas.size();
        p.prepara();
        p.ciclo();
        const QString status = gerenciador.estados.last();
        EXPECT_TRUE(status.startsWith(QLatin1String(p.status))) << status.toStdString();
        EXPECT_EQ(avisos.erros.size() - erros, p.novasLinhasErr)
            << avisos.erros.join('\n').toStdString();
        if (p.novasLinhasErr > 0) {
            EXPECT_EQ(avisos.erros.last(), status);
        }
        const bool recuperou = avisos.notas.size() > notas &&
                               avisos.notas.last() == QStringLiteral("Recovered: ") + status;
        EXPECT_EQ(recuperou, p.recupera) << avisos.notas.join('\n').toStdString();
        // "retrying" only while the retry is armed.
        EXPECT_EQ(status.contains("retrying in 10 s"), timer(c, TTimer::T4).armado())
            << status.toStdString();
    }
    EXPECT_EQ(sql.valor("SELECT ip FROM ips_filiais"), "198.51.100.8");
    EXPECT_EQ(avisos.erros.mid(0, errosAntes.size()), errosAntes);
}

// The status line is one line; the journal keeps the whole message.
TEST_F(StatusServico, JournalKeepsTheWholeMessageTheStatusItsFirstLine) {
    servico.relataCiclo({TDesfecho::SemConexao, {}, "Can't connect\nthe server said why", {}, t});
    EXPECT_EQ(gerenciador.estados.last(),
              "Cannot connect to the central database at 2026-12-16 10:30:05: Can't connect");
    ASSERT_EQ(avisos.erros.size(), 1);
    EXPECT_EQ(avisos.erros.last(), gerenciador.estados.last() + " | the server said why");
}

TEST_F(StatusServicoCiclos, TheStopRequestAsksTheStopTheEngineWatches) {
    TParada parada;
    TControlador c(pasta.caminho(), http, avisos, nullptr,
                   TNorvaleIPServico::opcoesDoControlador(parada));
    c.inicia();
    TNorvaleIPServico servico(c, parada, gerenciador, avisos);
    EXPECT_FALSE(servico.parada().pedida());
    servico.Controller(TCodigoControle::Para);
    EXPECT_TRUE(servico.parada().pedida());
    EXPECT_TRUE(gerenciador.parando);
    // A cycle after the stop ends without an outcome and without a report.
    const qsizetype estados = gerenciador.estados.size();
    c.Timer2Timer();
    EXPECT_EQ(gerenciador.estados.size(), estados);
    EXPECT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join('\n').toStdString();
    EXPECT_EQ(eco.pedidos(), 1); // the start-up cycle's only
}

} // namespace
