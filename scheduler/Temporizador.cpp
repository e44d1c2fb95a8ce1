/*
 * Keeps the armed flag apart from the running QTimer, so a timer armed at 0 ms starts once
 * defineIntervalo gives it a positive interval.
 */
#include "Temporizador.h"

TTemporizador::TTemporizador(int intervaloMs, QObject* pai)
    : QObject(pai), m_intervalo(intervaloMs) {
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_armado)
            emit disparou();
    });
}

void TTemporizador::armar() {
    if (m_armado)
        return;
    m_armado = true;
    if (m_intervalo > 0)
        m_timer.start(m_intervalo);
}

void TTemporizador::desarmar() {
    m_armado = false;
    m_timer.stop();
}

void TTemporizador::defineIntervalo(int ms) {
    m_intervalo = ms;
    // Stopped first, so an interval of 0 or less silences a running timer.
    m_timer.stop();
    if (m_armado && m_intervalo > 0)
        m_timer.start(m_intervalo);
}
