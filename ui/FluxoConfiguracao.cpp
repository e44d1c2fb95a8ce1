#include "FluxoConfiguracao.h"

#include "Controlador.h"

void executaFluxoConfiguracao(TControlador& controlador, IAvisos&, const IRelogio&, QWidget*) {
    // Filled by the configuration dialogs; until then the periodic timer just goes on.
    controlador.Timer2.desarmar();
    controlador.Timer2.armar();
}
