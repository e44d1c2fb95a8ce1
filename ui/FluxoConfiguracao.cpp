/*
 * Runs each dialog modally as a local object and hands back only its outcome, so no dialog
 * outlives its call.
 */
#include "FluxoConfiguracao.h"

#include "Unit2.h"
#include "uLogin.h"

bool mostraLogin(const IRelogio& relogio, IAvisos& avisos, const QString& pasta, QChar letraPar,
                 QChar letraImpar, QWidget* pai) {
    TLogin login(relogio, avisos, pasta, letraPar, letraImpar, pai);
    return login.exec() == QDialog::Accepted;
}

std::optional<TConfiguracaoEscolhida> mostraConfiguracoes(IConsultasConfiguracao& consultas,
                                                          IAvisos& avisos, QWidget* pai) {
    TForm2 configuracoes(consultas, avisos, pai);
    // The result of exec() goes unused; escolha() alone carries the outcome.
    configuracoes.exec();
    return configuracoes.escolha();
}
