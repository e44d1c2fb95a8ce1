#include "FimPeloSistema.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The pipe's ends, shared with the handler; one object per program.
int g_tubo[2] = {-1, -1};

constexpr int SINAIS[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void aoSinal(int /*sinal*/) {
    const int errnoAntes = errno;
    const char byte = 1;
    // A full pipe already holds a request: nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(g_tubo[1], &byte, 1);
    errno = errnoAntes;
}
} // namespace

TFimPeloSistema::TFimPeloSistema(QObject* pai) : QObject(pai) {
    if (g_tubo[0] >= 0 || ::pipe2(g_tubo, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // no pipe: the signals keep their default action
    m_aviso = new QSocketNotifier(g_tubo[0], QSocketNotifier::Read, this);
    connect(m_aviso, &QSocketNotifier::activated, this, [this] { le(); });
    struct sigaction acao = {};
    acao.sa_handler = aoSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sinal : SINAIS)
        ::sigaction(sinal, &acao, nullptr);
}

TFimPeloSistema::~TFimPeloSistema() {
    if (!m_aviso)
        return;
    for (int sinal : SINAIS)
        ::signal(sinal, SIG_DFL);
    delete m_aviso;
    ::close(g_tubo[0]);
    ::close(g_tubo[1]);
    g_tubo[0] = g_tubo[1] = -1;
}

void TFimPeloSistema::le() {
    char bytes[16];
    while (::read(g_tubo[0], bytes, sizeof bytes) > 0) {
    }
    emit pedido();
}
