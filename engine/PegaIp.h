#pragma once

#include <QString>

class IClienteHttp;
class TLogs;

/// The address in an echo service's reply: the first run of digits and dots
/// among characters 77 to 91 (1-based, counted as decoded characters; fewer
/// when the reply ends earlier). It must be a dotted quad: four decimal
/// octets of 1 to 3 digits, each at most 255, returned as written.
/// Raises Erro saying what was wrong otherwise.
QString extraiEndereco(const QString& corpo);

/// The site's public address, in order:
/// 1. `ip_fixo` when not empty, unchanged (never checked);
/// 2. else the first line of teste_ip.cfg in `pastaPrograma` when that file
///    exists, exactly as written (Windows-1252, no trim, no check; an empty
///    file gives empty text); a file there that cannot be read raises Erro;
/// 3. else GET `url`, UTF-8 body, extraiEndereco. Any failure of the GET or
///    of the extraction is logged to salva.log as "Erro ip: " + message and
///    gives "off"; a failure to write that log raises its Erro.
QString pega_ip(const QString& pastaPrograma, const QString& ip_fixo, const QString& url,
                IClienteHttp& http, const TLogs& logs);
