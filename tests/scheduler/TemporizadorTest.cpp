/*
 * Checks a timer's arming rules on a live Qt event loop: processa pumps events for a fixed time
 * while lambdas connected to disparou count the firings.
 */
#include "Temporizador.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

void processa(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

TEST(Temporizador, ArmingRules) {
    TTemporizador zero(0);
    TTemporizador desarmado(20);
    TTemporizador normal(20);
    int disparosZero = 0, disparosDesarmado = 0, disparosNormal = 0;
    QObject::connect(&zero, &TTemporizador::disparou, [&] { ++disparosZero; });
    QObject::connect(&desarmado, &TTemporizador::disparou, [&] { ++disparosDesarmado; });
    QObject::connect(&normal, &TTemporizador::disparou, [&] {
        ++disparosNormal;
        // Disarming in the handler keeps the count at exactly one, although the 200 ms wait has
        // room for ten intervals of 20 ms.
        normal.desarmar();
    });
    zero.armar();
    normal.armar();
    desarmado.defineIntervalo(10); // a new interval never arms
    processa(200);
    EXPECT_EQ(disparosZero, 0);
    EXPECT_EQ(disparosDesarmado, 0);
    EXPECT_EQ(disparosNormal, 1);
    EXPECT_TRUE(zero.armado());
}

TEST(Temporizador, ArmingAnArmedTimerDoesNotRestartIt) {
    TTemporizador t(300);
    int disparos = 0;
    QObject::connect(&t, &TTemporizador::disparou, [&] { ++disparos; });
    t.armar();
    // Re-arming every 100 ms would starve a restarting timer forever.
    for (int i = 0; i < 8; ++i) {
        // Eight waits of 100 ms pass the 300 ms interval more than twice, so a timer that armar
        // leaves running must have fired.
        processa(100);
        t.armar();
    }
    EXPECT_GE(disparos, 1);
}
} // namespace
