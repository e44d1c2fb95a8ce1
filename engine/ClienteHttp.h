#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

class TParada;

/// What address detection needs from HTTP: one blocking GET.
class IClienteHttp {
public:
    virtual ~IClienteHttp() = default;
    /// Returns the reply body, or only its first bytes when the client reads
    /// no further. Raises Erro with the client's message on any failure, a
    /// reply status other than success included. The request ends by
    /// `prazo` at the latest, on top of the client's own limits, so that a
    /// caller trying several services can bound all of them together.
    virtual QByteArray get(const QString& url, QDeadlineTimer prazo) = 0;
    /// The same GET within the client's own limits only.
    QByteArray get(const QString& url) { return get(url, QDeadlineTimer(QDeadlineTimer::Forever)); }
    /// A stop that ends a request in progress (TParadaPedida) and refuses new
    /// ones; null for none. A client that cannot be interrupted ignores it.
    virtual void defineParada(const TParada* parada) { (void)parada; }
};
