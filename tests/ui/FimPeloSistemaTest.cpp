// The system's request to end the desktop program (a session ending, the
// machine going down, a plain kill) ends it as "Fechar" does: the real
// binary, a real signal, the real MariaDB.
#include "Ambiente.h"
#include "Configuracoes.h"
#include "Falsos.h"
#include "Relogio.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>

namespace {
template <class F> bool esperaAte(F feito, int ms) {
    const QDeadlineTimer prazo(ms);
    while (!feito() && !prazo.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return feito();
}

struct CasoSinal {
    const char* nome;
    int sinal;
};

void PrintTo(const CasoSinal& c, std::ostream* os) {
    *os << c.nome;
}

class FimPeloSistema : public ::testing::TestWithParam<CasoSinal> {};

TEST_P(FimPeloSistema, ASignalEndsTheProgramAsFecharDoes) {
    PastaTemp pasta, temporarios;
    const QString programa = pasta.arquivo(QStringLiteral("NorvaleIP"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NORVALEIP_BIN), programa));
    QFile::setPermissions(programa, QFile::permissions(programa) | QFile::ExeOwner);
    gravaCnf(pasta);
    grava_sistema(pasta.caminho(), QStringLiteral("123"), QString(), 300, false);
    grava_bases(pasta.caminho(), {QStringLiteral("123#1#Loja")});
    pasta.grava(QStringLiteral("ultimo_ip.cfg"), "198.51.100.1\r\n");
    pasta.grava(QStringLiteral("teste_ip.cfg"), "203.0.113.44\r\n");
    SqlTeste sql;
    sql.limpa();
    sql.exec("INSERT INTO aluguel (codigo, PATH_FOTOS) VALUES (123, '')");
    sql.exec("INSERT INTO ips_filiais VALUES (123, 1, 'Loja', '10.0.0.1')");
    const auto travas = [&] {
        return QDir(temporarios.caminho())
            .entryList({QStringLiteral("norvaleip-*.lock")}, QDir::Files);
    };

    QProcess p;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("TMPDIR"), temporarios.caminho());
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(ambiente);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programa, {});
    ASSERT_TRUE(p.waitForStarted());
    // Up and running: the start-up cycle published the new address.
    const bool publicou = esperaAte(
        [&] {
            return sql.valor(QStringLiteral("SELECT ip FROM ips_filiais WHERE empresa = 123")) ==
                   QStringLiteral("203.0.113.44");
        },
        20000);
    EXPECT_TRUE(publicou);
    EXPECT_EQ(travas().size(), 1);
    EXPECT_EQ(pasta.le(QStringLiteral("ultimo_ip.cfg")), "198.51.100.1\r\n")
        << "only the end writes it";

    ::kill(pid_t(p.processId()), GetParam().sinal);
    const bool terminou = esperaAte([&] { return p.state() == QProcess::NotRunning; }, 15000);
    if (!terminou) {
        p.kill();
        p.waitForFinished();
        FAIL() << "the program did not end";
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by its own exit, not the signal";
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(pasta.le(QStringLiteral("ultimo_ip.cfg")), "203.0.113.44\r\n");
    EXPECT_EQ(travas(), QStringList()) << "the folder's lock goes with the program";
}

const CasoSinal sinais[] = {
    {"Sigterm", SIGTERM}, // systemd ending the session's processes, a plain kill
    {"Sighup", SIGHUP},   // the terminal it was started from goes away
    {"Sigint", SIGINT},   // Ctrl+C where it was started by hand
};

INSTANTIATE_TEST_SUITE_P(Sinais, FimPeloSistema, ::testing::ValuesIn(sinais),
                         [](const auto& info) { return std::string(info.param.nome); });

// The desktop session's end: the session manager asks to save, then may end
// the program at once. The address is kept at the asking, and the close that
// follows ends the program instead of hiding it.
TEST(FimDaSessao, TheAddressIsKeptWhenAskedAndTheNextCloseEnds) {
    const QString antes = QDir::currentPath();
    PastaTemp pasta;
    gravaCnfPortaFechada(pasta);
    // Only the first line is the address: a rewritten file has no second one.
    pasta.grava(QStringLiteral("ultimo_ip.cfg"), "198.51.100.1\r\nsegunda linha\r\n");
    AvisosDaJanela avisos;
    RelogioFixo relogio;
    HttpParado http;
    {
        TForm1 w(pasta.caminho(), http, avisos, relogio);
        w.show();
        w.sessaoTerminando();
        EXPECT_EQ(pasta.le(QStringLiteral("ultimo_ip.cfg")), "198.51.100.1\r\n");
        // Tag 1 is what makes the next close end the program where a
        // notification area would otherwise take the window.
        EXPECT_EQ(w.Tag, 1);
        EXPECT_TRUE(w.close());
        EXPECT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join('|').toStdString();
    }
    QDir::setCurrent(antes);
}
} // namespace
