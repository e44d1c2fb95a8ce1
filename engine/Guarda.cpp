/*
 * Turns whatever a handler throws into one text, built while the exception is still current, and
 * delivers it to one receiver.
 */
#include "Guarda.h"

#include "Avisos.h"
#include "Erro.h"

void relataErrosDe(IAvisos& avisos, const std::function<void()>& handler, const TRelato& relata) {
    try {
        handler();
    } catch (...) {
        const QString texto =
            comExcecaoAtual([&](const std::exception& e) { return avisos.textoDoErro(e); });
        if (relata)
            relata(texto);
        else
            avisos.relataErro(texto);
    }
}
