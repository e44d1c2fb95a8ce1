#pragma once

#include <QChar>
#include <QMap>
#include <QString>
#include <optional>

/// Settings of one deployment that live beside the connection settings, in
/// group [norvaleip] of the MySQL option file norvaleip.cnf in the program's
/// folder. The client library reads [client] of the same file and ignores
/// this group.
struct TOpcoesPrograma {
    /// Letters of the supervisor's code for an even and for an odd day.
    QChar letraPar = QLatin1Char('P');
    QChar letraImpar = QLatin1Char('I');
};

/// Keys and values of `grupo` in an option file: "[group]" lines, "key=value"
/// (a key alone reads as empty text), "#" and ";" comment lines, blanks
/// trimmed, "-" and "_" in keys alike (keys come back with "-"), group names
/// in any case, one pair of surrounding quotes removed from a value. As the
/// client library does, "!include FILE" reads that file and "!includedir
/// FOLDER" every *.cnf file there (by name) at that point, wherever the line
/// stands, a later value of a key replacing an earlier one; a relative name
/// is taken from the folder of `arquivo` (the program's folder, its current
/// one). A missing or unreadable file gives nothing.
QMap<QString, QString> leGrupoOpcoes(const QString& arquivo, const QString& grupo);

/// The deployment settings of the program's folder, never an error: a letter
/// that is missing or not a single capital A-Z keeps its default, and two
/// letters that end up equal (the code could not tell the day's parity)
/// give both defaults.
TOpcoesPrograma leOpcoesPrograma(const QString& pastaPrograma);

/// What an "!include FILE" or "!includedir FOLDER" line of an option file
/// names, made absolute from `pasta` (the client library opens a relative
/// name from the current folder, the program's); nothing for any other line
/// or one that names nothing.
struct TInclusao {
    QString caminho;
    bool ehPasta = false;
};
std::optional<TInclusao> inclusaoDe(const QString& linha, const QString& pasta);
