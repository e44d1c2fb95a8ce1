#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

/// A loopback HTTP server for one test: listens on 127.0.0.1 on a free port
/// and serves every request, one at a time in its own thread, with the reply
/// configured last. Stops and closes every socket when destroyed.
class ServidorHttp {
public:
    /// Ipv4: 127.0.0.1 only. Ambas: every address of both families, so a
    /// name that resolves to ::1 and 127.0.0.1 reaches it either way.
    enum class Familias { Ipv4, Ambas };
    /// Starts serving 200 with an empty body.
    explicit ServidorHttp(Familias familias = Familias::Ipv4);
    ~ServidorHttp();
    ServidorHttp(const ServidorHttp&) = delete;
    ServidorHttp& operator=(const ServidorHttp&) = delete;

    quint16 porta() const;
    /// "http://127.0.0.1:<port>" followed by `caminho`.
    QString url(const QString& caminho = QStringLiteral("/ip")) const;

    /// Answers with this status and body; extra header lines without CR LF.
    void responde(int status, const QByteArray& corpo, const QList<QByteArray>& cabecalhos = {});
    /// Answers with exactly these bytes (status line, head and body), then
    /// closes the connection: for replies no well-behaved server sends.
    void respondeCru(const QByteArray& resposta);
    /// Reads the request and then holds the connection open, unanswered,
    /// until the server is destroyed.
    void naoResponde();
    /// Reads the request and closes the connection without a reply.
    void fechaSemResposta();
    /// Answers 200 with a chunked body that starts with `inicio` and never
    /// ends: chunks of `bloco` filler bytes, one every `intervaloMs`, until
    /// the client goes away or the server is destroyed.
    void respondeSemFim(const QByteArray& inicio, int bloco = 65536, int intervaloMs = 0);
    /// Answers 200 with an echo reply (corpoEco) holding the client's own
    /// address, as an address-echo service does; IPv4 clients get
    /// `paraIpv4` instead when it is set.
    void respondeEnderecoDoPar(const QByteArray& paraIpv4 = {});
    /// The address of the latest client (IPv4 as plain dotted quad).
    QByteArray ultimoPar() const;
    /// Body bytes written to clients by endless replies so far.
    qint64 enviados() const;

    /// Requests read so far.
    int pedidos() const;
    /// The head (request line and headers) of the last request read.
    QByteArray ultimoPedido() const;

private:
    struct Estado;
    std::unique_ptr<Estado> m;
};

/// A loopback port that refuses connections: bound, never listening, for as
/// long as the object lives.
class PortaFechada {
public:
    PortaFechada();
    ~PortaFechada();
    PortaFechada(const PortaFechada&) = delete;
    PortaFechada& operator=(const PortaFechada&) = delete;
    quint16 porta() const { return m_porta; }
    QString url() const;

private:
    int m_fd = -1;
    quint16 m_porta = 0;
};

/// The 76 characters an echo reply puts before the address (the shape of a
/// typical HTML echo reply).
QByteArray preambuloEco();
/// An echo reply: preambuloEco(), then `endereco` from character 77, then `depois`.
QByteArray corpoEco(const QByteArray& endereco, const QByteArray& depois = "</body></html>");
