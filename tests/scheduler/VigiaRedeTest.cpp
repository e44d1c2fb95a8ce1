// TVigiaRede: its debounce driven by hand, and the real rtnetlink socket in a
// network namespace the test makes for itself.
#include "VigiaRede.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <unistd.h>

namespace {
/// Runs the event loop until `condicao` holds or `ms` have passed.
bool rodaAte(const std::function<bool()>& condicao, int ms) {
    QDeadlineTimer prazo(ms);
    while (!condicao()) {
        if (prazo.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void rodaPor(int ms) {
    rodaAte([] { return false; }, ms);
}

class Contador {
public:
    explicit Contador(TVigiaRede& vigia) {
        QObject::connect(&vigia, &TVigiaRede::mudou, [this] { ++sinais; });
    }
    int sinais = 0;
};
} // namespace

TEST(VigiaRede, ABurstOfEventsGivesOneSignalOnceItSettles) {
    TVigiaRede vigia({100, 1000});
    Contador c(vigia);
    for (int i = 0; i < 500; ++i)
        vigia.evento();
    ASSERT_TRUE(rodaAte([&] { return c.sinais > 0; }, 10000));
    rodaPor(600);
    EXPECT_EQ(c.sinais, 1);
}

// Bursts three quiet times apart would each give a signal; the minimum gap
// holds them to one per second here, and what came last is still signalled
// once the gap has passed.
TEST(VigiaRede, AFlappingLinkSignalsAtMostOncePerGapAndNeverLeavesAChangeUnsignalled) {
    TVigiaRede vigia({50, 1000});
    Contador c(vigia);
    QElapsedTimer relogio;
    relogio.start();
    while (relogio.elapsed() < 2000) {
        for (int i = 0; i < 10; ++i)
            vigia.evento();
        rodaPor(150);
    }
    vigia.evento();
    const int durante = c.sinais;
    EXPECT_GE(durante, 1);
    EXPECT_LE(durante, 3); // the first, then one per full second at most
    ASSERT_TRUE(rodaAte([&] { return c.sinais > durante; }, 10000));
    rodaPor(1500);
    EXPECT_EQ(c.sinais, durante + 1);
}

TEST(VigiaRede, NoEventNoSignal) {
    TVigiaRede vigia({20, 100});
    Contador c(vigia);
    rodaPor(300);
    EXPECT_EQ(c.sinais, 0);
}

// The real socket: this thread moves into a fresh network namespace (its
// children with it), opens the watcher there and comes back; adding an
// address to that namespace's loopback reaches the watcher, and nothing of
// the machine's own network is touched.
TEST(VigiaRede, AnAddressAddedInAPrivateNamespaceIsSignalled) {
    if (geteuid() != 0)
        GTEST_SKIP() << "NOT TESTED: needs root to make a private network namespace";
    const int original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(original, 0);
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << "unshare(CLONE_NEWNET) failed";
    TVigiaRede vigia({100, 1000});
    QString motivo;
    const bool ativa = vigia.inicia(&motivo);
    const auto ip = [](const QStringList& argumentos) {
        return QProcess::execute(QStringLiteral("ip"), argumentos);
    };
    const int lo = ip({"link", "set", "lo", "up"});
    Contador c(vigia);
    rodaPor(400); // what bringing loopback up sent
    const int antes = c.sinais;
    const int adicionado = ip({"addr", "add", "192.0.2.10/32", "dev", "lo"});
    ASSERT_EQ(setns(original, CLONE_NEWNET), 0);
    close(original);

    ASSERT_TRUE(ativa) << motivo.toStdString();
    ASSERT_EQ(lo, 0);
    ASSERT_EQ(adicionado, 0);
    EXPECT_TRUE(rodaAte([&] { return c.sinais > antes; }, 10000));
}
