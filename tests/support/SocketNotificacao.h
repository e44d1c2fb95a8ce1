#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

/// Polls `condicao` every 20 ms until it holds or `ms` pass.
bool esperaAte(const std::function<bool()>& condicao, int ms = 30000);

/// The datagram socket systemd would listen on: keeps a service binary
/// running (it exits when started outside the manager) and collects the
/// states it sends.
class SocketNotificacao {
public:
    explicit SocketNotificacao(const QString& caminho);
    ~SocketNotificacao();
    SocketNotificacao(const SocketNotificacao&) = delete;
    SocketNotificacao& operator=(const SocketNotificacao&) = delete;

    const QByteArray& caminho() const { return m_caminho; }
    /// Every state line received so far, in order.
    const QList<QByteArray>& estados();
    /// Waits until `estado` (e.g. "READY=1") has arrived.
    bool espera(const QByteArray& estado, int ms = 30000);

private:
    QByteArray m_caminho;
    int m_fd = -1;
    QList<QByteArray> m_estados;
};
