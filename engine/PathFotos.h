#pragma once

#include <QString>

/// Where the host sits in a stored PATH_FOTOS URL: characters [inicio, fim).
struct THostUrl {
    qsizetype inicio = 0;
    qsizetype fim = 0;
    /// The value starts with its host ("10.0.0.1/fotos"): the rewrite puts
    /// "//" in front of the address, as the program always wrote it.
    bool semEsquema = false;
};

/// Locates the host as URLs define it: an optional scheme followed by "//"
/// (or a leading "//"), optional user information ending in its last "@",
/// the host or a bracketed IPv6 literal, an optional ":" and a decimal port,
/// then the path, query or fragment. A value with neither a scheme nor a
/// leading "//" must start with its host (no user information; a ":" is
/// followed by port digits). Raises Erro saying why when there is no such
/// host.
THostUrl localizaHost(const QString& P);

/// New PATH_FOTOS for address A: exactly the host span of P replaced by A
/// (after "//" for a scheme-less value); every other character stays as
/// stored, at any length. Raises Erro like localizaHost.
QString novo_path_fotos(const QString& P, const QString& A);

/// The same on the stored bytes, in whatever encoding they are: the host is
/// found by its ASCII delimiters, which no byte of a multi-byte character
/// equals, and every byte outside its span is kept as it was.
QByteArray novo_path_fotos(const QByteArray& P, const QString& A);
