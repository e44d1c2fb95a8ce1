#pragma once

struct st_mysql;
class TParada;

/// The stop watched by the client library's socket waits on this thread,
/// for as long as this object lives. The library's wait hook takes no
/// context of its own, and every call into the library for one connection
/// runs on the thread that owns it, so the connection names its stop for the
/// span of each call. Scopes nest: the previous stop comes back at the end.
class TEscutaParada {
public:
    explicit TEscutaParada(const TParada* parada);
    ~TEscutaParada();
    TEscutaParada(const TEscutaParada&) = delete;
    TEscutaParada& operator=(const TEscutaParada&) = delete;

private:
    const TParada* m_anterior;
};

/// Makes every wait of the client library on the handle's socket (connect,
/// TLS, reads and writes) the program's own: the same wait within the same
/// limit, that also wakes when the stop named by TEscutaParada is asked
/// (the library then gives up at once on an I/O error, and the connection
/// raises TParadaPedida for it), and that reports a failed connect by the
/// socket's own error (refused, unreachable) instead of the connect's
/// EINPROGRESS. Set on every connection, with or without a stop. Raises
/// Erro with the client's message.
void instalaEsperaSocket(st_mysql* m);
