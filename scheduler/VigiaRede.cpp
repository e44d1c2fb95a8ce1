#include "VigiaRede.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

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
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        if (motivo)
            *motivo = QStringLiteral("cannot join the rtnetlink address and route groups: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_notificador = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(m_notificador, &QSocketNotifier::activated, this, &TVigiaRede::le);
    return true;
}

void TVigiaRede::le() {
    alignas(nlmsghdr) char dados[16384];
    bool mudou = false;
    for (;;) {
        sockaddr_nl de{};
        iovec pedaco{dados, sizeof dados};
        msghdr msg{};
        msg.msg_name = &de;
        msg.msg_namelen = sizeof de;
        msg.msg_iov = &pedaco;
        msg.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(m_fd, &msg, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The kernel dropped notifications for a full queue: a burst
            // that large changed something.
            if (errno == ENOBUFS) {
                mudou = true;
                continue;
            }
            break; // EAGAIN: drained
        }
        if (n == 0)
            break;
        if (de.nl_pid != 0)
            continue; // only the kernel reports the kernel's changes
        int resto = int(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(dados); NLMSG_OK(h, resto);
             h = NLMSG_NEXT(h, resto)) {
            if (h->nlmsg_type == RTM_NEWADDR || h->nlmsg_type == RTM_DELADDR ||
                h->nlmsg_type == RTM_NEWROUTE)
                mudou = true;
        }
    }
    if (mudou)
        evento();
}

// Every event starts the quiet time again, so a burst gives one signal.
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
