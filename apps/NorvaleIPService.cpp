#include "AplicacaoServico.h"
#include "ArquivoConexao.h"
#include "AvisosSyslog.h"
#include "ClienteCurl.h"
#include "Controlador.h"
#include "GerenciadorPlataforma.h"
#include "UnitServico.h"

#include <QCoreApplication>
#include <QFileInfo>

int main(int argc, char** argv) {
    // Before the start-up cycle, which may wait on the network for minutes.
    preparaProcessoServico();
    aceitaCredencialServico();
    QCoreApplication app(argc, argv);
    TClienteCurl http;
    TAvisosSyslog avisos(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    TParada parada;
    TControlador controlador(QCoreApplication::applicationDirPath(), http, avisos, nullptr,
                             TNorvaleIPServico::opcoesDoControlador(parada));
    // The start-up sequence runs first, whatever the command line asks for.
    controlador.guarda([&] { controlador.inicia(); });
    const auto gerenciador = criaGerenciadorServico();
    TNorvaleIPServico servico(controlador, parada, *gerenciador, avisos);
    return executaAplicacao(servico, app.arguments().mid(1));
}
