#pragma once

#include <QChar>
#include <QString>
#include <optional>

struct TConfiguracaoEscolhida;

class IAvisos;
class IRelogio;
class QWidget;
class IConsultasConfiguracao;

// The dialogs of the configuration flow as the desktop shows them. When they
// come up, and what happens around them, the scheduler decides.

/// The supervisor's login, modal; true when the supervisor was admitted.
bool mostraLogin(const IRelogio& relogio, IAvisos& avisos, const QString& pasta, QChar letraPar,
                 QChar letraImpar, QWidget* pai);

/// The configuration dialog, modal, answered by `consultas`; what it saved,
/// or none when it closed without saving.
std::optional<TConfiguracaoEscolhida> mostraConfiguracoes(IConsultasConfiguracao& consultas,
                                                          IAvisos& avisos, QWidget* pai);
