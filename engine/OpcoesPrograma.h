#pragma once

#include <QChar>
#include <QMap>
#include <QString>

/// Settings of one deployment that live beside the connection settings, in
/// group [norvaleip] of the MySQL option file norvaleip.cnf in the program's
/// folder. The client library reads [client] of the same file and ignores
/// this group.
struct TOpcoesPrograma {
    /// Letters of the supervisor's code for an even and for an odd day.
    QChar letraPar = QLatin1Char('P');
    QChar letraImpar = QLatin1Char('I');
};

/// The last value of each key of group [norvaleip] in the program folder's
/// norvaleip.cnf, read as the client library reads the file (includes and
/// all, ArquivoOpcoes) but with the group's name in any case and an unquoted
/// value ending at "#"; a key alone reads as empty text. A missing or
/// unreadable file, or one the library would drop, gives nothing.
QMap<QString, QString> opcoesDoPrograma(const QString& pastaPrograma);

/// The deployment settings of the program's folder, never an error: a letter
/// that is missing or not a single capital A-Z keeps its default, and two
/// letters that end up equal (the code could not tell the day's parity)
/// give both defaults.
TOpcoesPrograma leOpcoesPrograma(const QString& pastaPrograma);
