// bench_custo --pasta DIR [--vezes N] [--vezes-simples N] [--empresa E]
// Central cost of one publication of 5 bases: rows the server reads
// (Handler_read_* deltas of the session) and the time of the program's update
// (prepare, execute, close: what TConsulta::executar does), side by side with
// the plain concat(...) IN (...) form. DIR holds norvaleip.cnf.
#include "Argumentos.h"
#include "ComandosPublicacao.h"
#include "Erro.h"
#include "Estatistica.h"

#include <QCoreApplication>
#include <chrono>
#include <mysql.h>

namespace {
qint64 leiturasDaSessao(TConsulta& q) {
    q.abrir(QStringLiteral("SHOW SESSION STATUS LIKE 'Handler_read%'"));
    qint64 soma = 0;
    for (; !q.fim(); q.proximo())
        soma += q.campo(QStringLiteral("Value")).toLongLong();
    q.fechar();
    return soma;
}

struct TMedidas {
    std::vector<double> linhas;
    std::vector<double> ms;
};

// The status query reads rows of its own; its share is measured with nothing
// in between and taken off.
TMedidas mede(TConsulta& q, const TComando& a, const TComando& b, int vezes, qint64 propria) {
    TMedidas m;
    for (int i = 0; i < vezes; ++i) {
        // Alternating addresses, so every run really changes the rows.
        const TComando& c = i % 2 ? b : a;
        const qint64 antes = leiturasDaSessao(q);
        const auto t0 = std::chrono::steady_clock::now();
        q.executar(c.sql, c.valores);
        const auto t1 = std::chrono::steady_clock::now();
        const qint64 depois = leiturasDaSessao(q);
        m.linhas.push_back(double(depois - antes - propria));
        m.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return m;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    mysql_library_init(0, nullptr, nullptr);
    const QString pasta = QString::fromLocal8Bit(opcao(argc, argv, "--pasta", "."));
    const int vezes = int(opcaoInteira(argc, argv, "--vezes", 50));
    const int vezesSimples = int(opcaoInteira(argc, argv, "--vezes-simples", 9));
    const qint64 empresa = opcaoInteira(argc, argv, "--empresa", 5000);
    const std::vector<qint64> filiais{1, 25, 50, 75, 100};
    const QString a = QStringLiteral("198.51.100.1"), b = QStringLiteral("198.51.100.2");
    try {
        TConexao conexao(pasta);
        conexao.abrir();
        TConsulta q(conexao);
        const qint64 s0 = leiturasDaSessao(q);
        const qint64 s1 = leiturasDaSessao(q);
        const qint64 propria = s1 - s0;

        // Warm the buffer pool the same way for both forms.
        const TComando aquece = comandoSimples(b, empresa, filiais);
        q.executar(aquece.sql, aquece.valores);

        const TMedidas prog = mede(q, comandoPrograma(a, empresa, filiais),
                                   comandoPrograma(b, empresa, filiais), vezes, propria);
        const TMedidas simples = mede(q, comandoSimples(a, empresa, filiais),
                                      comandoSimples(b, empresa, filiais), vezesSimples, propria);

        const TResumo lp = resume(prog.linhas), ls = resume(simples.linhas);
        const TResumo tp = resume(prog.ms), ts = resume(simples.ms);
        const std::string n = " (5 bases, " + std::to_string(vezes) + " runs)";
        const std::string ns = " (5 bases, " + std::to_string(vezesSimples) + " runs)";
        figura("1 rows examined, program form" + n, lp, "rows", "target <= 10 (2 per base)");
        figura("1 rows examined per base, program form",
               {lp.mediana / 5, lp.minimo / 5, lp.maximo / 5}, "rows", "target <= 2");
        figura("1 rows examined, plain form" + ns, ls, "rows");
        valor("1 rows examined, plain / program", ls.mediana / lp.mediana, "x", "target >= 1000");
        figura("1 statement time, program form" + n, tp, "ms", "prepare+execute+close");
        figura("1 statement time, plain form" + ns, ts, "ms", "prepare+execute+close");
        valor("1 statement time, plain / program", ts.mediana / tp.mediana, "x");
        informa("1: Handler_read_* deltas net of SHOW STATUS's own reads (" +
                std::to_string(propria) + " per status query)");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_custo: %s\n", qPrintable(mensagemDe(e)));
        return 1;
    }
    return 0;
}
