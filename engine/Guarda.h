#pragma once

#include <QString>
#include <functional>

class IAvisos;

/// Where an escaping error's text goes; empty: straight to `relataErro`.
using TRelato = std::function<void(const QString& texto)>;

/// The program's one guard around an event handler: runs `handler`, and an
/// escaping error, worded as `avisos` shows errors (`textoDoErro`), goes to
/// `relata` (by default `avisos.relataErro`) and never crosses the event
/// loop. A caller that serialises its reports passes its own `relata`.
void relataErrosDe(IAvisos& avisos, const std::function<void()>& handler,
                   const TRelato& relata = {});
