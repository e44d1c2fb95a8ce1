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

/// Whether an error describes the state of one server, so that the next
/// listed server may well succeed where this one failed: it cannot be
/// reached (refused, no route, unknown name, time-out, lost or gone), is
/// busy (too many connections, of all or of this user; out of resources),
/// has blocked this host, is shutting down, dropped the session (killed,
/// idle too long) or is not ready (1047, a joining or cut-off cluster node).
/// Met at the open, during the start-up's reads or during a cycle, the
/// connection to that server is closed and the next one tried. Errors of
/// the site's own settings (wrong password, unknown database, TLS, ...)
/// would be the same on every server and stop at once.
bool passaAoSeguinte(unsigned int codigo);

/// Whether the error is a certification conflict or deadlock (1213), which
/// a short wait and a retry of the same statement resolves.
bool conflitoCertificacao(unsigned int codigo);
