// bench_carga --pasta DIR --forma programa|simples [--sitios N] [--segundos S]
// N simulated sites, each a thread with its own connection and account,
// publish their 5 bases with alternating addresses for S seconds against one
// server. Prints publications per second (per 1 s window) and latency
// percentiles. Statements still running at the end are killed and not counted.
#include "Argumentos.h"
#include "ComandosPublicacao.h"
#include "Erro.h"
#include "Estatistica.h"
#include "Largada.h"

#include <QCoreApplication>
#include <chrono>
#include <mutex>
#include <mysql.h>
#include <thread>

namespace {
using Relogio = TLargada::Relogio;

struct TSitio {
    std::vector<double> latenciasMs;
    std::vector<double> terminosS; // completion times since the start
    long erros = 0;
    long cortados = 0; // still running at the end, killed
    unsigned long idConexao = 0;
    std::string primeiroErro;
};

void publica(const QString& pasta, qint64 empresa, bool programa, TSitio& s, TLargada& largada) {
    const std::vector<qint64> filiais{1, 25, 50, 75, 100};
    const QString a = QStringLiteral("198.51.100.1"), b = QStringLiteral("198.51.100.2");
    const TComando ca =
        programa ? comandoPrograma(a, empresa, filiais) : comandoSimples(a, empresa, filiais);
    const TComando cb =
        programa ? comandoPrograma(b, empresa, filiais) : comandoSimples(b, empresa, filiais);
    TConexao conexao(pasta);
    TConsulta q(conexao);
    try {
        conexao.abrir();
        s.idConexao = mysql_thread_id(conexao.handle());
    } catch (const std::exception& e) {
        s.primeiroErro = mensagemDe(e).toStdString();
        ++s.erros;
    }
    largada.pronto();
    if (!conexao.estaAberta())
        return;
    const Relogio::time_point inicio = largada.inicio(), fim = largada.fim();
    for (long i = 0; Relogio::now() < fim; ++i) {
        const TComando& c = i % 2 ? cb : ca;
        const auto t0 = Relogio::now();
        try {
            q.executar(c.sql, c.valores);
        } catch (const std::exception& e) {
            if (Relogio::now() >= fim) {
                ++s.cortados;
                break;
            }
            if (s.primeiroErro.empty())
                s.primeiroErro = mensagemDe(e).toStdString();
            ++s.erros;
            if (!conexao.estaAberta())
                return;
            continue;
        }
        const auto t1 = Relogio::now();
        if (t1 > fim)
            break;
        s.latenciasMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        s.terminosS.push_back(std::chrono::duration<double>(t1 - inicio).count());
    }
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Once, before any thread opens a connection.
    mysql_library_init(0, nullptr, nullptr);
    const QString pasta = QString::fromLocal8Bit(opcao(argc, argv, "--pasta", "."));
    const std::string forma = opcao(argc, argv, "--forma", "programa");
    const bool programa = forma == "programa";
    const int sitios = int(opcaoInteira(argc, argv, "--sitios", 200));
    const int segundos = int(opcaoInteira(argc, argv, "--segundos", 20));

    std::vector<TSitio> s(static_cast<size_t>(sitios));
    std::vector<std::thread> threads;
    TLargada largada;
    for (int i = 0; i < sitios; ++i)
        threads.emplace_back([&, i] {
            // Accounts spread over the table, each with its own rows.
            publica(pasta, 1 + qint64(i) * 50, programa, s[size_t(i)], largada);
        });
    largada.da(sitios, std::chrono::seconds(segundos));

    std::this_thread::sleep_until(largada.fim());
    // Statements that outlive the run (row locks of the plain form) are
    // stopped rather than waited for.
    try {
        TConexao controle(pasta);
        controle.abrir();
        TConsulta q(controle);
        for (const TSitio& x : s) {
            if (x.idConexao == 0)
                continue;
            // A site between two statements has nothing to stop.
            try {
                q.executar(QStringLiteral("KILL QUERY ?"), {qint64(x.idConexao)});
            } catch (const Erro&) {
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_carga: %s\n", qPrintable(mensagemDe(e)));
    }
    for (auto& t : threads)
        t.join();

    std::vector<double> lat;
    std::vector<double> porSegundo(size_t(segundos), 0);
    long erros = 0, cortados = 0;
    std::string primeiroErro;
    for (const TSitio& x : s) {
        lat.insert(lat.end(), x.latenciasMs.begin(), x.latenciasMs.end());
        for (double t : x.terminosS)
            porSegundo[std::min(size_t(t), porSegundo.size() - 1)] += 1;
        erros += x.erros;
        cortados += x.cortados;
        if (primeiroErro.empty())
            primeiroErro = x.primeiroErro;
    }
    std::sort(lat.begin(), lat.end());
    const std::string rotulo = programa ? "program" : "plain";
    const std::string n = "2 " + rotulo + " form, " + std::to_string(sitios) + " sites, " +
                          std::to_string(segundos) + " s";
    const std::string nota = std::to_string(lat.size()) + " done, " + std::to_string(erros) +
                             " errors, " + std::to_string(cortados) +
                             " cut at the end; min/max over 1 s windows";
    figurasDeCarga(n, porSegundo, lat, nota);
    std::printf("T|%s|%.3f\n", forma.c_str(), double(lat.size()) / segundos);
    if (!primeiroErro.empty())
        informa("2 " + rotulo + " form: first error: " + primeiroErro);
    return 0;
}
