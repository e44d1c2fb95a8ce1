#include "EsperaSocket.h"

#include "Erro.h"
#include "Parada.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <mysql.h>
#include <poll.h>
#include <sys/socket.h>

namespace {
thread_local const TParada* t_parada = nullptr;

// Every wait of the client library on the connection's socket (connect,
// TLS, reads and writes) comes here instead of its own poll: the same wait,
// within the same limit, that also wakes when the stop is asked. A stop
// reads as an I/O error, so the library gives up at once; the connection
// then raises TParadaPedida for it. Returns as the library's own wait does:
// > 0 ready, 0 time limit (errno ETIMEDOUT), < 0 error.
extern "C" int esperaSocket(my_socket socket, my_bool leitura, int limiteMs) {
    const TParada* parada = t_parada;
    pollfd fds[2] = {{socket, short(leitura ? POLLIN : POLLOUT), 0},
                     {parada ? parada->descritor() : -1, POLLIN, 0}};
    const QDeadlineTimer prazo =
        limiteMs > 0 ? QDeadlineTimer(limiteMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    for (;;) {
        if (parada && parada->pedida()) {
            errno = ECANCELED;
            return -1;
        }
        const int rc = poll(fds, 2, prazo.isForever() ? -1 : int(prazo.remainingTime()));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc == 0) {
            errno = ETIMEDOUT;
            return 0;
        }
        if (rc < 0)
            return rc;
        if (fds[1].revents != 0)
            continue; // the stop: reported above
        // A connect that failed wakes the wait with an error on the socket.
        // The library reports errno as the reason, which is still the
        // EINPROGRESS of the connect: hand it the socket's own error
        // (refused, unreachable) instead, as its own wait would.
        if (!leitura && (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
            int erro = 0;
            socklen_t tamanho = sizeof erro;
            if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &erro, &tamanho) == 0 && erro != 0) {
                errno = erro;
                return -1;
            }
        }
        return rc;
    }
}
} // namespace

TEscutaParada::TEscutaParada(const TParada* parada) : m_anterior(t_parada) {
    t_parada = parada;
}

TEscutaParada::~TEscutaParada() {
    t_parada = m_anterior;
}

void instalaEsperaSocket(MYSQL* m) {
    if (mysql_options(m, MARIADB_OPT_IO_WAIT, reinterpret_cast<const void*>(&esperaSocket)) != 0)
        throw Erro(QString::fromUtf8(mysql_error(m)));
}
