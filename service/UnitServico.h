#pragma once

#include "Controlador.h"
#include "GerenciadorServico.h"
#include "Parada.h"

/// The service module: registers the program with the service manager and,
/// while it runs as a service, turns the manager's start and stop requests
/// into the scheduler's service start and the end of the event loop.
/// The controller it drives is made for it (`opcoesDoControlador`) before
/// the controller's start-up runs.
class TNorvaleIPServico {
public:
    static inline const QString Name = QStringLiteral("NorvaleIPServico");
    static inline const QString DisplayName = QStringLiteral("Norvale IP Service");

    /// What the controller of a service is: no window, every cycle's outcome
    /// reported here, and `parada` watched from its start-up on.
    static TOpcoesControlador opcoesDoControlador(TParada& parada);

    /// `controlador` was made with opcoesDoControlador(`parada`).
    TNorvaleIPServico(TControlador& controlador, TParada& parada, IGerenciadorServico& gerenciador,
                      IAvisos& avisos);
    ~TNorvaleIPServico();
    TNorvaleIPServico(const TNorvaleIPServico&) = delete;
    TNorvaleIPServico& operator=(const TNorvaleIPServico&) = delete;

    /// Name, display name and this executable's full path.
    TDefinicaoServico definicao() const;

    /// The control handler the service manager calls.
    TServiceController GetServiceController();
    void Controller(TCodigoControle codigo);

    /// Forces the next cycle and arms Timer3, on the main thread's loop.
    void ServiceStart();
    /// Asks the stop (a cycle still running ends at once), removes
    /// servico_iniciado.txt, tells the manager and ends the loop. The
    /// window's exit steps do not run: ultimo_ip.cfg stays as it was.
    void ServiceStop();

    /// Raise Erro.
    void instala();
    void desinstala();
    /// Runs as a service until stopped and returns the exit status; reports
    /// and returns non-zero when the manager did not start the process.
    int executa();

    /// The line the manager shows after a cycle: the last published address
    /// and its time, or what went wrong in the latest cycle (detection,
    /// connection, statement), with the retry only when one is armed. The
    /// last publication is the one relataCiclo last saw.
    QString textoStatus(const TDesfecho& desfecho) const;
    /// After every cycle: the status, and one journal line when a failure
    /// starts or changes (err), when cycles succeed again (notice), and when
    /// a publication was taken by another listed server than the previous
    /// one or listed servers were passed over (notice, naming them); each
    /// notice the cycle carries (`notas`) once.
    void relataCiclo(const TDesfecho& desfecho);

    /// The stop this process's cycles watch; the manager asks it.
    TParada& parada() { return m_parada; }

private:
    TControlador& m_controlador;
    TParada& m_parada;
    QString m_publicado;
    QString m_falha;    // the failure being reported, as falhaDe gives it; empty: none
    QString m_servidor; // the listed server of the last publication; empty: none yet
    IGerenciadorServico& m_gerenciador;
    IAvisos& m_avisos;
};
