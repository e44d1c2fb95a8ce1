#pragma once

#include "Conexao.h"
#include "Logs.h"

#include <QString>

/// The one way the central connection is opened. Tries `db.abrir()` once;
/// when that fails, closes the connection (a failed close goes to salva1.log
/// as `prefixoFechamento` + message), writes `prefixoAbertura` + the open
/// failure's window wording (Portuguese, Erro::naJanela) to salva.log, puts
/// that text in `*erroNaJanela` (the caller shows it in a box) and the
/// English message in `*erroAbertura` (the journal and the status), and
/// returns false. Nothing is retried. A log that cannot be written raises
/// Erro. Returns true when the connection is open (and empties both).
bool abreComFechamento(TConexao& db, const TLogs& logs, const QString& prefixoFechamento,
                       const QString& prefixoAbertura, QString* erroAbertura = nullptr,
                       QString* erroNaJanela = nullptr);
