// The timer policy as a table: one row per event and state, then a few
// sequences of events as the scheduler feeds them. No I/O, no clock.
#include "Politica.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace {
// One-character names keep the four timer columns of the table narrow; `_` expects no step for
// that timer.
constexpr TPasso _ = TPasso::Nada;
constexpr TPasso A = TPasso::Arma;
constexpr TPasso D = TPasso::Desarma;
constexpr TPasso R = TPasso::Reinicia;

// The arguments go in timer order, Timer1 to Timer4, which is also the index order of `armado`.
// Everything else in the state keeps its default: no hold, no cycle running, no due marks.
TAgenda armados(bool t1, bool t2, bool t3, bool t4) {
    TAgenda a;
    a.armado = {t1, t2, t3, t4};
    return a;
}

// Works on its own copy of the state, so one base state can be given a hold without changing the
// original.
TAgenda retida(TAgenda a, int retencoes = 1) {
    a.retencoes = retencoes;
    return a;
}

TFato evento(TEvento e) {
    return {e};
}
// The kind of cycle that ends matters: the end of Inicio arms nothing, while the other kinds arm
// Timer2.
TFato fim(TCiclo c) {
    return {TEvento::CicloTermina, c};
}
TFato xx(bool off) {
    return {TEvento::XxChange, TCiclo::Nenhum, off};
}
// `conectou` is the fourth field, so the cycle and the off flag before it have to be filled with
// neutral values.
TFato criado(bool conectou) {
    return {TEvento::Criado, TCiclo::Nenhum, false, conectou};
}

// One row of the table: the state before, the event, and what decide() must answer. The two
// deferral flags come last and default to false, so that only the rows that expect a deferred run
// need to spell them out.
struct Linha {
    const char* regra;
    TAgenda antes;
    TFato fato;
    std::array<TPasso, 4> timers;
    TCiclo ciclo;
    bool adiaRetry = false;
    bool adiaRede = false;
};

// Turns a cycle into text so that a failed comparison is readable. The names are indexed by the
// enum's value: they must stay in the order of TCiclo, and a new enumerator without a name here
// would read past the array.
std::string nome(TCiclo c) {
    const char* nomes[] = {"Nenhum", "Inicio", "Periodico", "Retry", "Manual", "Fluxo", "Rede"};
    return nomes[static_cast<int>(c)];
}
} // namespace

TEST(Politica, EachEventInEachStateGivesItsTimersAndCycle) {
    TAgenda servico;
    servico.servico = true;
    TAgenda jaMostrado;
    jaMostrado.mostrado = true;
    // No timer is armed here, because the events that start a cycle from Timer2 disarm it first. A
    // network change in this state must still be kept for later, although without a cycle or hold
    // a disarmed Timer2 makes it do nothing.
    TAgenda emCiclo = armados(false, false, false, false);
    emCiclo.emCiclo = true;
    // A report opened while Timer2 was running: the timer stays armed during the hold, and
    // `reinicia2` asks for a restart when the hold ends.
    TAgenda comRelatoNo2 = retida(armados(false, true, false, false));
    comRelatoNo2.reinicia2 = true;
    // The same restart mark with Timer2 disarmed. Closing the report must not arm it, or the
    // periodic cycle would come back while only the retry is waiting.
    TAgenda comRelatoSemTimer2 = retida(armados(false, false, false, true));
    comRelatoSemTimer2.reinicia2 = true;
    // Timer2 expired during the hold, so it is disarmed and marked due. The release restarts its
    // interval instead of running the missed cycle at once, unlike a due retry or network check.
    TAgenda devido2 = retida(armados(false, false, false, false));
    devido2.devido2 = true;
    TAgenda devido4 = retida(armados(false, true, false, false));
    devido4.devido4 = true;
    // Two holds with Timer2 due: closing one leaves the other, so the due mark must not yet have
    // any effect on the timers.
    TAgenda duasRetencoes = retida(armados(false, false, false, false), 2);
    duasRetencoes.devido2 = true;
    TAgenda redeDevida = retida(armados(false, true, false, false));
    redeDevida.devidaRede = true;
    // The end of this cycle has to do two things in one decision: arm Timer2 and ask for the
    // deferred network check.
    TAgenda redeNoCiclo = armados(false, false, false, false);
    redeNoCiclo.emCiclo = true;
    redeNoCiclo.devidaRede = true;

    // clang-format off
    const Linha linhas[] = {
        // Start-up: the cycle at once, or the close request after a failed start.
        {"start-up that connected runs its cycle", {}, criado(true), {_, _, _, _}, TCiclo::Inicio},
        {"failed start arms the close request", {}, criado(false), {A, _, _, _}, TCiclo::Nenhum},
        // Timer3: armed at the first showing of the desktop window, or at the service start.
        {"first showing arms Timer3", {}, evento(TEvento::Mostrado), {_, _, A, _}, TCiclo::Nenhum},
        {"later showings arm nothing", jaMostrado, evento(TEvento::Mostrado), {_, _, _, _}, TCiclo::Nenhum},
        {"the service never shows a window", servico, evento(TEvento::Mostrado), {_, _, _, _}, TCiclo::Nenhum},
        {"service start arms Timer3", servico, evento(TEvento::ServicoIniciado), {_, _, A, _}, TCiclo::Nenhum},
        {"Timer1 disarms itself", armados(true, false, false, false), evento(TEvento::Expirou1), {D, _, _, _}, TCiclo::Nenhum},
        {"Timer3 disarms itself and arms Timer2", armados(false, false, true, false), evento(TEvento::Expirou3), {_, A, D, _}, TCiclo::Nenhum},
        // Timer2 and Timer4: a cycle, unless held; then due for the release.
        {"Timer2 runs the periodic cycle", armados(false, true, false, false), evento(TEvento::Expirou2), {_, D, _, _}, TCiclo::Periodico},
        {"Timer2 during a hold is only due", retida(armados(false, true, false, false)), evento(TEvento::Expirou2), {_, D, _, _}, TCiclo::Nenhum},
        {"Timer2 during a cycle is only due", emCiclo, evento(TEvento::Expirou2), {_, D, _, _}, TCiclo::Nenhum},
        {"Timer4 runs the forced retry", armados(false, false, false, true), evento(TEvento::Expirou4), {_, _, _, D}, TCiclo::Retry},
        {"Timer4 during a hold is only due", retida(armados(false, true, false, true)), evento(TEvento::Expirou4), {_, _, _, D}, TCiclo::Nenhum},
        // Manual update and the configuration flow stop Timer2 for their length.
        {"manual update", armados(false, true, false, false), evento(TEvento::Atualizar), {_, D, _, _}, TCiclo::Manual},
        {"flow takes the hold", armados(false, true, false, true), evento(TEvento::FluxoComeca), {_, D, _, _}, TCiclo::Fluxo},
        // The end of every cycle but the start-up's arms Timer2 (a full interval from now).
        {"end of the start-up cycle arms nothing", emCiclo, fim(TCiclo::Inicio), {_, _, _, _}, TCiclo::Nenhum},
        {"end of a periodic cycle", emCiclo, fim(TCiclo::Periodico), {_, A, _, _}, TCiclo::Nenhum},
        {"end of a retry", emCiclo, fim(TCiclo::Retry), {_, A, _, _}, TCiclo::Nenhum},
        {"end of a manual update", emCiclo, fim(TCiclo::Manual), {_, A, _, _}, TCiclo::Nenhum},
        {"end of the flow's cycle", retida(emCiclo), fim(TCiclo::Fluxo), {_, A, _, _}, TCiclo::Nenhum},
        {"end of a network check", emCiclo, fim(TCiclo::Rede), {_, A, _, _}, TCiclo::Nenhum},
        {"a network change during a cycle runs after it", redeNoCiclo, fim(TCiclo::Periodico), {_, A, _, _}, TCiclo::Nenhum, false, true},
        // xx: "off" swaps the periodic cycle for the retry.
        {"xx becomes off", armados(false, true, false, false), xx(true), {_, D, _, A}, TCiclo::Nenhum},
        {"xx becomes an address", armados(false, true, false, false), xx(false), {_, _, _, _}, TCiclo::Nenhum},
        // The hold and its release.
        {"an error report takes the hold", armados(false, true, false, false), evento(TEvento::RelatoAbre), {_, _, _, _}, TCiclo::Nenhum},
        {"after a report Timer2 restarts a full interval", comRelatoNo2, evento(TEvento::RelatoFecha), {_, R, _, _}, TCiclo::Nenhum},
        {"a disarmed Timer2 stays disarmed after a report", comRelatoSemTimer2, evento(TEvento::RelatoFecha), {_, _, _, _}, TCiclo::Nenhum},
        {"a due Timer2 restarts on release", devido2, evento(TEvento::FluxoTermina), {_, R, _, _}, TCiclo::Nenhum},
        {"a due retry runs once from the loop", devido4, evento(TEvento::FluxoTermina), {_, _, _, _}, TCiclo::Nenhum, true},
        {"only the last hold releases", duasRetencoes, evento(TEvento::RelatoFecha), {_, _, _, _}, TCiclo::Nenhum},
        {"a due network check runs once from the loop", redeDevida, evento(TEvento::RelatoFecha), {_, _, _, _}, TCiclo::Nenhum, false, true},
        // Network changes: a normal cycle now, or once after the hold or cycle.
        {"network change runs a cycle", armados(false, true, false, false), evento(TEvento::RedeMudou), {_, D, _, _}, TCiclo::Rede},
        {"network change during a hold waits", retida(armados(false, false, false, false)), evento(TEvento::RedeMudou), {_, _, _, _}, TCiclo::Nenhum},
        {"network change during a cycle waits", emCiclo, evento(TEvento::RedeMudou), {_, _, _, _}, TCiclo::Nenhum},
        {"network change before Timer3 or while the retry waits does nothing", armados(false, false, false, true), evento(TEvento::RedeMudou), {_, _, _, _}, TCiclo::Nenhum},
        // A resume from sleep is a network change.
        {"resume runs a cycle", armados(false, true, false, false), evento(TEvento::Retomou), {_, D, _, _}, TCiclo::Rede},
        {"resume during a hold waits", retida(armados(false, false, false, false)), evento(TEvento::Retomou), {_, _, _, _}, TCiclo::Nenhum},
        {"resume during a cycle waits", emCiclo, evento(TEvento::Retomou), {_, _, _, _}, TCiclo::Nenhum},
        {"resume before Timer3 or while the retry waits does nothing", armados(false, false, false, true), evento(TEvento::Retomou), {_, _, _, _}, TCiclo::Nenhum},
    };
    // clang-format on
    for (const Linha& l : linhas) {
        SCOPED_TRACE(l.regra);
        // Each row stands alone: decide() gets the row's state and returns the next one inside the
        // decision, so the order of the rows does not matter.
        const TDecisao d = decide(l.antes, l.fato);
        EXPECT_EQ(d.timers, l.timers);
        EXPECT_EQ(nome(d.ciclo), nome(l.ciclo));
        EXPECT_EQ(d.adiaRetry, l.adiaRetry);
        EXPECT_EQ(d.adiaRede, l.adiaRede);
        // A decision that starts a cycle marks it running, and nothing else does.
        EXPECT_EQ(d.agenda.emCiclo,
                  l.ciclo != TCiclo::Nenhum ||
                      (l.antes.emCiclo && l.fato.evento != TEvento::CicloTermina));
    }
}

// Checks the bookkeeping that the table above leaves out: the number of holds and the marks that a
// later release acts on. A release takes the count from 1 to 0 and clears the marks; without a
// hold the count must stay 0 and not turn negative, or the next hold would not count as one.
TEST(Politica, HoldCountsAndDueMarksFollowTheEvents) {
    struct Caso {
        const char* regra;
        TAgenda antes;
        TFato fato;
        int retencoes;
        bool devido2, devido4, devidaRede, reinicia2;
    } casos[] = {
        {"flow takes one hold", {}, evento(TEvento::FluxoComeca), 1, false, false, false, false},
        {"report takes one hold and marks the restart",
         {},
         evento(TEvento::RelatoAbre),
         1,
         false,
         false,
         false,
         true},
        {"Timer2 in a hold", retida(armados(false, true, false, false)), evento(TEvento::Expirou2),
         1, true, false, false, false},
        {"Timer4 in a hold", retida(armados(false, false, false, true)), evento(TEvento::Expirou4),
         1, false, true, false, false},
        {"network in a hold", retida({}), evento(TEvento::RedeMudou), 1, false, false, true, false},
        {"resume in a hold", retida({}), evento(TEvento::Retomou), 1, false, false, true, false},
        {"release clears every mark",
         [] {
             // Sets all four marks at once, so a release that forgets to clear one of them fails
             // this row.
             TAgenda a = retida({});
             a.devido2 = a.devido4 = a.devidaRede = a.reinicia2 = true;
             return a;
         }(),
         evento(TEvento::RelatoFecha), 0, false, false, false, false},
        {"a release without a hold is harmless",
         {},
         evento(TEvento::FluxoTermina),
         0,
         false,
         false,
         false,
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.regra);
        const TAgenda a = decide(c.antes, c.fato).agenda;
        EXPECT_EQ(a.retencoes, c.retencoes);
        EXPECT_EQ(a.devido2, c.devido2);
        EXPECT_EQ(a.devido4, c.devido4);
        EXPECT_EQ(a.devidaRede, c.devidaRede);
        EXPECT_EQ(a.reinicia2, c.reinicia2);
    }
}

namespace {
/// Feeds events as the scheduler does and applies each decision's timers to
/// the state, as TControlador does with the real timers.
struct Agenda {
    // decide() returns the state with its timer steps already applied, so storing that state is
    // enough to carry the armed timers to the next event.
    TAgenda a;
    TCiclo ultimoCiclo = TCiclo::Nenhum;
    bool retryAdiado = false;

    // Runs the events in order, each on the state the previous one left. The last cycle started
    // and a deferred retry are remembered across calls; a deferred network check is not recorded,
    // so tests that need it call decide() themselves.
    void passa(std::initializer_list<TFato> fatos) {
        for (const TFato& f : fatos) {
            const TDecisao d = decide(a, f);
            a = d.agenda;
            // Events that start nothing leave the earlier value in place, so a test can ask for
            // the last cycle after further events.
            if (d.ciclo != TCiclo::Nenhum)
                ultimoCiclo = d.ciclo;
            retryAdiado = retryAdiado || d.adiaRetry;
        }
    }
    // Relies on the values of TTimer matching the positions in `armado`.
    bool armado(TTimer t) const { return a.armado[static_cast<std::size_t>(t)]; }
};
} // namespace

// From Timer2 alone, the opening event disarms it, "off" arms Timer4, and the end of the cycle
// arms Timer2 again, so both are armed at the end. The order counts: "off" itself disarms Timer2,
// and only the cycle's end brings it back.
TEST(Politica, ManualUpdateThatFindsOffLeavesBothTimersArmed) {
    for (const TEvento inicio : {TEvento::Atualizar, TEvento::Expirou2}) {
        Agenda x;
        x.a = armados(false, true, false, false);
        // The end event has to name the cycle that the opening event started.
        const TCiclo tipo = inicio == TEvento::Atualizar ? TCiclo::Manual : TCiclo::Periodico;
        x.passa({evento(inicio), xx(true), fim(tipo)});
        EXPECT_TRUE(x.armado(TTimer::T4)) << nome(tipo);
        EXPECT_TRUE(x.armado(TTimer::T2)) << nome(tipo);
        EXPECT_FALSE(x.a.emCiclo);
    }
}

// Differs from the manual update in its last step: the end of the start-up cycle does not arm
// Timer2, which waits for Timer3.
TEST(Politica, StartUpThatFindsOffArmsOnlyTheRetry) {
    Agenda x;
    x.passa({criado(true), xx(true), fim(TCiclo::Inicio)});
    EXPECT_TRUE(x.armado(TTimer::T4));
    EXPECT_FALSE(x.armado(TTimer::T2));
    // The first showing then starts the periodic cycle through Timer3.
    x.passa({evento(TEvento::Mostrado), evento(TEvento::Expirou3)});
    EXPECT_TRUE(x.armado(TTimer::T2));
    EXPECT_TRUE(x.armado(TTimer::T4));
}

// The flow disarms Timer2 and takes the hold; Timer4 then expires and is only marked due. The end
// of the flow's cycle arms Timer2, and the release asks for the retry and brings the hold count
// back to 0.
TEST(Politica, RetryDueDuringTheFlowRunsOnceAfterItAndTimer2GoesOn) {
    Agenda x;
    x.a = armados(false, true, false, true);
    x.passa({evento(TEvento::FluxoComeca), evento(TEvento::Expirou4)});
    EXPECT_FALSE(x.armado(TTimer::T4));
    EXPECT_FALSE(x.armado(TTimer::T2));
    x.passa({fim(TCiclo::Fluxo), evento(TEvento::FluxoTermina)});
    EXPECT_TRUE(x.retryAdiado);
    EXPECT_TRUE(x.armado(TTimer::T2));
    EXPECT_EQ(x.a.retencoes, 0);
    // The deferred retry is an ordinary Timer4 event then.
    x.passa({evento(TEvento::Expirou4)});
    // The last cycle before this event was the flow's, so this name shows that the deferred event
    // really started the retry.
    EXPECT_EQ(nome(x.ultimoCiclo), "Retry");
}

// Holds nest: the flow takes the count to 1, the report to 2, and closing the report brings it
// back to 1. The network change that arrived in between must stay marked through the end of the
// flow's cycle and be handed out only when the count reaches 0.
TEST(Politica, ErrorReportInsideTheFlowKeepsEveryCycleOutUntilBothEnd) {
    Agenda x;
    x.a = armados(false, true, false, false);
    x.passa({evento(TEvento::FluxoComeca), evento(TEvento::RelatoAbre), evento(TEvento::RedeMudou),
             evento(TEvento::RelatoFecha)});
    EXPECT_EQ(x.a.retencoes, 1);
    EXPECT_TRUE(x.a.devidaRede);
    x.passa({fim(TCiclo::Fluxo)});
    EXPECT_TRUE(x.a.devidaRede); // the flow's hold is still taken
    // Calls decide() directly because Agenda::passa does not keep `adiaRede`.
    const TDecisao d = decide(x.a, evento(TEvento::FluxoTermina));
    EXPECT_TRUE(d.adiaRede);
    EXPECT_EQ(d.agenda.retencoes, 0);
}

// The first change starts a check, and the 300 that follow while it runs share one mark, so its
// end asks for a single further check and not 300.
TEST(Politica, ABurstOfNetworkChangesDuringACycleGivesOneMoreCheck) {
    Agenda x;
    x.a = armados(false, true, false, false);
    x.passa({evento(TEvento::RedeMudou)});
    int adiados = 0;
    for (int i = 0; i < 300; ++i) {
        const TDecisao d = decide(x.a, evento(TEvento::RedeMudou));
        EXPECT_EQ(nome(d.ciclo), "Nenhum");
        // Adds 1 for a decision that defers a check, so one handed out too early, inside the loop,
        // would be counted too.
        adiados += d.adiaRede;
        x.a = d.agenda;
    }
    const TDecisao d = decide(x.a, fim(TCiclo::Rede));
    adiados += d.adiaRede;
    EXPECT_EQ(adiados, 1);
    // Timer2 is armed even with a check pending, so periodic publication does not depend on the
    // deferred one.
    EXPECT_TRUE(d.agenda.armado[static_cast<std::size_t>(TTimer::T2)]);
}
