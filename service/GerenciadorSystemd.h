#pragma once

#include "GerenciadorServico.h"

#include <QObject>
#include <QStringList>
#include <memory>

class QSocketNotifier;
class QTimer;

/// The service manager on systemd. Registration writes the unit file and runs
/// `systemd-sysusers`, `chgrp`, `chmod` and `systemctl` (found through PATH,
/// never through a shell, with a bounded wait); a running service talks to
/// systemd through sd_notify and receives its stop request as SIGTERM (SIGINT
/// alike), which reaches the event loop through a self-pipe.
class TGerenciadorSystemd : public QObject, public IGerenciadorServico {
    Q_OBJECT
public:
    static inline const QString PASTA_UNIDADES = QStringLiteral("/etc/systemd/system");

    /// `pastaUnidades` receives the unit file on installation.
    explicit TGerenciadorSystemd(QString pastaUnidades = PASTA_UNIDADES,
                                 int limiteSystemctlMs = 60000);
    ~TGerenciadorSystemd() override;

    /// From process start on, SIGHUP and SIGUSR1 (sent by people and tools
    /// to daemons in general) leave the service running instead of ending it
    /// with its marker left behind.
    static void ignoraSinaisAvulsos();

    /// Refuses a folder that is not the program's own or that the unit's
    /// sandbox hides (recusaPastaAlheia) and looks at the files there
    /// (TEntregaPasta) before anything changes; then creates the account
    /// (`systemd-sysusers`), gives the program's folder to its group
    /// (set-group-ID, group-writable) so that the service and the desktop
    /// users share it, and the files already there too, writes the unit, then
    /// `systemctl daemon-reload` and `systemctl enable`. When a step fails, a
    /// unit this call created is removed and the folder and its files get back
    /// the group and mode they had. Files left out are named in the log.
    void instala(const TDefinicaoServico& servico) override;
    /// `systemctl disable`, removes the unit file if present, `systemctl daemon-reload`.
    /// The account stays: files in the folder still belong to its group.
    void desinstala(const TDefinicaoServico& servico) override;

    /// Started by systemd when NOTIFY_SOCKET is set. Sends READY=1 after the
    /// start was passed on; raises Erro when systemd cannot be told. When the
    /// unit asks for a watchdog (WATCHDOG_USEC), WATCHDOG=1 follows at half
    /// its period from the event loop (alimentaWatchdog).
    bool conecta(TServiceController controlador) override;
    /// The signal handler asks it (async-signal-safe) beside waking the loop.
    void defineParada(TParada* parada) override;
    void avisaParando() override;
    void avisaStatus(const QString& texto) override;
    QString comoIniciar(const TDefinicaoServico& servico) const override;

    QString arquivoUnidade(const TDefinicaoServico& servico) const;

private:
    void executa(const QString& programa, const QStringList& argumentos) const;
    void systemctl(const QStringList& argumentos) const;
    void recebeSinal();
    /// A timer of the event loop, never a thread: a loop that is stuck (a
    /// call that never returns, a stopped process) stops feeding, and the
    /// manager restarts the service.
    void alimentaWatchdog();

    QString m_pasta;
    int m_limiteMs;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notificador;
    std::unique_ptr<QTimer> m_watchdog;
    TServiceController m_controlador = nullptr;
};
