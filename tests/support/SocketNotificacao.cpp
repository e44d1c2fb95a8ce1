/*
 * Collects the state lines a service sends to a Unix datagram socket and lets a test wait for one
 * of them. espera polls through esperaAte, and each poll calls estados, which drains the socket
 * into m_estados.
 */
#include "SocketNotificacao.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool esperaAte(const std::function<bool()>& condicao, int ms) {
    QDeadlineTimer prazo(ms);
    // The condition is tested before the deadline, so it runs at least once even with ms at 0.
    while (!condicao()) {
        if (prazo.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

SocketNotificacao::SocketNotificacao(const QString& caminho)
    : m_caminho(QFile::encodeName(caminho)) {
    m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    std::strncpy(endereco.sun_path, m_caminho.constData(), sizeof endereco.sun_path - 1);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0)
        throw std::runtime_error("cannot bind the notification socket");
}

SocketNotificacao::~SocketNotificacao() {
    close(m_fd);
}

const QList<QByteArray>& SocketNotificacao::estados() {
    char buf[4096];
    ssize_t n;
    // The socket is non-blocking, so recv fails once the queue is empty and the loop ends.
    while ((n = recv(m_fd, buf, sizeof buf, 0)) > 0)
        for (const QByteArray& l : QByteArray(buf, int(n)).split('\n'))
            if (!l.isEmpty())
                m_estados << l;
    return m_estados;
}

bool SocketNotificacao::espera(const QByteArray& estado, int ms) {
    return esperaAte([&] { return estados().contains(estado); }, ms);
}
