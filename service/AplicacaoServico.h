#pragma once

#include <QStringList>

class TNorvaleIPServico;

enum class TAcaoServico { Executa, Instala, Desinstala };

/// What the command line asks of the service program.
struct TLinhaComando {
    TAcaoServico acao = TAcaoServico::Executa;
    bool silencioso = false;
};

/// INSTALL, UNINSTALL and SILENT count anywhere on the line, alone or after "/" or "-",
/// in any case; INSTALL wins over UNINSTALL. Anything else runs the service.
/// `argumentos` leaves out the program's name.
TLinhaComando leLinhaComando(const QStringList& argumentos);

/// Installs, uninstalls or runs the service as the command line says and
/// returns the process's exit status. Installation results go to the terminal
/// (success on stdout, failure on stderr) unless SILENT.
int executaAplicacao(TNorvaleIPServico& servico, const QStringList& argumentos);
