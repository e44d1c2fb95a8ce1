#pragma once

#include <QByteArray>
#include <QString>

/// What address detection needs from HTTP: one blocking GET.
class IClienteHttp {
public:
    virtual ~IClienteHttp() = default;
    /// Returns the reply body. Raises Erro with the client's message on any
    /// failure, a reply status other than success included.
    virtual QByteArray get(const QString& url) = 0;
};

/// libcurl, blocking, with time limits (default: connect 10 s, whole
/// request 20 s). Blocking on purpose: a cycle must not let timers fire.
class TClienteCurl : public IClienteHttp {
public:
    explicit TClienteCurl(long limiteConexaoMs = 10000, long limiteTotalMs = 20000);
    QByteArray get(const QString& url) override;

private:
    long m_limiteConexaoMs;
    long m_limiteTotalMs;
};
