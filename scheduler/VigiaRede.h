#pragma once

#include "Temporizador.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QSocketNotifier;

/// Watches the machine's own network: the kernel's rtnetlink notifications
/// of addresses added or removed (both families) and IPv4 routes added, as a
/// PPPoE or 4G link, a DHCP renewal or a link coming back sends them. It
/// signals `mudou` once a burst has settled, so that the scheduler checks
/// the public address at once instead of at its next periodic tick.
///
/// A link coming up sends a burst (addresses, routes, IPv6 addresses a moment
/// later): `mudou` comes `calmaMs` after the latest event, once per burst,
/// and never sooner than `minimoMs` after the previous signal however long a
/// flapping link keeps sending. A change is never left unsignalled: events
/// held back by the minimum gap give one signal when it has passed.
class TVigiaRede : public QObject {
    Q_OBJECT
public:
    struct TIntervalos {
        int calmaMs = 2000;
        int minimoMs = 10000;
    };

    explicit TVigiaRede(TIntervalos intervalos, QObject* pai = nullptr);
    explicit TVigiaRede(QObject* pai = nullptr) : TVigiaRede(TIntervalos{}, pai) {}
    ~TVigiaRede() override;
    TVigiaRede(const TVigiaRede&) = delete;
    TVigiaRede& operator=(const TVigiaRede&) = delete;

    /// Starts listening in the calling thread's event loop. False, with the
    /// system's reason in `motivo`, when the socket is refused (a sandbox
    /// without netlink, a kernel without it): nothing is watched then.
    bool inicia(QString* motivo);
    bool ativa() const { return m_fd >= 0; }

    /// One change seen. The socket's reader calls it; a test drives the
    /// debounce through it without a network.
    void evento();

signals:
    void mudou();

private:
    void le();
    void expira();

    TIntervalos m_intervalos;
    int m_fd = -1;
    QSocketNotifier* m_notificador = nullptr;
    TTemporizador m_espera;
    QElapsedTimer m_desdeSinal;
};
