#include "VigiaRede.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
/// Calls `cada(tipo, dados, tamanho)` for every well-formed attribute after
/// the message's fixed part of `fixo` bytes.
template <typename F> void atributos(const nlmsghdr* h, std::size_t fixo, F&& cada) {
    const std::size_t inicio = NLMSG_ALIGN(fixo);
    if (h->nlmsg_len < NLMSG_LENGTH(inicio))
        return;
    int resto = int(h->nlmsg_len - NLMSG_LENGTH(inicio));
    auto* a = reinterpret_cast<const rtattr*>(static_cast<const char*>(NLMSG_DATA(h)) + inicio);
    for (; RTA_OK(a, resto); a = RTA_NEXT(a, resto))
        cada(a->rta_type, static_cast<const char*>(RTA_DATA(a)), std::size_t(RTA_PAYLOAD(a)));
}

void copia4(std::array<std::uint8_t, 4>& destino, const char* dados, std::size_t tamanho) {
    if (tamanho == destino.size())
        std::memcpy(destino.data(), dados, destino.size());
}

std::uint32_t u32(const char* dados, std::size_t tamanho) {
    std::uint32_t v = 0;
    if (tamanho == sizeof v)
        std::memcpy(&v, dados, sizeof v);
    return v;
}
} // namespace

// ---------------------------------------------------------------------------
// What is a change

bool TRedeIpv4::le(const void* dados, std::size_t tamanho) {
    bool mudou = false;
    int resto = int(std::min<std::size_t>(tamanho, 1 << 30));
    for (auto* h = static_cast<const nlmsghdr*>(dados); NLMSG_OK(h, resto);
         h = NLMSG_NEXT(h, resto)) {
        // A dump's lines describe what already is; only notifications say
        // that something happened.
        const bool despejo = (h->nlmsg_flags & NLM_F_MULTI) != 0;
        switch (h->nlmsg_type) {
        case NLMSG_DONE:
        case NLMSG_ERROR: // only a dump of ours is ever answered
            ++m_despejos;
            break;
        case RTM_NEWADDR:
        case RTM_DELADDR:
            mudou = endereco(h, despejo) || mudou;
            break;
        case RTM_NEWROUTE:
        case RTM_DELROUTE:
            mudou = rota(h, despejo) || mudou;
            break;
        case RTM_NEWLINK:
        case RTM_DELLINK:
            interfaceCaiu(h);
            break;
        default:
            break;
        }
    }
    return mudou;
}

void TRedeIpv4::esquece() {
    m_enderecos.clear();
    m_rotas.clear();
}

// An address known already is a refresh of its lifetimes or flags: the
// address the site goes out with stays the same.
bool TRedeIpv4::endereco(const nlmsghdr* h, bool despejo) {
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
        return false;
    const auto* ifa = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
    if (ifa->ifa_family != AF_INET)
        return false;
    TEndereco e;
    e.indice = int(ifa->ifa_index);
    e.prefixo = ifa->ifa_prefixlen;
    atributos(h, sizeof(ifaddrmsg), [&](int tipo, const char* dados, std::size_t tamanho) {
        if (tipo == IFA_LOCAL)
            copia4(e.local, dados, tamanho);
        else if (tipo == IFA_ADDRESS)
            copia4(e.par, dados, tamanho);
    });
    if (h->nlmsg_type == RTM_NEWADDR)
        return m_enderecos.insert(e).second && !despejo;
    m_enderecos.erase(e);
    // The kernel drops the routes that leaned on the address without a word.
    esqueceRotasDe(e.indice);
    return !despejo;
}

// Only the main table's default routes decide where the site goes out. An
// announced route takes the place of those with its TOS and metric, as a
// replace does; announcing the same route again is no change.
bool TRedeIpv4::rota(const nlmsghdr* h, bool despejo) {
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return false;
    const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
    if (rt->rtm_family != AF_INET || rt->rtm_dst_len != 0 || (rt->rtm_flags & RTM_F_CLONED))
        return false;
    std::uint32_t tabela = rt->rtm_table;
    TRota r;
    r.tos = rt->rtm_tos;
    r.tipo = rt->rtm_type;
    atributos(h, sizeof(rtmsg), [&](int tipo, const char* dados, std::size_t tamanho) {
        switch (tipo) {
        case RTA_TABLE:
            tabela = u32(dados, tamanho);
            break;
        case RTA_PRIORITY:
            r.prioridade = u32(dados, tamanho);
            break;
        case RTA_OIF:
            r.interface = int(u32(dados, tamanho));
            break;
        case RTA_GATEWAY:
            copia4(r.gateway, dados, tamanho);
            break;
        case RTA_PREFSRC:
            copia4(r.origem, dados, tamanho);
            break;
        case RTA_MULTIPATH:
            r.caminhos.assign(dados, tamanho);
            break;
        default:
            break;
        }
    });
    if (tabela != RT_TABLE_MAIN)
        return false;
    if (h->nlmsg_type == RTM_DELROUTE) {
        m_rotas.erase(r);
        return !despejo;
    }
    const bool conhecida = m_rotas.contains(r);
    const auto tomadas = std::erase_if(m_rotas, [&](const TRota& k) {
        return k.tos == r.tos && k.prioridade == r.prioridade && k != r;
    });
    m_rotas.insert(r);
    return !despejo && (!conhecida || tomadas > 0);
}

// An interface taken down or gone loses its routes with no RTM_DELROUTE;
// the same route announced again when it comes back is a change then.
void TRedeIpv4::interfaceCaiu(const nlmsghdr* h) {
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        return;
    const auto* ifi = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
    if (h->nlmsg_type == RTM_NEWLINK && (ifi->ifi_flags & IFF_UP))
        return;
    esqueceRotasDe(ifi->ifi_index);
    if (h->nlmsg_type == RTM_DELLINK)
        std::erase_if(m_enderecos, [&](const TEndereco& e) { return e.indice == ifi->ifi_index; });
}

void TRedeIpv4::esqueceRotasDe(int indice) {
    std::erase_if(m_rotas,
                  [&](const TRota& r) { return r.interface == indice || !r.caminhos.empty(); });
}

// ---------------------------------------------------------------------------
// The socket

TVigiaRede::TVigiaRede(TIntervalos intervalos, QObject* pai)
    : QObject(pai), m_intervalos(intervalos), m_espera(intervalos.calmaMs) {
    connect(&m_espera, &TTemporizador::disparou, this, &TVigiaRede::expira);
}

TVigiaRede::~TVigiaRede() {
    delete m_notificador;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TVigiaRede::inicia(QString* motivo) {
    if (m_fd >= 0)
        return true;
    // Non-blocking: the reader drains what is queued and returns to the loop.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        if (motivo)
            *motivo = QStringLiteral("no rtnetlink socket: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // IPv6 is left out: router advertisements refresh its addresses every
    // few seconds and the public address is IPv4. Links only tell which
    // routes the kernel dropped silently.
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        if (motivo)
            *motivo = QStringLiteral("cannot join the rtnetlink address and route groups: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    aprende();
    m_notificador = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(m_notificador, &QSocketNotifier::activated, this, &TVigiaRede::le);
    return true;
}

// Learns the addresses and default routes there are, so that the first
// refresh of each is not taken for a change. The kernel answers a dump at
// once; a dump that does not come in time leaves things to be learnt as
// they are announced, at the cost of one early check.
void TVigiaRede::aprende() {
    struct {
        nlmsghdr h;
        rtmsg m; // its first byte, the family, is all either dump reads
    } pedido{};
    std::uint32_t sequencia = 0;
    for (const int tipo : {RTM_GETADDR, RTM_GETROUTE}) {
        pedido = {};
        pedido.h.nlmsg_len = sizeof pedido;
        pedido.h.nlmsg_type = std::uint16_t(tipo);
        pedido.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        pedido.h.nlmsg_seq = ++sequencia;
        pedido.m.rtm_family = AF_INET;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        const int terminados = m_rede.despejosTerminados();
        if (::sendto(m_fd, &pedido, sizeof pedido, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof kernel) < 0)
            return;
        QDeadlineTimer prazo(1000);
        while (m_rede.despejosTerminados() == terminados && !prazo.hasExpired()) {
            pollfd p{m_fd, POLLIN, 0};
            errno = 0;
            // A notification that came meanwhile counts as ever; lost ones
            // may have been changes.
            if (::poll(&p, 1, int(std::max<qint64>(1, prazo.remainingTime()))) > 0 &&
                (recebe() || errno == ENOBUFS))
                evento();
        }
        if (m_rede.despejosTerminados() == terminados)
            return; // a dump still running would refuse the next one
    }
}

void TVigiaRede::le() {
    bool perdidas = false;
    bool mudou = false;
    for (;;) {
        errno = 0;
        if (recebe())
            mudou = true;
        if (errno == ENOBUFS) {
            // The kernel dropped notifications for a full queue: a burst
            // that large changed something, and what is known may be stale.
            perdidas = mudou = true;
            continue;
        }
        if (errno != 0)
            break; // EAGAIN: drained
    }
    if (perdidas) {
        m_rede.esquece();
        aprende();
    }
    if (mudou)
        evento();
}

// Reads one datagram; errno says why there was none.
bool TVigiaRede::recebe() {
    alignas(nlmsghdr) char dados[32768]; // a dump's datagrams reach 32 KiB
    for (;;) {
        sockaddr_nl de{};
        iovec pedaco{dados, sizeof dados};
        msghdr msg{};
        msg.msg_name = &de;
        msg.msg_namelen = sizeof de;
        msg.msg_iov = &pedaco;
        msg.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(m_fd, &msg, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EAGAIN;
            return false;
        }
        if (de.nl_pid != 0)
            return false; // only the kernel reports the kernel's changes
        return m_rede.le(dados, std::size_t(n));
    }
}

// Every change starts the quiet time again, so a burst gives one signal.
void TVigiaRede::evento() {
    m_espera.desarmar();
    m_espera.defineIntervalo(m_intervalos.calmaMs);
    m_espera.armar();
}

void TVigiaRede::expira() {
    m_espera.desarmar();
    if (m_desdeSinal.isValid()) {
        const qint64 falta = m_intervalos.minimoMs - m_desdeSinal.elapsed();
        if (falta > 0) {
            // Too soon after the previous signal: wait out the gap, then
            // signal once for everything that came meanwhile.
            m_espera.defineIntervalo(int(falta));
            m_espera.armar();
            return;
        }
    }
    m_desdeSinal.start();
    emit mudou();
}
