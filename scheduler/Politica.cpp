#include "Politica.h"

namespace {
constexpr std::size_t indice(TTimer t) {
    return static_cast<std::size_t>(t);
}

struct TDecisor {
    TDecisao d;

    void passo(TTimer t, TPasso p) {
        d.timers[indice(t)] = p;
        d.agenda.armado[indice(t)] =
            p == TPasso::Arma || p == TPasso::Reinicia
                ? true
                : (p == TPasso::Desarma ? false : d.agenda.armado[indice(t)]);
    }
    void roda(TCiclo c) {
        d.ciclo = c;
        d.agenda.emCiclo = true;
    }
    // What came due during a hold runs once when the last hold goes: the
    // periodic cycle one full interval later (also after an error report,
    // so a failing cycle cannot chain reports), the retry and a network
    // check from the event loop, never inside the code that released it.
    void solta() {
        TAgenda& a = d.agenda;
        if (a.retencoes > 0)
            --a.retencoes;
        if (a.retencoes > 0)
            return;
        if (a.devido2 || (a.reinicia2 && a.armado[indice(TTimer::T2)]))
            passo(TTimer::T2, TPasso::Reinicia);
        a.devido2 = false;
        a.reinicia2 = false;
        if (a.devido4) {
            a.devido4 = false;
            d.adiaRetry = true;
        }
        liberaRede();
    }
    void liberaRede() {
        TAgenda& a = d.agenda;
        if (a.devidaRede && !a.retido()) {
            a.devidaRede = false;
            d.adiaRede = true;
        }
    }
};
} // namespace

TDecisao decide(const TAgenda& agenda, const TFato& fato) {
    TDecisor x{TDecisao{agenda, {}, TCiclo::Nenhum, false, false}};
    TAgenda& a = x.d.agenda;
    switch (fato.evento) {
    case TEvento::Criado:
        // A start that reached the server publishes at once and arms nothing:
        // Timer3 starts the periodic timer. One that did not asks to close
        // (into the notification area) and lets the periodic cycles finish it.
        if (fato.conectou)
            x.roda(TCiclo::Inicio);
        else
            x.passo(TTimer::T1, TPasso::Arma);
        break;
    case TEvento::Mostrado:
        if (!a.servico && !a.mostrado) {
            a.mostrado = true;
            x.passo(TTimer::T3, TPasso::Arma);
        }
        break;
    case TEvento::ServicoIniciado:
        x.passo(TTimer::T3, TPasso::Arma);
        break;
    case TEvento::Expirou1:
        x.passo(TTimer::T1, TPasso::Desarma);
        break;
    case TEvento::Expirou2:
        x.passo(TTimer::T2, TPasso::Desarma);
        if (a.retido())
            a.devido2 = true;
        else
            x.roda(TCiclo::Periodico);
        break;
    case TEvento::Expirou3:
        x.passo(TTimer::T3, TPasso::Desarma);
        x.passo(TTimer::T2, TPasso::Arma);
        break;
    case TEvento::Expirou4:
        x.passo(TTimer::T4, TPasso::Desarma);
        if (a.retido())
            a.devido4 = true;
        else
            x.roda(TCiclo::Retry);
        break;
    case TEvento::Atualizar:
        x.passo(TTimer::T2, TPasso::Desarma);
        x.roda(TCiclo::Manual);
        break;
    case TEvento::FluxoComeca:
        // No cycle inside the dialogs: the periodic timer stops for the
        // flow, and the hold keeps the retry (and a network check) out.
        x.passo(TTimer::T2, TPasso::Desarma);
        ++a.retencoes;
        x.roda(TCiclo::Fluxo);
        break;
    case TEvento::FluxoTermina:
        x.solta();
        break;
    case TEvento::CicloTermina:
        // Whatever the outcome, an error included, periodic publication goes
        // on one full interval after the end of the cycle; the start-up
        // leaves it to Timer3.
        a.emCiclo = false;
        if (fato.ciclo != TCiclo::Inicio && fato.ciclo != TCiclo::Nenhum)
            x.passo(TTimer::T2, TPasso::Arma);
        x.liberaRede();
        break;
    case TEvento::XxChange:
        // "off" shown: one forced retry 10 s later instead of the periodic
        // cycle. A manual update, the flow and the periodic cycle arm Timer2
        // again when their cycle ends, so both are armed after those.
        if (fato.off) {
            x.passo(TTimer::T4, TPasso::Arma);
            x.passo(TTimer::T2, TPasso::Desarma);
        }
        break;
    case TEvento::RelatoAbre:
        ++a.retencoes;
        a.reinicia2 = true;
        break;
    case TEvento::RelatoFecha:
        x.solta();
        break;
    case TEvento::RedeMudou:
    case TEvento::Retomou:
        // A normal cycle now, restarting the periodic interval from its end;
        // never inside the flow, a report or another cycle: then once after.
        // A resume is one: the timers stood still while the machine slept,
        // and the address often changes overnight.
        if (a.retido()) {
            a.devidaRede = true;
        } else if (!a.armado[indice(TTimer::T2)]) {
            // Periodic publication has not begun (before Timer3), or the
            // off retry owns the next cycle: nothing to bring forward.
        } else {
            x.passo(TTimer::T2, TPasso::Desarma);
            x.roda(TCiclo::Rede);
        }
        break;
    }
    return x.d;
}
