#pragma once

#include <QChar>
#include <QString>

class IAvisos;
class IRelogio;
class QWidget;
class TConexao;

// The dialogs of the configuration flow as the desktop shows them. When they
// come up, and what happens around them, the scheduler decides.

/// The supervisor's login, modal; true when the supervisor was admitted.
bool mostraLogin(const IRelogio& relogio, IAvisos& avisos, const QString& pasta, QChar letraPar,
                 QChar letraImpar, QWidget* pai);

/// The configuration dialog over the open connection, modal; it writes the
/// settings files of `pasta` itself.
void mostraConfiguracoes(TConexao& conexao, const QString& pasta, IAvisos& avisos, QWidget* pai);
