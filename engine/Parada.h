#pragma once

#include "Erro.h"

#include <atomic>

/// A request to stop that the engine watches while it blocks: the echo
/// request sees it within a second, a database connection wakes from any
/// wait on its socket at once, and nothing new (a statement, a batch, a
/// request, a connection) starts once it is set. It cannot be taken back.
/// Its owner (the service host) sets it; the engine never handles signals.
class TParada {
public:
    TParada();
    ~TParada();
    TParada(const TParada&) = delete;
    TParada& operator=(const TParada&) = delete;

    /// Asks the stop. Async-signal-safe (an atomic store and one write), so
    /// a signal handler may call it while the main thread blocks in a cycle.
    void pede() noexcept;
    bool pedida() const noexcept { return m_pedida.load(std::memory_order_acquire); }
    /// Readable from the moment the stop is asked, and ever after: a wait
    /// polls it beside its own socket. -1 when none could be made.
    int descritor() const noexcept { return m_descritor; }
    /// Raises TParadaPedida once the stop was asked.
    void verifica() const;

private:
    std::atomic<bool> m_pedida{false};
    int m_descritor = -1;
};

/// What ends the work that was running when the stop was asked. Not a
/// failure: nothing is logged for it, and the cycle it ends reports nothing.
class TParadaPedida : public Erro {
public:
    TParadaPedida() : Erro(QStringLiteral("the service is stopping")) {}
};
