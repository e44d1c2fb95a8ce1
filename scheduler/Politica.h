#pragma once

#include <array>

/// The scheduler's timer policy as one pure function: what happened (an
/// event) and the scheduler's state in, what to do out. No I/O and no Qt:
/// TControlador is the one place that applies the result, and a table test
/// checks every rule without a database, a network or a clock.

/// The four timers, in the order of TAgenda::armado and TDecisao::timers.
enum class TTimer { T1, T2, T3, T4 };

/// Kinds of cycle the scheduler runs. The configuration flow counts as one:
/// it ends with a forced cycle, and the periodic timer restarts after it.
enum class TCiclo {
    Nenhum,
    Inicio,    ///< the start-up cycle (force 0); arms nothing after it
    Periodico, ///< Timer2 (force 0)
    Retry,     ///< Timer4, the off retry (force 1)
    Manual,    ///< "Atualizar Agora" (force 1)
    Fluxo,     ///< the configuration flow (login, dialog, forced cycle)
    Rede,      ///< the machine's addresses or routes changed (force 0)
};

enum class TEvento {
    Criado,          ///< start-up sequence reached its cycle (`conectou`) or failed to connect
    Mostrado,        ///< the window was shown (desktop)
    ServicoIniciado, ///< the service manager started the service
    Expirou1,        ///< Timer1: close request after a failed start
    Expirou2,        ///< Timer2: periodic cycle
    Expirou3,        ///< Timer3: after-start step
    Expirou4,        ///< Timer4: off retry
    Atualizar,       ///< manual update
    FluxoComeca,     ///< the configuration flow starts
    FluxoTermina,    ///< the configuration flow ended, an error included
    CicloTermina,    ///< the cycle of kind `ciclo` ended, an error included
    XxChange,        ///< the shown address changed; `off` when it became "off"
    RelatoAbre,      ///< an error report opens
    RelatoFecha,     ///< the error report closed
    RedeMudou,       ///< addresses or routes changed (already debounced)
    Retomou,         ///< the machine woke from sleep: a network change as well
};

/// An event with what it carries.
struct TFato {
    TEvento evento;
    TCiclo ciclo = TCiclo::Nenhum; ///< CicloTermina: which cycle ended
    bool off = false;              ///< XxChange: the new text is "off"
    bool conectou = true;          ///< Criado: the start-up connection opened
};

/// The scheduler's state as the policy sees it.
struct TAgenda {
    std::array<bool, 4> armado{}; ///< Timer1..Timer4
    bool servico = false;         ///< run by the service host: no window
    bool mostrado = false;        ///< the after-start step was armed (Timer3's Tag)
    bool emCiclo = false;         ///< a cycle (or the flow) is running
    int retencoes = 0;            ///< holds taken: the flow, an open error report
    bool devido2 = false;         ///< Timer2 came due during a hold
    bool devido4 = false;         ///< Timer4 came due during a hold
    bool devidaRede = false;      ///< a network change came during a hold or a cycle
    bool reinicia2 = false;       ///< an error report was open: Timer2 restarts on release

    bool retido() const { return retencoes > 0 || emCiclo; }
    bool operator==(const TAgenda&) const = default;
};

enum class TPasso {
    Nada,
    Arma, ///< arming an armed timer changes nothing
    Desarma,
    Reinicia, ///< a full interval from now, armed or not
};

struct TDecisao {
    TAgenda agenda;                 ///< the state after the event
    std::array<TPasso, 4> timers{}; ///< applied before anything else
    TCiclo ciclo = TCiclo::Nenhum;  ///< a cycle to run now
    bool adiaRetry = false;         ///< run the due off retry from the event loop
    bool adiaRede = false;          ///< run the due network check from the event loop
};

/// The policy. See the table in docs/DESIGN.md; tests/scheduler holds it as
/// a test.
TDecisao decide(const TAgenda& agenda, const TFato& fato);
