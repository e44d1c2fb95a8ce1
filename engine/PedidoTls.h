#pragma once

#include "ArquivoOpcoes.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct st_mysql;

/// What the connection's option file asks of TLS, read once and the client
/// library's own way (ArquivoOpcoes), so that what the program requires and
/// what the library does with the same file cannot differ. On its own the
/// library falls back to plain text when the server offers no TLS, and it
/// checks the server's name only when told: whoever sits between the site and
/// the server could then strip TLS or present another host's certificate. So
/// any TLS option makes TLS required, and the session is checked afterwards.
struct TPedidoTls {
    /// The TLS options that ask for TLS, where each one's last value stands.
    std::vector<TOpcaoArquivo> opcoes;
    /// Options naming a file or folder, where they stand.
    std::vector<TOpcaoArquivo> caminhos;
    /// The certificate must be signed by the CA given, or one the system
    /// trusts, and name the server: a CA (`ssl-ca`, `ssl-capath`) or the
    /// verify switch given alone, unless the switch is explicitly off.
    bool verificaNome = false;
    /// The CA file and folder the session must have been checked against.
    QString ca;
    QString caPasta;
    /// Where a CA is given but the verify switch is set to 0: the chain is
    /// still checked, the name is not.
    std::optional<TOpcaoArquivo> nomeDesligado;

    bool exigeTls() const { return !opcoes.empty(); }
    /// "ssl-ca, ssl-verify-server-cert": for the messages.
    QString lista() const;
    /// "opções ssl-ca de F, grupo [client]; ssl-verify-server-cert de G,
    /// grupo [client-mariadb]": where a person finds them.
    QString origens() const;
    /// The notice, in Portuguese, that the server's name is not checked;
    /// empty when it is or no CA is given.
    QString avisoNome() const;
};

/// The TLS options of `cnf` and the files it includes (a relative name is
/// taken from `pasta`). Raises Erro, naming the file and group, for what the
/// library would read otherwise than a person means: a switch set to "on",
/// "true" or "yes" (the library reads 0), a TLS option alone on a last line
/// without a line end (the library resets it), a TLS option in capitals (no
/// option to the library), and TLS asked for while `ssl-enforce=0` and the
/// name check is off (a plain-text login could go ahead).
TPedidoTls lePedidoTls(const QString& cnf, const QString& pasta);
/// The same from the options of the library's groups, already read.
TPedidoTls lePedidoTls(const std::vector<TOpcaoArquivo>& opcoesCliente);

/// Raises Erro naming the option, its file and group when a file or folder a
/// TLS option names does not exist or cannot be read: the client library would
/// report a bare "No such file or directory", or nothing at all against a
/// server without TLS.
void confereCaminhosTls(const TPedidoTls& pedido, const QString& cnf, const QString& pasta);

/// Makes TLS required on the handle when the file asks for it, and the
/// certificate and name check when the reading asks for it: set before the
/// connect, so that nothing (not even the login) goes out in plain text to a
/// server that offers no TLS when the certificate is checked. The library
/// reads the file again during the connect; the reading above expects every
/// value it will set there.
void exigeTls(st_mysql* m, const TPedidoTls& pedido);

/// After the connect: raises Erro (naming the options and where they stand)
/// when the session does not do what the reading asked: not encrypted, or the
/// name or CA check not in force on the handle. A session that goes ahead
/// with the name unchecked leaves the notice for tomaAvisoTls.
void confereSessaoTls(st_mysql* m, const TPedidoTls& pedido, const QString& cnf);

/// The failed open's sentence on TLS, when TLS was required and the client's
/// error `codigo` is a TLS one; empty otherwise.
QString motivoFalhaTls(const TPedidoTls& pedido, unsigned int codigo, const QString& cliente,
                       const QString& cnf);

/// That a session went ahead without checking the server's name.
struct TAvisoTls {
    QString log;    ///< Portuguese, for salva.log
    QString diario; ///< English, for the journal
};

/// The notice of the first session of this process that went ahead with the
/// server's name unchecked, once: every later call, and every call before
/// such a session, gives nothing. The owner of the open logs it.
std::optional<TAvisoTls> tomaAvisoTls();
