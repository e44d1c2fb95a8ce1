#pragma once

#include <QString>

/// The service may be handed its option file as a systemd credential, kept
/// encrypted at rest (LoadCredentialEncrypted=): from then on the program's
/// folder holds no password. Called once by the service's main() before
/// anything reads the file; the desktop program never calls it and keeps
/// reading the folder's file.
void aceitaCredencialServico();

/// The norvaleip.cnf in use: $CREDENTIALS_DIRECTORY/norvaleip.cnf when the
/// service accepts credentials and the service manager passed that one, else
/// the one in `pasta`. Either is read the same way (mode rule, includes
/// relative to `pasta`).
QString arquivoConexao(const QString& pasta);
