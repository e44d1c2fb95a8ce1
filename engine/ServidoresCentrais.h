#pragma once

#include <QString>
#include <vector>

/// One central server of the list in norvaleip.cnf, group [norvaleip], key
/// `servidores`. Port 0 takes the [client] port (or the library's default).
struct TServidor {
    QString host;
    unsigned int porta = 0;
    /// "host" or "host:porta", as the list names it.
    QString nome() const;
    bool operator==(const TServidor& o) const { return host == o.host && porta == o.porta; }
};

/// The list of `servidores`: comma-separated "host" or "host:port" (an IPv6
/// address in brackets, "[::1]:3307"), blanks around entries ignored. An
/// empty value gives an empty list (the [client] host applies). An entry
/// without a host, a port that is not 1-65535, or a name with characters no
/// host name has raises Erro naming the key and the entry.
std::vector<TServidor> leServidores(const QString& valor);

/// The list of the program's folder: empty when norvaleip.cnf has no
/// `servidores`. Raises Erro (naming the file) for a malformed list.
std::vector<TServidor> servidoresDaPasta(const QString& pastaPrograma);

/// Order of the attempts over `quantos` servers: from `ultimoBom` (the one
/// that last worked, -1 or out of range for none: the first) to the end of
/// the list, then from the start.
std::vector<int> ordemTentativas(int quantos, int ultimoBom);

/// Whether a failed open or first statement with the client or server error
/// `codigo` may succeed on the next server: it cannot be reached (refused,
/// no route, unknown name, time-out, lost during the handshake) or is not
/// ready (1047, a joining or cut-off cluster node). Every other error (wrong
/// password, TLS, unknown database, ...) would be the same there.
bool passaAoSeguinte(unsigned int codigo);

/// Whether an error met during a cycle's statements means that the server
/// went away or stopped being ready, so that the cycle may be redone on
/// another server (2006, 2013, 1047).
bool servidorPerdido(unsigned int codigo);

/// Whether the error is a certification conflict or deadlock (1213), which
/// a short wait and a retry of the same statement resolves.
bool conflitoCertificacao(unsigned int codigo);
