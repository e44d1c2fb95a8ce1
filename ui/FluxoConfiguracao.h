#pragma once

class QWidget;
class TControlador;
class IAvisos;
class IRelogio;

/// What "&Configurações" does: supervisor login, the configuration dialog
/// over an open connection, then reload the settings and force a cycle.
void executaFluxoConfiguracao(TControlador& controlador, IAvisos& avisos, const IRelogio& relogio,
                              QWidget* pai);
