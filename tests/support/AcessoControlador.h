#pragma once

#include "Controlador.h"

/// The one way tests reach the scheduler's timers themselves: to shorten an
/// interval or to make a timer come due without waiting for it.
class TAcessoControlador {
public:
    static TTemporizador& timer(TControlador& c, TTimer t) { return c.timer(t); }
};

inline TTemporizador& timer(TControlador& c, TTimer t) {
    return TAcessoControlador::timer(c, t);
}
