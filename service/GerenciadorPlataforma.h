#pragma once

#include "GerenciadorServico.h"

#include <memory>

// The one place that names this platform's service manager. A second backend
// is its own file beside GerenciadorSystemd and the choice made here; main()
// and the service host (UnitServico) talk only to IGerenciadorServico.

/// What the process needs from its first moment, before QCoreApplication and
/// the start-up cycle: on systemd, SIGHUP and SIGUSR1 leave the service running.
void preparaProcessoServico();

/// The manager the service host talks to.
std::unique_ptr<IGerenciadorServico> criaGerenciadorServico();
