#pragma once

#include <QObject>
#include <QString>

/// Listens for the login manager's PrepareForSleep on the system bus. The
/// timers count monotonic time, which stands still while the machine
/// sleeps: after a resume the next periodic check would come whenever the
/// interrupted interval runs out, while the public address very often
/// changed overnight. `retomou` comes on PrepareForSleep(false).
///
/// Only signals are received: nothing is called on the bus and nothing is
/// owned there.
class TVigiaSono : public QObject {
    Q_OBJECT
public:
    static inline const QString SERVICO = QStringLiteral("org.freedesktop.login1");
    static inline const QString CAMINHO = QStringLiteral("/org/freedesktop/login1");
    static inline const QString INTERFACE = QStringLiteral("org.freedesktop.login1.Manager");

    explicit TVigiaSono(QObject* pai = nullptr);
    ~TVigiaSono() override;
    TVigiaSono(const TVigiaSono&) = delete;
    TVigiaSono& operator=(const TVigiaSono&) = delete;

    /// Subscribes in the calling thread's event loop. False, with the
    /// reason in `motivo`, when there is no system bus to listen on.
    bool inicia(QString* motivo);
    bool ativa() const { return m_ativa; }

signals:
    void retomou();

private slots:
    void preparaParaDormir(bool dormindo);

private:
    bool m_ativa = false;
};
