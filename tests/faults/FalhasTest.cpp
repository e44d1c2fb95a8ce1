// Faults the running service must survive without losing a publication and
// without ever writing an empty or wrong address: the real binary, the test
// MariaDB stopped, restarted or killed under it, a loopback echo service
// that refuses, hangs or answers nonsense, an unwritable program folder and
// damaged settings files.
#include "Ambiente.h"
#include "Configuracoes.h"
#include "ServicoEmTeste.h"
#include "ServidorHttp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
const QString INICIAL = QStringLiteral("198.51.100.1");
const QString INICIAL_OUTRA = QStringLiteral("198.51.100.2");
const QString A1 = QStringLiteral("203.0.113.7");
const QString A2 = QStringLiteral("203.0.113.8");
const QString SEM_BANCO = QStringLiteral("<no database>");
// Generous bounds: a cycle runs every second; a hanging echo request takes
// the binary's 20 s HTTP limit.
constexpr int PRAZO = 60000;

class Falhas;

struct CasoFalha {
    const char* nome;
    /// Puts the fault in place before the service starts.
    std::function<void(Falhas&)> antes;
    /// Runs while the service runs: the fault, and waiting until it was hit.
    std::function<void(Falhas&)> durante;
    /// Takes the fault away.
    std::function<void(Falhas&)> recupera;
    /// Address the LOJA row must reach afterwards; empty: it must keep INICIAL.
    QString final;
    /// Further checks of the central rows.
    std::function<void(Falhas&)> confere;
};

void PrintTo(const CasoFalha& c, std::ostream* os) {
    *os << c.nome;
}

class Falhas : public ::testing::TestWithParam<CasoFalha> {
public:
    /// The row's address over a fresh connection, so that a restarted
    /// server is seen as soon as it is back.
    static QString ip(int filial) {
        try {
            SqlTeste sql;
            return sql.valor(
                QStringLiteral("SELECT ip FROM ips_filiais WHERE filial = %1").arg(filial));
        } catch (const std::exception&) {
            return SEM_BANCO;
        }
    }
    bool registrou(const char* log, const QString& trecho) const {
        const QString nome = QString::fromLatin1(log);
        if (!QFileInfo(servico->pasta.arquivo(nome)).isFile())
            return false;
        return QString::fromLatin1(servico->pasta.le(nome)).contains(trecho);
    }
    QString relato() const {
        return QStringLiteral("\nstderr of the service:\n") + servico->erros();
    }
    void defineUrl(const QString& url) {
        SqlTeste().exec(QStringLiteral("UPDATE endereco_ip SET endereco_ip = '%1'").arg(url));
    }
    QStringList arquivosDaPasta() const {
        return QDir(servico->pasta.caminho())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    /// Makes the program's folder unwritable. The tests run as root, whom
    /// file modes do not stop: the immutable attribute does (no entry can be
    /// created, replaced or removed); without it, folders in the logs' and
    /// the marker's places make those files impossible to write.
    void trancaPasta() {
        const QString pasta = servico->pasta.caminho();
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), pasta}) == 0) {
            imutavel = true;
        } else {
            for (const char* nome :
                 {"salva.log", "salva1.log", "salva2.log", "servico_iniciado.txt"})
                ASSERT_TRUE(QDir(pasta).mkdir(QLatin1String(nome)));
        }
        QFile prova(servico->pasta.arquivo("salva.log"));
        ASSERT_FALSE(prova.open(QIODevice::WriteOnly)) << "the folder is still writable";
    }
    void destrancaPasta() {
        if (imutavel)
            QProcess::execute(QStringLiteral("chattr"),
                              {QStringLiteral("-i"), servico->pasta.caminho()});
        imutavel = false;
    }

    /// Starts the standalone echo service on `porta`, answering `endereco`.
    void iniciaEcoExterno(quint16 porta, const QString& endereco) {
        ecoExterno = std::make_unique<QProcess>();
        ecoExterno->start(
            QStringLiteral(NORVALEIP_ECO_BIN),
            {QStringLiteral("--port"), QString::number(porta), QStringLiteral("--ip"), endereco});
        ASSERT_TRUE(ecoExterno->waitForStarted(10000));
        ASSERT_TRUE(esperaAte([&] {
            ecoExterno->waitForReadyRead(100);
            return ecoExterno->peek(4096).contains("listening");
        }));
    }

    ServidorHttp eco;
    std::unique_ptr<PortaFechada> recusa;
    std::unique_ptr<QProcess> ecoExterno;
    std::unique_ptr<SqlTeste> trava;
    std::unique_ptr<ServicoEmTeste> servico;
    /// The test server, while a case keeps it down.
    std::unique_ptr<ServidorParado> queda;
    bool imutavel = false;

protected:
    void SetUp() override {
        SqlTeste sql;
        sql.limpa();
        // Every address the service ever writes into ips_filiais, not only the
        // last one: a wrong value overwritten a cycle later is still a fault.
        sql.exec("DROP TRIGGER IF EXISTS falhas_historico_ip");
        sql.exec("CREATE TABLE IF NOT EXISTS falhas_historico (ip VARCHAR(20))");
        sql.exec("DELETE FROM falhas_historico");
        sql.exec("CREATE TRIGGER falhas_historico_ip AFTER UPDATE ON ips_filiais FOR EACH ROW "
                 "INSERT INTO falhas_historico (ip) VALUES (NEW.ip)");
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                 "(1, 1, 'LOJA', '198.51.100.1'), (1, 2, 'OUTRA', '198.51.100.2'), "
                 "(1, 3, 'TERCEIRA', '198.51.100.3')");
        sql.exec(
            QStringLiteral("INSERT INTO endereco_ip (endereco_ip) VALUES ('%1')").arg(eco.url()));
        eco.responde(200, corpoEco(A1.toLatin1()));

        servico = std::make_unique<ServicoEmTeste>(QStringLiteral(NORVALEIP_SERVICE_BIN));
        grava_sistema(servico->pasta.caminho(), QStringLiteral("1"), QString(), 1, false);
        grava_bases(servico->pasta.caminho(), {QStringLiteral("1#1#LOJA")});
    }

    void TearDown() override {
        destrancaPasta();
        trava.reset();
        servico.reset();
        if (ecoExterno) {
            ecoExterno->terminate();
            ecoExterno->waitForFinished(10000);
        }
        // A case that failed half-way may have left the server down.
        queda.reset();
        SqlTeste sql;
        sql.exec("DROP TRIGGER IF EXISTS falhas_historico_ip");
        sql.exec("DROP TABLE IF EXISTS falhas_historico");
    }
};

void esperaPublicado(Falhas& f, const QString& endereco) {
    ASSERT_TRUE(esperaAte([&] { return Falhas::ip(1) == endereco; }, PRAZO))
        << f.relato().toStdString();
}

void esperaErroDeEco(Falhas& f) {
    ASSERT_TRUE(esperaAte([&] { return f.registrou("salva.log", "Erro ip: "); }, PRAZO))
        << f.relato().toStdString();
    EXPECT_EQ(Falhas::ip(1), INICIAL);
}

// Detection runs at the start of every cycle, whatever follows.
void esperaCiclos(Falhas& f) {
    const int antes = f.eco.pedidos();
    ASSERT_TRUE(esperaAte([&] { return f.eco.pedidos() >= antes + 3; }, PRAZO))
        << f.relato().toStdString();
}

// A fixed address in system.cfg takes the place of detection, so requests
// to the echo service no longer show that cycles run: a write into
// ips_filiais ends the wait early, else a dozen cycles' worth of time
// bounds it.
void esperaCiclosOuEscrita(Falhas& f) {
    const int antes = f.eco.pedidos();
    esperaAte(
        [&] {
            return f.eco.pedidos() >= antes + 3 ||
                   SqlTeste().valor("SELECT COUNT(*) FROM falhas_historico") != "0";
        },
        15000);
}

void respondeA1(Falhas& f) {
    f.eco.responde(200, corpoEco(A1.toLatin1()));
}

void ecoResponde(Falhas& f, int status, const QByteArray& corpo) {
    f.eco.responde(status, corpo);
}

QByteArray sistemaValido(Falhas& f) {
    return f.servico->pasta.le("system.cfg");
}

const CasoFalha CASOS[] = {
    {"DatabaseDownAtStart", [](Falhas& f) { f.queda = std::make_unique<ServidorParado>("stop"); },
     [](Falhas& f) {
         // A periodic cycle, not only the start-up, failed to connect.
         ASSERT_TRUE(esperaAte([&] { return f.registrou("salva.log", "Erro data1: "); }, PRAZO))
             << f.relato().toStdString();
     },
     [](Falhas& f) { f.queda.reset(); }, A1, nullptr},

    {"DatabaseRestartedBetweenCycles", nullptr,
     [](Falhas& f) {
         esperaPublicado(f, A1);
         f.queda = std::make_unique<ServidorParado>("stop");
         f.eco.responde(200, corpoEco(A2.toLatin1()));
         ASSERT_TRUE(esperaAte([&] { return f.registrou("salva.log", "Erro data1: "); }, PRAZO))
             << f.relato().toStdString();
     },
     [](Falhas& f) { f.queda.reset(); }, A2, nullptr},

    {"DatabaseKilledDuringCycle", nullptr,
     [](Falhas& f) {
         esperaPublicado(f, A1);
         if (::testing::Test::HasFatalFailure())
             return;
         // A row lock holds the cycle's UPDATE inside the server while it dies.
         f.trava = std::make_unique<SqlTeste>();
         f.trava->exec("START TRANSACTION");
         f.trava->coluna("SELECT ip FROM ips_filiais WHERE filial = 1 FOR UPDATE");
         f.eco.responde(200, corpoEco(A2.toLatin1()));
         SqlTeste observa;
         ASSERT_TRUE(esperaAte(
             [&] {
                 return observa.valor("SELECT COUNT(*) FROM information_schema.processlist "
                                      "WHERE info LIKE 'UPDATE ips_filiais%'") != "0";
             },
             PRAZO))
             << f.relato().toStdString();
         f.queda = std::make_unique<ServidorParado>("kill");
         ASSERT_TRUE(esperaAte([&] { return f.registrou("salva2.log", "Erro data8: "); }, PRAZO))
             << f.relato().toStdString();
     },
     [](Falhas& f) {
         f.trava.reset();
         f.queda.reset();
     },
     A2, nullptr},

    {"EchoRefuses",
     [](Falhas& f) {
         f.recusa = std::make_unique<PortaFechada>();
         f.defineUrl(f.recusa->url() + QStringLiteral("/ip"));
     },
     esperaErroDeEco,
     [](Falhas& f) {
         const quint16 porta = f.recusa->porta();
         f.recusa.reset();
         f.iniciaEcoExterno(porta, A1);
     },
     A1, nullptr},

    {"EchoHangs", [](Falhas& f) { f.eco.naoResponde(); }, esperaErroDeEco, respondeA1, A1, nullptr},

    {"EchoAnswers500", [](Falhas& f) { ecoResponde(f, 500, corpoEco(A2.toLatin1())); },
     esperaErroDeEco, respondeA1, A1, nullptr},

    {"EchoAnswersGarbage",
     [](Falhas& f) {
         ecoResponde(f, 200,
                     preambuloEco() + QByteArray("\xff\xfe..\x01 ###.#.# nothing\0here", 26));
     },
     esperaErroDeEco, respondeA1, A1, nullptr},

    {"EchoAnswersShortHtml", [](Falhas& f) { ecoResponde(f, 200, "10.1.2.3</h1>"); },
     esperaErroDeEco, respondeA1, A1, nullptr},

    {"FolderReadOnly",
     [](Falhas& f) {
         // The failed detection must be logged, and the log cannot be written.
         ecoResponde(f, 500, "down");
         f.trancaPasta();
     },
     [](Falhas& f) {
         const QStringList antes = f.arquivosDaPasta();
         ASSERT_TRUE(esperaAte([&] { return f.servico->erros().contains("salva.log"); }, PRAZO))
             << f.relato().toStdString();
         ASSERT_TRUE(
             esperaAte([&] { return f.servico->erros().contains("servico_iniciado.txt"); }, PRAZO))
             << f.relato().toStdString();
         EXPECT_TRUE(f.servico->rodando());
         // Nothing half-written is left behind: no temporary file, no new name.
         EXPECT_EQ(f.arquivosDaPasta(), antes);
     },
     [](Falhas& f) { f.destrancaPasta(); }, QString(), nullptr},

    {"SystemCfgTruncated",
     [](Falhas& f) {
         // Cut inside line 2: the account of line 1 takes effect, the
         // missing refresh line is reported and falls back to 300 s, and
         // publication goes on with the echo's address.
         f.servico->pasta.grava("system.cfg", sistemaValido(f).left(5));
     },
     nullptr, nullptr, A1, nullptr},

    {"SystemCfgGarbage",
     [](Falhas& f) {
         f.servico->pasta.grava("system.cfg",
                                QByteArray("\x00\x9f\xff\r\r\n\x7f\x80garbage\n\xfe\xfe\xfe", 20));
     },
     esperaCiclosOuEscrita, nullptr, QString(), nullptr},

    {"BasesCfgMissing", [](Falhas& f) { QFile::remove(f.servico->pasta.arquivo("bases.cfg")); },
     [](Falhas& f) {
         ASSERT_TRUE(esperaAte([&] { return f.servico->erros().contains("bases.cfg"); }, PRAZO))
             << f.relato().toStdString();
         esperaCiclos(f);
         EXPECT_EQ(Falhas::ip(1), INICIAL);
     },
     [](Falhas& f) { grava_bases(f.servico->pasta.caminho(), {QStringLiteral("1#1#LOJA")}); }, A1,
     nullptr},

    {"BasesCfgEmpty", [](Falhas& f) { f.servico->pasta.grava("bases.cfg", QByteArray()); },
     esperaCiclos, nullptr, QString(), nullptr},

    {"BasesCfgTenThousandLines",
     [](Falhas& f) {
         SqlTeste().exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) "
                         "SELECT 1, 100 + seq, concat('F', seq), '198.51.100.9' "
                         "FROM seq_1_to_10000");
         QStringList chaves{QStringLiteral("1#1#LOJA")};
         for (int i = 1; i < 10000; ++i)
             chaves << QStringLiteral("1#%1#F%2").arg(100 + i).arg(i);
         grava_bases(f.servico->pasta.caminho(), chaves);
     },
     nullptr, nullptr, A1,
     [](Falhas&) {
         SqlTeste sql;
         // 9,999 keys besides LOJA; filial 10000 is in no key.
         EXPECT_EQ(sql.valor("SELECT COUNT(*) FROM ips_filiais WHERE empresa = 1 AND "
                             "filial > 100 AND ip = '203.0.113.7'"),
                   "9999");
         EXPECT_EQ(sql.valor("SELECT ip FROM ips_filiais WHERE empresa = 1 AND filial = 10100"),
                   "198.51.100.9");
     }},

    {"BasesCfgCrOnlyLineEnds",
     [](Falhas& f) {
         grava_bases(f.servico->pasta.caminho(),
                     {QStringLiteral("1#1#LOJA"), QStringLiteral("1#3#TERCEIRA")});
         QByteArray texto = f.servico->pasta.le("bases.cfg");
         texto.replace("\r\n", "\r");
         f.servico->pasta.grava("bases.cfg", texto);
     },
     // A lone CR ends no line: the file is one key, deciphered into text
     // that matches no row, so nothing may change.
     esperaCiclos, nullptr, QString(),
     [](Falhas&) { EXPECT_EQ(Falhas::ip(3), QStringLiteral("198.51.100.3")); }},
};

TEST_P(Falhas, SurvivedWithNothingLostAndNoWrongAddress) {
    const CasoFalha& c = GetParam();
    if (c.antes)
        c.antes(*this);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(servico->inicia()) << relato().toStdString();
    if (c.durante)
        c.durante(*this);
    ASSERT_FALSE(HasFatalFailure());
    if (c.recupera)
        c.recupera(*this);
    ASSERT_FALSE(HasFatalFailure());

    if (!c.final.isEmpty())
        esperaPublicado(*this, c.final);
    else
        EXPECT_EQ(ip(1), INICIAL);
    if (c.confere)
        c.confere(*this);

    EXPECT_TRUE(servico->rodando()) << relato().toStdString();
    EXPECT_EQ(ip(2), INICIAL_OUTRA);
    SqlTeste sql;
    for (const QString& escrito : sql.coluna("SELECT DISTINCT ip FROM falhas_historico"))
        EXPECT_TRUE(escrito == A1 || escrito == A2) << "written: " << escrito.toStdString();
    EXPECT_EQ(servico->para(), 0) << relato().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Casos, Falhas, ::testing::ValuesIn(CASOS),
                         [](const auto& info) { return std::string(info.param.nome); });
} // namespace
