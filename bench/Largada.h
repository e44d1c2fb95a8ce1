#pragma once

// The start of a load run: every thread gets ready (its connection, its
// folder), then all start at once and run until the same end.
#include <atomic>
#include <chrono>
#include <thread>

class TLargada {
public:
    using Relogio = std::chrono::steady_clock;

    /// In a thread: ready; returns at the start.
    void pronto() {
        ++m_prontos;
        while (!m_dada)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    /// Once `threads` are ready, starts a run of `duracao`.
    void da(int threads, std::chrono::seconds duracao) {
        while (m_prontos < threads)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_inicio = Relogio::now();
        m_fim = m_inicio + duracao;
        m_dada = true;
    }
    // Written before the start, read by the threads only after it.
    Relogio::time_point inicio() const { return m_inicio; }
    Relogio::time_point fim() const { return m_fim; }

private:
    std::atomic<int> m_prontos{0};
    std::atomic<bool> m_dada{false};
    Relogio::time_point m_inicio{}, m_fim{};
};
