#pragma once

#include "Temporizador.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

class QSocketNotifier;
struct nlmsghdr;

/// What the kernel's rtnetlink messages tell about the two things that can
/// change the site's public IPv4 address: the machine's IPv4 addresses and
/// its IPv4 default routes (main table). Everything else is not a change: a
/// router advertisement refreshing an address's lifetimes sends RTM_NEWADDR
/// every few seconds, and a DHCP renewal re-announces the same route.
///
/// It keeps the addresses (interface, local and peer address, prefix) and
/// the default routes it knows, learnt from a dump (messages marked
/// NLM_F_MULTI, which are never a change) or as they come. No I/O: bytes in,
/// "is a change" out.
class TRedeIpv4 {
public:
    /// One datagram of rtnetlink messages; true when one of them adds or
    /// removes an IPv4 address, or adds, removes or changes an IPv4 default
    /// route. Truncated or foreign messages are skipped.
    bool le(const void* dados, std::size_t tamanho);

    /// Notifications were lost: what is known may be stale.
    void esquece();

    /// Dumps ended (NLMSG_DONE) since the start.
    int despejosTerminados() const { return m_despejos; }

private:
    struct TEndereco {
        int indice = 0;
        std::array<std::uint8_t, 4> local{};
        std::array<std::uint8_t, 4> par{};
        int prefixo = 0;
        auto operator<=>(const TEndereco&) const = default;
    };
    struct TRota {
        int tos = 0;
        int tipo = 0;
        std::uint32_t prioridade = 0;
        int interface = 0;
        std::array<std::uint8_t, 4> gateway{};
        std::array<std::uint8_t, 4> origem{};
        std::string caminhos; // RTA_MULTIPATH as sent
        auto operator<=>(const TRota&) const = default;
    };

    bool endereco(const nlmsghdr* h, bool despejo);
    bool rota(const nlmsghdr* h, bool despejo);
    void interfaceCaiu(const nlmsghdr* h);
    void esqueceRotasDe(int indice);

    std::set<TEndereco> m_enderecos;
    std::set<TRota> m_rotas;
    int m_despejos = 0;
};

/// Watches the machine's own network: the kernel's rtnetlink notifications
/// of IPv4 addresses and default routes (`TRedeIpv4` decides what is a
/// change), as a PPPoE or 4G link, a DHCP lease with a new address or a link
/// coming back sends them. It signals `mudou` once a burst has settled, so
/// that the scheduler checks the public address at once instead of at its
/// next periodic tick.
///
/// A link coming up sends a burst (address, routes): `mudou` comes `calmaMs`
/// after the latest change, once per burst, and never sooner than `minimoMs`
/// after the previous signal however long a flapping link keeps sending. A
/// change is never left unsignalled: changes held back by the minimum gap
/// give one signal when it has passed.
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

    /// Starts listening in the calling thread's event loop, after learning
    /// the addresses and default routes there are now. False, with the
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
    bool recebe();
    void aprende();
    void expira();

    TIntervalos m_intervalos;
    int m_fd = -1;
    QSocketNotifier* m_notificador = nullptr;
    TRedeIpv4 m_rede;
    TTemporizador m_espera;
    QElapsedTimer m_desdeSinal;
};
