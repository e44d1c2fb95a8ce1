// bench_cluster --pasta DIR --cnf FILE [--servidores LIST] [--confere LIST]
//               [--sitios N] [--segundos S] [--derruba CMD] [--levanta CMD] --nome TEXT
// N simulated sites, each a thread running the program's own publication
// cycle (TMotor::arruma: open through the list of servers, write its five
// bases, close) back to back for S seconds, every cycle with a new address.
// FILE holds the [client] options; LIST (host:port, comma-separated) becomes
// the sites' `servidores`; without it the [client] host is the one server.
// CMD --derruba runs a quarter of the way in and CMD --levanta at two thirds
// (a node killed and started again). A site whose last cycle failed keeps
// going after the end until one succeeds, as the next cycle of the program
// would. Then every server of --confere (default: the sites' own servers)
// is read: a row that does not hold its site's last published address is a
// lost publication. Prints publications per second (per 1 s window), latency
// percentiles, errors, the longest time any site went without publishing and
// the lost publications.
#include "Argumentos.h"
#include "ClienteHttp.h"
#include "ComandosPublicacao.h"
#include "Configuracoes.h"
#include "Consulta.h"
#include "Erro.h"
#include "Estatistica.h"
#include "Largada.h"
#include "Motor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mysql.h>
#include <thread>

namespace {
using Relogio = TLargada::Relogio;

const std::vector<qint64> filiais{1, 25, 50, 75, 100};
constexpr qint64 primeiraConta = 7001;
// A site that keeps failing after the end is given up after this long.
constexpr auto folgaFinal = std::chrono::seconds(60);

// The echo service as the sites see it: the reply format of the real one,
// with the address the site is at in this cycle. No network involved.
class TEcoSitio : public IClienteHttp {
public:
    QByteArray endereco;
    QByteArray get(const QString&, QDeadlineTimer) override {
        return "<html><head><title>Current IP Check</title></head><body>Current IP Address: " +
               endereco + "</body></html>";
    }
};

struct TSitio {
    std::vector<double> latenciasMs;
    std::vector<double> sucessosS; // completion times since the start
    long erros = 0;
    std::string primeiroErro;
    QString publicado; // the last address a cycle reported as published
    bool terminouBem = false;
};

void grava(const QString& caminho, const QByteArray& conteudo) {
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conteudo) < 0)
        throw Erro(QStringLiteral("Cannot write %1: %2").arg(caminho, f.errorString()));
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray cnfCom(const QByteArray& base, const QString& servidores) {
    return servidores.isEmpty() ? base
                                : base + "\n[norvaleip]\nservidores=" + servidores.toUtf8() + "\n";
}

void roda(const QString& pasta, qint64 conta, TSitio& s, TLargada& largada) {
    TEcoSitio eco;
    TMotor motor(pasta, eco);
    try {
        motor.ler_configuracoes();
    } catch (const std::exception& e) {
        s.primeiroErro = mensagemDe(e).toStdString();
    }
    largada.pronto();
    const Relogio::time_point inicio = largada.inicio(), fim = largada.fim();
    for (long k = 1;; ++k) {
        const auto t0 = Relogio::now();
        if (t0 >= fim && (s.terminouBem || t0 >= fim + folgaFinal))
            break;
        eco.endereco = QStringLiteral("198.18.%1.%2")
                           .arg((conta * 7 + k / 250) % 256)
                           .arg(k % 250 + 1)
                           .toLatin1();
        TDesfecho d;
        try {
            d = motor.arruma(motor.ultimoIp(), 0);
        } catch (const std::exception& e) {
            d = {TDesfecho::Falhou, {}, mensagemDe(e), {}, {}};
        }
        const auto t1 = Relogio::now();
        s.terminouBem = d.tipo == TDesfecho::Adotado;
        if (!s.terminouBem) {
            ++s.erros;
            if (s.primeiroErro.empty())
                s.primeiroErro = d.erro.section(QLatin1Char('\n'), 0, 0).toStdString();
            // A server that refuses at once must not turn the site into a busy loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        s.publicado = d.endereco;
        if (t1 <= fim) {
            s.latenciasMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            s.sucessosS.push_back(std::chrono::duration<double>(t1 - inicio).count());
        }
    }
}

// Rows of the sites' accounts on the server the folder names.
std::map<std::pair<qint64, qint64>, QString> linhasEm(const QString& pasta, int sitios) {
    TConexao c(pasta);
    c.abrir();
    TConsulta q(c);
    q.abrir(QStringLiteral("SELECT empresa, filial, ip FROM ips_filiais WHERE empresa BETWEEN ? "
                           "AND ?"),
            {primeiraConta, primeiraConta + sitios - 1});
    std::map<std::pair<qint64, qint64>, QString> linhas;
    for (; !q.fim(); q.proximo())
        linhas[{q.campoInteiro(QStringLiteral("empresa")),
                q.campoInteiro(QStringLiteral("filial"))}] = q.campo(QStringLiteral("ip"));
    q.fechar();
    c.fechar();
    return linhas;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    mysql_library_init(0, nullptr, nullptr);
    const QString raiz = QString::fromLocal8Bit(opcao(argc, argv, "--pasta", "."));
    const QString servidores = QString::fromLocal8Bit(opcao(argc, argv, "--servidores", ""));
    const QString confere = QString::fromLocal8Bit(
        opcao(argc, argv, "--confere", servidores.toLocal8Bit().constData()));
    const int sitios = int(opcaoInteira(argc, argv, "--sitios", 200));
    const int segundos = int(opcaoInteira(argc, argv, "--segundos", 20));
    const char* derruba = opcao(argc, argv, "--derruba", nullptr);
    const char* levanta = opcao(argc, argv, "--levanta", nullptr);
    const std::string nome = opcao(argc, argv, "--nome", "8 cluster");

    QByteArray base;
    {
        QFile f(QString::fromLocal8Bit(opcao(argc, argv, "--cnf", "norvaleip.cnf")));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_cluster: cannot read %s\n", qPrintable(f.fileName()));
            return 2;
        }
        base = f.readAll();
    }

    // One folder per site: the connection settings, the account, its bases.
    std::vector<QString> pastas;
    try {
        for (int i = 0; i < sitios; ++i) {
            const QString p = QDir(raiz).filePath(QStringLiteral("s%1").arg(i));
            QDir().mkpath(p);
            grava(QDir(p).filePath(QStringLiteral("norvaleip.cnf")), cnfCom(base, servidores));
            const qint64 conta = primeiraConta + i;
            grava_sistema(p, QString::number(conta), {}, 60, false);
            QStringList chaves;
            for (qint64 f : filiais)
                chaves << chaveBase(conta, f);
            grava_bases(p, chaves);
            pastas.push_back(p);
        }
        // The sites' rows, fresh, and an echo URL for the detection to ask.
        TConexao c(pastas.front());
        c.abrir();
        TConsulta q(c);
        q.executar(QStringLiteral("DELETE FROM ips_filiais WHERE empresa BETWEEN ? AND ?"),
                   {primeiraConta, primeiraConta + sitios - 1});
        q.executar(QStringLiteral("INSERT INTO ips_filiais (empresa, filial, descricao, ip) "
                                  "SELECT ? + (seq - 1) DIV 5, f, concat('Base ', f), '0.0.0.0' "
                                  "FROM (SELECT seq, ELT((seq - 1) MOD 5 + 1, 1, 25, 50, 75, 100) "
                                  "AS f FROM seq_1_to_%1) s")
                       .arg(sitios * 5),
                   {primeiraConta});
        q.executar(QStringLiteral("DELETE FROM endereco_ip"));
        q.executar(QStringLiteral("INSERT INTO endereco_ip VALUES ('http://eco.bench/')"));
        c.fechar();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cluster: %s\n", qPrintable(mensagemDe(e)));
        return 1;
    }

    std::vector<TSitio> s(static_cast<size_t>(sitios));
    std::vector<std::thread> threads;
    TLargada largada;
    for (int i = 0; i < sitios; ++i)
        threads.emplace_back(
            [&, i] { roda(pastas[size_t(i)], primeiraConta + i, s[size_t(i)], largada); });
    largada.da(sitios, std::chrono::seconds(segundos));
    const Relogio::time_point inicio = largada.inicio();

    // The node's fall and return, on the run's own clock.
    double levantaS = NAN;
    std::thread falha([&] {
        if (derruba) {
            std::this_thread::sleep_until(inicio + std::chrono::milliseconds(segundos * 250));
            if (std::system(derruba) != 0)
                std::fprintf(stderr, "bench_cluster: failed: %s\n", derruba);
        }
        if (levanta) {
            std::this_thread::sleep_until(inicio + std::chrono::milliseconds(segundos * 2000 / 3));
            const auto t0 = Relogio::now();
            if (std::system(levanta) != 0)
                std::fprintf(stderr, "bench_cluster: failed: %s\n", levanta);
            levantaS = std::chrono::duration<double>(Relogio::now() - t0).count();
        }
    });
    for (auto& t : threads)
        t.join();
    falha.join();

    // Every server must hold each site's last published address.
    long perdidas = 0, conferidas = 0;
    QStringList naoLidos;
    const QStringList nos = confere.isEmpty() ? QStringList{QString()}
                                              : confere.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int n = 0; n < nos.size(); ++n) {
        const QString p = QDir(raiz).filePath(QStringLiteral("confere%1").arg(n));
        QDir().mkpath(p);
        try {
            grava(QDir(p).filePath(QStringLiteral("norvaleip.cnf")), cnfCom(base, nos[n]));
            const auto linhas = linhasEm(p, sitios);
            for (int i = 0; i < sitios; ++i)
                for (qint64 f : filiais) {
                    const auto l = linhas.find({primeiraConta + i, f});
                    ++conferidas;
                    if (l == linhas.end() || l->second != s[size_t(i)].publicado)
                        ++perdidas;
                }
        } catch (const std::exception& e) {
            naoLidos << nos[n] + QStringLiteral(": ") + mensagemDe(e);
        }
    }

    std::vector<double> lat;
    std::vector<double> porSegundo(size_t(segundos), 0);
    long erros = 0, feitas = 0;
    double maiorLacuna = 0;
    std::string primeiroErro;
    for (const TSitio& x : s) {
        lat.insert(lat.end(), x.latenciasMs.begin(), x.latenciasMs.end());
        feitas += long(x.sucessosS.size());
        double anterior = 0;
        for (double t : x.sucessosS) {
            porSegundo[std::min(size_t(t), porSegundo.size() - 1)] += 1;
            maiorLacuna = std::max(maiorLacuna, t - anterior);
            anterior = t;
        }
        maiorLacuna = std::max(maiorLacuna, double(segundos) - anterior);
        erros += x.erros;
        if (primeiroErro.empty())
            primeiroErro = x.primeiroErro;
    }
    std::sort(lat.begin(), lat.end());
    const std::string n =
        nome + ", " + std::to_string(sitios) + " sites, " + std::to_string(segundos) + " s";
    figurasDeCarga(n, porSegundo, lat,
                   std::to_string(feitas) + " done, " + std::to_string(erros) +
                       " failed cycles; min/max over 1 s windows");
    valor(n + ": longest time a site went without publishing", maiorLacuna, "s");
    valor(n + ": lost publications", naoLidos.isEmpty() ? double(perdidas) : NAN, "rows",
          std::to_string(conferidas) + " rows checked on " + std::to_string(nos.size()) +
              " server(s)");
    if (!std::isnan(levantaS))
        informa(n + ": the killed node took " + numero(levantaS) + " s to rejoin");
    if (!primeiroErro.empty())
        informa(n + ": first error: " + primeiroErro);
    for (const QString& l : naoLidos)
        informa(n + ": could not check " + l.toStdString());
    return perdidas == 0 && naoLidos.isEmpty() ? 0 : 1;
}
