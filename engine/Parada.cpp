#include "Parada.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

// Without the descriptor (no file descriptors left) the stop still holds:
// waits then see it at their next wake-up instead of at once.
TParada::TParada() : m_descritor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TParada::~TParada() {
    if (m_descritor >= 0)
        close(m_descritor);
}

void TParada::pede() noexcept {
    const int salvo = errno;
    m_pedida.store(true, std::memory_order_release);
    // Never read: the descriptor stays readable, so every later wait sees it.
    const std::uint64_t um = 1;
    if (m_descritor >= 0)
        (void)!write(m_descritor, &um, sizeof um);
    errno = salvo;
}

void TParada::verifica() const {
    if (pedida())
        throw TParadaPedida();
}
