#pragma once

#include <QString>
#include <QStringList>

/// The program's folder as the service registration sees it. Registration
/// gives the folder to the service's group with group write, so that the
/// service account and the desktop users share it: a folder that other
/// programs or people use as well (a system folder, a home, a folder holding
/// anything else) must never be handed over that way.

/// True when `nome` is one of the program's own entries in its folder: either
/// program (`executavel` names this one), the files they read and write there,
/// the pictures they show, the sample option file, and a replacement a write
/// left behind (`system.cfg.novo-…`).
bool ehDoPrograma(const QString& nome, const QString& executavel);

/// Raises Erro, naming the folder and what to do, when the folder of
/// `executavel` is a standard system folder or a home folder, or holds an
/// entry that is not the program's own.
void recusaPastaAlheia(const QString& executavel);

/// Gives the program's own files in the folder of `executavel` the folder's
/// group: the files the programs write and the option file, so that the
/// service account can rewrite what a run as root created there (the start-up
/// cycle that runs before registration). The written files also get group
/// read and write; programs, pictures and the option file keep their modes.
/// Links and anything but regular files are left alone, never followed.
/// Raises Erro naming the file that could not be changed.
void daArquivosAoGrupoDaPasta(const QString& executavel);

/// The standard folders that registration refuses, as given (not resolved).
QStringList pastasDoSistema();
