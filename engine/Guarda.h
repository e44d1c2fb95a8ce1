#pragma once

#include <functional>

class IAvisos;

/// Runs `handler`; an escaping error goes to `avisos.relataErro` and never
/// crosses the event loop.
void relataErrosDe(IAvisos& avisos, const std::function<void()>& handler);
