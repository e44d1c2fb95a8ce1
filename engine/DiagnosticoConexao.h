#pragma once

#include <QString>
#include <QtGlobal>

/// Why a TCP connection to the address `host`:`porta` fails, in words a
/// person can act on ("a conexão foi recusada ..."), or an empty text when
/// it succeeds. One attempt, at most `limiteMs` long. `host` must be an IPv4
/// or IPv6 address: no name is looked up (the client library already did, and
/// a second lookup could wait without limit); for a name, nothing can be
/// told and the text is empty. The database client's own message can name
/// the wrong cause (it reports a refused non-blocking connect as "(115)",
/// "operation in progress").
/// `ingles`, when given, receives the same reason in English (the journal's).
QString motivoFalhaTcp(const QString& host, unsigned int porta, int limiteMs,
                       QString* ingles = nullptr);

/// The failed connect's message for the site's IT person, in Portuguese: it
/// goes to salva.log and to the message box alike. Where it tried (host and port
/// or the local socket, as the groups of `cnf` the client library reads say,
/// read the library's way: ArquivoOpcoes), why it failed
/// as far as that can be told, where the settings are, then the client
/// library's own text `cliente`. `codigo` is the client's error number,
/// `decorridoMs` how long the attempt took against its `limiteConexaoS`.
/// `ingles`, when given, receives where it tried and why in English, for
/// the journal ("at 127.0.0.1 port 1: the connection was refused ...").
QString explicaFalhaDeConexao(unsigned int codigo, const QString& cliente, const QString& cnf,
                              bool temArquivo, qint64 decorridoMs, unsigned int limiteConexaoS,
                              QString* ingles = nullptr);
