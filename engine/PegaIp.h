#pragma once

#include <QString>

class IClienteHttp;
class TLogs;

/// Why `s` is not a canonical dotted quad, or empty text when it is one: four
/// decimal octets of ASCII digits, each 0 to 255 and written without leading
/// zeros (many parsers read "010" as octal), and not 0.0.0.0. Every source
/// of the public address passes this one rule before anything is published.
QString motivoNaoEndereco(const QString& s);

/// The address in an echo service's reply: the first run of digits and dots
/// among characters 77 to 91 (1-based, counted as decoded characters; fewer
/// when the reply ends earlier). It must pass motivoNaoEndereco. Raises Erro
/// saying what was wrong otherwise.
QString extraiEndereco(const QString& corpo);

/// The site's public address, in order:
/// 1. `ip_fixo` when not empty;
/// 2. else the first line of teste_ip.cfg in `pastaPrograma` when that file
///    exists (Windows-1252, trimmed of codes <= 32 like every setting); a file
///    there that cannot be read raises Erro;
/// 3. else GET `url`, UTF-8 body, extraiEndereco.
/// Whatever the source, an address that fails motivoNaoEndereco and any
/// failure of the GET is a failed detection: logged to salva.log as
/// "Erro ip: " + what was wrong (naming the source), and "off". A failure to
/// write that log raises its Erro.
QString pega_ip(const QString& pastaPrograma, const QString& ip_fixo, const QString& url,
                IClienteHttp& http, const TLogs& logs);
