#include "Guarda.h"

#include "Avisos.h"
#include "Erro.h"

void relataErrosDe(IAvisos& avisos, const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        avisos.relataErro(
            comExcecaoAtual([&](const std::exception& e) { return avisos.textoDoErro(e); }));
    }
}
