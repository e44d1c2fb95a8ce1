#include "Guarda.h"

#include "Avisos.h"
#include "Erro.h"

void relataErrosDe(IAvisos& avisos, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        avisos.relataErro(avisos.textoDoErro(e));
    } catch (...) {
        avisos.relataErro(avisos.textoDoErro(std::runtime_error("Unknown error")));
    }
}
