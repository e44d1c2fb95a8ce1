#pragma once

#include "ClienteHttp.h"

#include <QStringList>

/// libcurl, blocking, with time limits (default: connect 10 s, whole
/// request 20 s). Blocking on purpose: a cycle must not let timers fire.
/// The body is read up to `limiteCorpoBytes` (default 4 KiB; the address
/// sits within its first 91 characters): a longer reply ends the transfer
/// there and counts by those first bytes, so what a server sends never
/// costs more memory or time than that.
///
/// The request resolves and connects over IPv4 only: the program publishes
/// the site's IPv4 address, and an echo host with both address families
/// would otherwise be reached over IPv6 and answer the site's IPv6 address.
/// `resolucoes` pins names to addresses ("host:port:addr[,addr…]", as
/// libcurl's CURLOPT_RESOLVE takes them), instead of asking the resolver.
class TClienteCurl : public IClienteHttp {
public:
    explicit TClienteCurl(long limiteConexaoMs = 10000, long limiteTotalMs = 20000,
                          qsizetype limiteCorpoBytes = 4096, QStringList resolucoes = {});
    using IClienteHttp::get;
    QByteArray get(const QString& url, QDeadlineTimer prazo) override;
    /// libcurl's progress callback, called at least once a second while a
    /// request waits, ends it when the stop was asked.
    void defineParada(const TParada* parada) override { m_parada = parada; }

private:
    long m_limiteConexaoMs;
    long m_limiteTotalMs;
    qsizetype m_limiteCorpoBytes;
    QStringList m_resolucoes;
    const TParada* m_parada = nullptr;
};
