#pragma once

#include <QObject>
#include <QTimer>

/// A timer with the program's rules: arming an armed timer changes nothing
/// (QTimer::start would restart it), a disarmed timer never fires, and an
/// armed timer whose interval is 0 or less never fires (a 0 ms QTimer would
/// fire on every pass of the loop). While armed it fires once per interval.
class TTemporizador : public QObject {
    Q_OBJECT
public:
    explicit TTemporizador(int intervaloMs, QObject* pai = nullptr);

    void armar();
    void desarmar();
    bool armado() const { return m_armado; }

    /// A new interval on an armed timer starts a full new interval; it never
    /// arms a disarmed one.
    void defineIntervalo(int ms);
    int intervalo() const { return m_intervalo; }

signals:
    void disparou();

private:
    QTimer m_timer;
    int m_intervalo;
    bool m_armado = false;
};
