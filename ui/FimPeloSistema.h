#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns the system's request to end the program into an event of the event
/// loop: SIGTERM (the session or the machine going down, a plain kill),
/// SIGHUP (the terminal gone) and SIGINT. A signal handler may do almost
/// nothing, so it only writes a byte into a pipe that the loop watches. A
/// second signal of the same kind meets the default action: a program stuck
/// in a long cycle can still be ended.
class TFimPeloSistema : public QObject {
    Q_OBJECT
public:
    explicit TFimPeloSistema(QObject* pai = nullptr);
    ~TFimPeloSistema() override;
    TFimPeloSistema(const TFimPeloSistema&) = delete;
    TFimPeloSistema& operator=(const TFimPeloSistema&) = delete;

signals:
    /// The system asked the program to end.
    void pedido();

private:
    void le();

    QSocketNotifier* m_aviso = nullptr;
};
