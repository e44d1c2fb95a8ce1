#include "Guarda.h"

#include "Avisos.h"
#include "Erro.h"

void relataErrosDe(IAvisos& avisos, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        avisos.relataErro(mensagemDe(e));
    } catch (...) {
        avisos.relataErro(QStringLiteral("Unknown error"));
    }
}
