// soak N
// N publication cycles of the engine against the test MariaDB, alternating
// two fixed addresses so that every cycle publishes. Built with
// AddressSanitizer: LeakSanitizer reports at exit whatever the cycles leaked.
// Exits non-zero when a cycle raised or logged an error, or when the central
// rows do not end with the last address.
#include "AcessoMotor.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "Consulta.h"
#include "Erro.h"
#include "Motor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {
const QString ENDERECOS[2] = {QStringLiteral("203.0.113.21"), QStringLiteral("203.0.113.22")};
const char* LOGS[] = {"salva.log", "salva1.log", "salva2.log"};

// Throws when the port variable is empty or the file cannot be opened; main turns that into exit
// code 1.
void gravaCnf(const QString& pasta) {
    const QByteArray porta = qgetenv("NORVALEIP_TEST_DBPORT");
    QFile f(QDir(pasta).filePath(QStringLiteral("norvaleip.cnf")));
    if (porta.isEmpty() || !f.open(QIODevice::WriteOnly))
        throw Erro(QStringLiteral("NORVALEIP_TEST_DBPORT is not set or the folder is unwritable"));
    // The mode is narrowed while the file is still empty, so the password is written only after
    // the request for owner-only access.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write("[client]\nhost=127.0.0.1\nport=" + porta +
            "\ndatabase=norvale\nuser=norvaleip\npassword=norvaleip-test\n");
}

// The soak's own rows: empresa 90 is used by no test.
void preparaLinhas(TConsulta& q) {
    // Clears rows that an interrupted run left behind, since the delete at the end of roda is
    // skipped when something throws.
    q.executar(QStringLiteral("DELETE FROM ips_filiais WHERE empresa = ?"), {qint64(90)});
    for (qint64 filial : {1, 2, 3})
        q.executar(QStringLiteral("INSERT INTO ips_filiais (empresa, filial, descricao, ip) "
                                  "VALUES (?, ?, 'SOAK', '198.51.100.90')"),
                   {qint64(90), filial});
}

// Ordered by filial because roda compares the list with the expected addresses position by
// position.
QStringList enderecosFinais(TConsulta& q) {
    QStringList r;
    q.abrir(QStringLiteral("SELECT ip FROM ips_filiais WHERE empresa = ? ORDER BY filial"),
            {qint64(90)});
    for (; !q.fim(); q.proximo())
        r << q.campo(QStringLiteral("ip"));
    q.fechar();
    return r;
}

// Needs ciclos of at least 1, which main checks: with 0 the index of the last address would be -1.
// Returns 0 only when no error was counted, otherwise 1.
int roda(int ciclos) {
    QTemporaryDir dir;
    const QString pasta = dir.path();
    gravaCnf(pasta);
    grava_sistema(pasta, QStringLiteral("90"), QString(), 1, false);
    // Filial 3 is in no key and must keep its address.
    grava_bases(pasta, {QStringLiteral("90#1#SOAK"), QStringLiteral("90#2#SOAK")});

    TConexao fixture(pasta);
    fixture.abrir();
    TConsulta q(fixture);
    preparaLinhas(q);

    TClienteCurl http;
    TMotor motor(pasta, http);
    motor.ler_configuracoes();
    int erros = 0;
    for (int i = 0; i < ciclos; ++i) {
        // Even cycles take the first address and odd ones the second, so after a successful cycle
        // the next address always differs from the last published one.
        campos(motor).ip_fixo = ENDERECOS[i % 2];
        try {
            motor.arruma(campos(motor).ultimo, 0);
        } catch (const std::exception& e) {
            // Every error is counted, but only the first ten are printed, a limit shared with the
            // check below.
            if (++erros <= 10)
                std::fprintf(stderr, "soak: cycle %d: %s\n", i, qPrintable(mensagemDe(e)));
        }
        // The counter moves only when the addresses differ, because && stops before it otherwise.
        // A cycle that raised and also left the old address counts twice.
        if (!campos(motor).ultimo.igualA(campos(motor).ip_fixo) && ++erros <= 10)
            std::fprintf(stderr, "soak: cycle %d did not publish\n", i);
    }
    // The mere existence of a log counts as one error, whatever it holds. Its text is printed now
    // because the temporary folder goes away when this function returns.
    for (const char* log : LOGS) {
        const QString caminho = QDir(pasta).filePath(QLatin1String(log));
        if (QFile::exists(caminho)) {
            ++erros;
            QFile f(caminho);
            f.open(QIODevice::ReadOnly);
            std::fprintf(stderr, "soak: %s: %s\n", log, f.readAll().constData());
        }
    }

    // Five cycles end at i = 4, so index 0 and the first address; four end at i = 3, so the
    // second. Filial 3 must still hold the address preparaLinhas gave it.
    const QString ultimo = ENDERECOS[(ciclos - 1) % 2];
    const QStringList finais = enderecosFinais(q);
    const QStringList esperados{ultimo, ultimo, QStringLiteral("198.51.100.90")};
    if (finais != esperados) {
        ++erros;
        std::fprintf(stderr, "soak: central rows hold %s, expected %s\n",
                     qPrintable(finais.join(QLatin1Char(' '))),
                     qPrintable(esperados.join(QLatin1Char(' '))));
    }
    q.executar(QStringLiteral("DELETE FROM ips_filiais WHERE empresa = ?"), {qint64(90)});
    std::printf("soak: %d cycles, %d errors, central rows at %s\n", ciclos, erros,
                qPrintable(finais.join(QLatin1Char(' '))));
    return erros == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool ok = false;
    // ok stays false when there is no argument and when the text is not a number that fits an int,
    // so these cases share the usage message and exit code 2 with counts below 1.
    const int ciclos = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 0;
    if (!ok || ciclos < 1) {
        std::fputs("usage: soak CYCLES\n", stderr);
        return 2;
    }
    // Catches what roda lets through, such as a failure in the setup or in the final query; errors
    // inside a cycle are counted there instead.
    try {
        return roda(ciclos);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak: %s\n", qPrintable(mensagemDe(e)));
        return 1;
    }
}
