// bench_lotes --pasta DIR [--chaves N] [--empresa E] [--lotes 100,500,2000,20000]
// One publication of N bases of one account, sent as the engine batches it
// (comandosAtualizaBases) with each batch size in turn: time of the whole
// publication and of its longest statement. The longest statement is what
// the statement time limit must cover. DIR holds norvaleip.cnf; the account's
// rows are created first.
#include "Argumentos.h"
#include "ComandosPublicacao.h"
#include "Erro.h"
#include "Estatistica.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <mysql.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    mysql_library_init(0, nullptr, nullptr);
    const QString pasta = QString::fromLocal8Bit(opcao(argc, argv, "--pasta", "."));
    const qint64 n = opcaoInteira(argc, argv, "--chaves", 100000);
    const qint64 empresa = opcaoInteira(argc, argv, "--empresa", 20000);
    const QStringList lotes =
        QString::fromLocal8Bit(opcao(argc, argv, "--lotes", "100,500,2000,20000"))
            .split(QLatin1Char(','));
    try {
        TConexao conexao(pasta);
        TLimitesBanco semLimite;
        semLimite.comandoS = 0;
        semLimite.leituraS = 600;
        conexao.defineLimites(semLimite);
        conexao.abrir();
        TConsulta q(conexao);
        q.executar(QStringLiteral("DELETE FROM ips_filiais WHERE empresa = ?"), {empresa});
        q.executar(QStringLiteral("INSERT INTO ips_filiais (empresa, filial, descricao, ip) "
                                  "SELECT ?, seq, concat('Base ', seq), 'velho' FROM seq_1_to_%1")
                       .arg(n),
                   {empresa});
        std::vector<TChaveBase> chaves;
        for (qint64 f = 1; f <= n; ++f)
            chaves.push_back({empresa, f, chaveBase(empresa, f)});

        int volta = 0;
        for (const QString& texto : lotes) {
            const qsizetype lote = texto.toLongLong();
            const QString endereco = QStringLiteral("198.51.100.%1").arg(++volta);
            const auto comandos = comandosAtualizaBases(endereco, chaves, lote);
            std::vector<double> ms;
            const auto t0 = std::chrono::steady_clock::now();
            for (const TComando& c : comandos) {
                const auto a = std::chrono::steady_clock::now();
                q.executar(c.sql, c.valores);
                ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a)
                        .count());
            }
            const double total =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const std::string nome =
                std::to_string(n) + " keys, " + std::to_string(lote) + " per statement";
            figura("1b statement time, " + nome, resume(ms), "ms",
                   std::to_string(comandos.size()) + " statements");
            valor("1b publication time, " + nome, total, "s");
        }
        q.executar(QStringLiteral("DELETE FROM ips_filiais WHERE empresa = ?"), {empresa});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_lotes: %s\n", qPrintable(mensagemDe(e)));
        return 1;
    }
    return 0;
}
