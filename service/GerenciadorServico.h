#pragma once

#include <functional>

#include <QString>

class TParada;

/// What the service manager needs to know to register the service.
struct TDefinicaoServico {
    QString nome;         ///< name the manager knows it by
    QString nomeExibicao; ///< name shown to people, in messages too
    QString executavel;   ///< full path of the program to start
};

/// Requests the service manager sends to a running service.
enum class TCodigoControle { Inicia, Para };

/// The control handler: receives every request of the service manager.
using TServiceController = std::function<void(TCodigoControle codigo)>;

/// The service control manager as the service host sees it. The systemd
/// backend lives in GerenciadorSystemd; another platform's manager is a new
/// file implementing this and the choice in GerenciadorPlataforma.cpp, with
/// no change to the service host or main().
class IGerenciadorServico {
public:
    virtual ~IGerenciadorServico() = default;

    /// Registers the service to start with the system, creating the account
    /// it runs as when missing. Raises Erro.
    virtual void instala(const TDefinicaoServico& servico) = 0;
    /// Removes the registration. Raises Erro.
    virtual void desinstala(const TDefinicaoServico& servico) = 0;

    /// Connects to the service manager. Returns false at once when the process
    /// was not started by it. Otherwise passes Inicia to `controlador`, tells the
    /// manager the service runs, and from then on forwards stop requests to
    /// `controlador` from the event loop; the caller then runs the loop.
    virtual bool conecta(TServiceController controlador) = 0;
    /// The stop a running cycle watches (null for none): asked the moment the
    /// manager's stop request arrives, before the event loop hears of it, so
    /// that a cycle blocked on the network ends at once.
    virtual void defineParada(TParada* parada) = 0;
    /// Tells the manager the service is stopping.
    virtual void avisaParando() = 0;
    /// Shows one line of state beside the service in the manager (the last
    /// published address and its time, or the last error): only the first
    /// line of `texto` is sent.
    virtual void avisaStatus(const QString& texto) = 0;
    /// How a person starts the service by hand, for the message shown when
    /// the program was not started by the manager.
    virtual QString comoIniciar(const TDefinicaoServico& servico) const = 0;
};
