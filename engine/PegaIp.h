#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

class IClienteHttp;

/// What a failed detection gives, shown like an address and never written
/// to the central tables.
inline const QString OFF = QStringLiteral("off");
class TLogs;

/// Why `s` is not a canonical dotted quad, or empty text when it is one: four
/// decimal octets of ASCII digits, each 0 to 255 and written without leading
/// zeros (many parsers read "010" as octal), and not 0.0.0.0. Every source
/// of the public address passes this one rule before anything is published.
/// `naJanela`, when given, receives the reason in Portuguese (salva.log and
/// the windows), or empty text.
QString motivoNaoEndereco(const QString& s, QString* naJanela = nullptr);

/// Why the canonical dotted quad `s` cannot be any site's address on any
/// network (this-network 0/8, loopback 127/8, link-local 169.254/16,
/// multicast 224/4, reserved 240/4 with the broadcast address), or empty
/// text. Private ranges pass: a vendor's own network may hand them out.
/// `naJanela` as for motivoNaoEndereco.
QString motivoNaoDeSite(const QString& s, QString* naJanela = nullptr);

/// The address in an echo service's reply: the first run of digits and dots
/// among characters 77 to 91 (1-based, counted as decoded characters; fewer
/// when the reply ends earlier). A run that goes on right after character 91
/// was cut by the window and is refused. It must pass motivoNaoEndereco and
/// motivoNaoDeSite: an echo service answering those was reached the wrong way
/// or is broken. Raises Erro saying what was wrong otherwise (in English,
/// and in Portuguese as its window text).
QString extraiEndereco(const QString& corpo);

/// How long one detection may spend on echo services in all. One hanging
/// service still gets the client's whole limit (20 s); the fallbacks share
/// what is left, so five hanging services block the event loop for 30 s,
/// not 100 s.
inline constexpr std::chrono::milliseconds PRAZO_DETECCAO{30000};

/// The site's public address, in order:
/// 1. `ip_fixo` when not empty;
/// 2. else the first line of teste_ip.cfg in `pastaPrograma` when that file
///    exists (Windows-1252, trimmed of codes <= 32 like every setting); a file
///    there that cannot be read raises Erro;
/// 3. else GET each of `urls` in order (UTF-8 body, extraiEndereco) until
///    one gives an address; a failure of one (no connection, time limit,
///    status other than success, no valid address) moves on to the next.
///    All of them together end within `prazo`: each request is limited to
///    what is left of it, and URLs left when it has passed are not asked.
///    An empty list asks the empty URL, which fails.
/// A fixed address or test line that fails motivoNaoEndereco, or echo
/// services that all failed, is a failed detection: one line in salva.log,
/// "Erro ip: " + what was wrong in Portuguese (naming the source; with
/// several URLs each quoted with its reason, joined by " | ", since each
/// write replaces the file), and "off". A failure to write that log raises
/// its Erro. `motivo`, when given, receives the same reason in English (the
/// journal's), `motivoNaJanela` the logged one without its prefix; both
/// empty when an address was found. A stop (TParadaPedida) ends the
/// detection unlogged.
QString pega_ip(const QString& pastaPrograma, const QString& ip_fixo, const QStringList& urls,
                IClienteHttp& http, const TLogs& logs,
                std::chrono::milliseconds prazo = PRAZO_DETECCAO, QString* motivo = nullptr,
                QString* motivoNaJanela = nullptr);
/// The same with one echo service.
QString pega_ip(const QString& pastaPrograma, const QString& ip_fixo, const QString& url,
                IClienteHttp& http, const TLogs& logs);
