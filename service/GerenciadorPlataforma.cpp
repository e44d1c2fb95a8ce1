/*
 * Forwards both platform calls to TGerenciadorSystemd; the caller owns each manager created.
 */
#include "GerenciadorPlataforma.h"

#include "GerenciadorSystemd.h"

void preparaProcessoServico() {
    TGerenciadorSystemd::ignoraSinaisAvulsos();
}

std::unique_ptr<IGerenciadorServico> criaGerenciadorServico() {
    return std::make_unique<TGerenciadorSystemd>();
}
