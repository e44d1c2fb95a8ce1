#pragma once

#include <QString>

/// Why a TCP connection to `host`:`porta` fails, in words a person can act
/// on ("the connection was refused: ..."), or an empty text when it
/// succeeds. One attempt, at most `limiteMs` long. The database client's own
/// message can name the wrong cause (it reports a refused non-blocking
/// connect as "(115)", "operation in progress").
QString motivoFalhaTcp(const QString& host, unsigned int porta, int limiteMs);
