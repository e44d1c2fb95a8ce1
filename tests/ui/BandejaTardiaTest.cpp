// The real desktop program under Xvfb with a real X11 notification area
// (trayer) that comes after the program, goes away and comes back. The
// windows are read from the X server (xdotool, xwininfo), as a person would
// see them.
#include "Ambiente.h"
#include "Configuracoes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <iostream>

namespace {
// Processes events (and so reads the child processes) until `feito` holds.
template <class F> bool esperaAte(F feito, int ms) {
    const QDeadlineTimer prazo(ms);
    while (!feito() && !prazo.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    return feito();
}

void para(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

class BandejaTardia : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* ferramenta : {"Xvfb", "trayer", "xdotool", "xwininfo"})
            if (QStandardPaths::findExecutable(QLatin1String(ferramenta)).isEmpty())
                GTEST_SKIP() << "NOT TESTED: " << ferramenta
                             << " is not installed (scripts/deps installs it)";
        xvfb.start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        ASSERT_TRUE(esperaAte([&] { return xvfb.canReadLine(); }, 15000)) << "Xvfb did not start";
        ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("DISPLAY"),
                        QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed());
        ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No desktop session: Qt must not find a D-Bus notification host
        // of the machine it runs on.
        ambiente.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                        QStringLiteral("unix:path=") + pasta.arquivo("sem-sessao"));

        SqlTeste sql;
        sql.limpa();
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) "
                 "VALUES (1, 1, 'LOJA', '198.51.100.1')");
        sql.exec("INSERT INTO endereco_ip (endereco_ip) VALUES ('http://127.0.0.1:1/ip')");
        gravaCnf(pasta);
        grava_sistema(pasta.caminho(), QStringLiteral("1"), QString(), 300, false);
        grava_bases(pasta.caminho(), {QStringLiteral("1#1#LOJA")});
        pasta.grava("teste_ip.cfg", "203.0.113.51\r\n");
        const QString binario = pasta.arquivo(QStringLiteral("NorvaleIP"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(NORVALEIP_BIN), binario));
        QFile::setPermissions(binario, QFile::permissions(binario) | QFile::ExeOwner);
        programa.setProcessEnvironment(ambiente);
        programa.setProcessChannelMode(QProcess::ForwardedChannels);
        programa.setProgram(binario);
    }
    void TearDown() override {
        para(programa);
        para(bandeja);
        para(xvfb);
    }

    /// The main window is on screen (mapped and viewable).
    bool janelaNaTela() {
        QProcess p;
        p.setProcessEnvironment(ambiente);
        p.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^NorvaleIP$"});
        p.waitForFinished(5000);
        return p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
    }
    /// The program's icon is docked in trayer's panel: a window named
    /// NorvaleIP among the panel's descendants in the X server's tree.
    bool iconeNaBandeja() {
        QProcess p;
        p.setProcessEnvironment(ambiente);
        p.start(QStringLiteral("xwininfo"), {"-root", "-tree"});
        p.waitForFinished(5000);
        const QStringList linhas = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
        qsizetype recuoPainel = -1;
        for (const QString& linha : linhas) {
            const qsizetype recuo = linha.size() - linha.trimmed().size();
            if (linha.contains(QLatin1String("(\"panel\" \"trayer\")"))) {
                recuoPainel = recuo;
                continue;
            }
            if (recuoPainel < 0 || linha.trimmed().isEmpty())
                continue;
            if (recuo <= recuoPainel && !linha.trimmed().endsWith(QLatin1String("children:")) &&
                !linha.trimmed().endsWith(QLatin1String("child:")))
                recuoPainel = -1;
            else if (linha.contains(QLatin1String("\"NorvaleIP\"")))
                return true;
        }
        return false;
    }
    /// The notification area's owner is a panel of its own.
    void iniciaBandeja() {
        bandeja.setProcessEnvironment(ambiente);
        bandeja.setProcessChannelMode(QProcess::ForwardedChannels);
        bandeja.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                 "pixel", "--width", "64"});
        ASSERT_TRUE(bandeja.waitForStarted(10000));
    }
    /// Waits (bounded) for the window to reach `naTela`; how long it took.
    qint64 esperaJanela(bool naTela) {
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(esperaAte([&] { return janelaNaTela() == naTela; }, 20000))
            << (naTela ? "the window did not come back on screen"
                       : "the window did not go into the notification area");
        return t.elapsed();
    }

    PastaTemp pasta;
    QProcessEnvironment ambiente;
    QProcess xvfb;
    QProcess programa;
    QProcess bandeja;
};
} // namespace

TEST_F(BandejaTardia, TheWindowFollowsANotificationAreaThatComesLateGoesAndReturns) {
    programa.start();
    ASSERT_TRUE(programa.waitForStarted(10000));
    ASSERT_TRUE(esperaAte([&] { return janelaNaTela(); }, 30000)) << "no window on screen";
    // Past the after-start step and a few looks for the area: with none
    // the window stays reachable.
    esperaAte([] { return false; }, 3000);
    ASSERT_TRUE(janelaNaTela());

    iniciaBandeja();
    const qint64 chegou = esperaJanela(false);
    EXPECT_TRUE(esperaAte([&] { return iconeNaBandeja(); }, 10000)) << "no icon in the area";
    bandeja.kill();
    bandeja.waitForFinished(5000);
    const qint64 sumiu = esperaJanela(true);
    iniciaBandeja();
    const qint64 voltou = esperaJanela(false);
    EXPECT_TRUE(esperaAte([&] { return iconeNaBandeja(); }, 10000))
        << "no icon in the returning area";
    std::cout << "window into a late tray: " << chegou << " ms; back on screen: " << sumiu
              << " ms; into the returning tray: " << voltou << " ms" << std::endl;
    EXPECT_EQ(programa.state(), QProcess::Running);
}
