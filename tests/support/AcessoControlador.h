#pragma once

#include "AcessoMotor.h"
#include "Controlador.h"

/// The one way tests reach the scheduler's timers themselves: to shorten an
/// interval or to make a timer come due without waiting for it.
class TAcessoControlador {
public:
    static TTemporizador& timer(TControlador& c, TTimer t) { return c.timer(t); }
    static TMotor& motor(TControlador& c) { return c.m_motor; }
};

inline TTemporizador& timer(TControlador& c, TTimer t) {
    return TAcessoControlador::timer(c, t);
}

/// The controller's engine, to set a setting or the last address directly.
inline TMotor& motorDe(TControlador& c) {
    return TAcessoControlador::motor(c);
}
