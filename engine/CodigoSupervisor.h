#pragma once

#include <QChar>
#include <QString>

// The supervisor's password is derived from the date and time, so no secret
// is stored anywhere. The texts are the date as dd/MM/yyyy and the time as
// HH:mm:ss; characters are taken by position.

/// Month name in Portuguese; anything outside 1-11 is "dezembro".
QString MES(int N);

/// Day's second digit, the parity letter of the day, day's first digit,
/// month's second digit, month's initial in capitals, minutes' tens digit.
QString codigoSupervisor(const QString& data, const QString& hora, QChar letraPar,
                         QChar letraImpar);

/// The other accepted code: the day, the year's last two digits, the hour.
QString segundoCodigo(const QString& data, const QString& hora);

/// Whether `entrada`, with a-z turned to capitals and nothing trimmed, is
/// either code.
bool senhaAceita(const QString& entrada, const QString& data, const QString& hora, QChar letraPar,
                 QChar letraImpar);
