#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct st_mysql;

/// What the connection's option file asks of TLS. The client library reads
/// the TLS options but, on its own, falls back to plain text when the server
/// offers no TLS (and ignores some of them, `ssl` and `ssl-verify-server-cert`
/// alone among them): whoever sits between the site and the server could
/// then strip TLS. So the options are read here too, and any of them makes
/// TLS required.
struct TPedidoTls {
    /// The TLS options given (ssl..., tls...), in the order read, each once.
    QStringList opcoes;
    /// A CA, a CA folder or the verify option: the server's certificate must
    /// be verified, its name included.
    bool verifica = false;
    /// Options naming a file or folder, with what they name.
    QList<QPair<QString, QString>> caminhos;

    bool exigeTls() const { return !opcoes.isEmpty(); }
    /// "ssl-ca, ssl-verify-server-cert": for the messages.
    QString lista() const { return opcoes.join(QStringLiteral(", ")); }
};

/// The TLS options of the groups the client library reads ([client],
/// [client-server], [client-mariadb]) in `cnf` and in the files it includes
/// (a relative name is taken from `pasta`). A switch set to 0, off, false or
/// no (`ssl=0`) asks nothing. An unreadable file gives nothing: the library
/// reports it when it opens.
TPedidoTls lePedidoTls(const QString& cnf, const QString& pasta);

/// Raises Erro naming the option and the file when a file or folder a TLS
/// option names does not exist or cannot be read: the client library would
/// report a bare "No such file or directory", or nothing at all against a
/// server without TLS.
void confereCaminhosTls(const TPedidoTls& pedido, const QString& cnf, const QString& pasta);

/// Makes TLS required on the handle when the file asks for it, and the
/// certificate check when it names a CA or the check: set before the
/// connect, so that nothing (not even the login) goes out in plain text to a
/// server that offers no TLS when the certificate is checked.
void exigeTls(st_mysql* m, const TPedidoTls& pedido);

/// After the connect: raises Erro (naming the options) when the session is
/// not encrypted although the file, or what the library took from it, asks
/// for TLS.
void confereSessaoTls(st_mysql* m, const TPedidoTls& pedido, const QString& cnf);

/// The failed open's sentence on TLS, when TLS was required and the client's
/// error `codigo` is a TLS one; empty otherwise.
QString motivoFalhaTls(const TPedidoTls& pedido, unsigned int codigo, const QString& cliente,
                       const QString& cnf);

/// The refusal of a session that came up without TLS although it is
/// required (`opcoes`: the options that ask for it, or what the library
/// itself took from the file).
QString semTls(const QString& opcoes, const QString& servidor, const QString& cnf);
