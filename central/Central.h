#pragma once

#include "Erro.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>
#include <vector>

struct st_mysql;

/// The site logins of the central database: one schema of views per rental
/// account and one login that reaches nothing else. What NorvaleIPCentral
/// does, apart from its command line's main().
namespace Central {

/// The four central tables the programs touch, in the order the views are
/// made.
extern const QStringList TABELAS;

/// What the command line asks for.
struct TPedido {
    enum class Comando { Conta, Remove, Lista };
    Comando comando = Comando::Lista;
    /// --defaults-file=FILE; empty: the client library's standard files.
    QString arquivoOpcoes;
    qint64 conta = 0;
    /// --host MASK; nothing: "%" for a new login, the login's own mask for a
    /// renewal.
    std::optional<QString> mascara;
    /// --servidor HOST[:PORT]: what the site's file names instead of the
    /// server the tool reached.
    QString servidorHost;
    unsigned int servidorPorta = 0;
    bool mostra = false;
};

/// How to call the tool, for a usage error.
extern const QString USO;

/// Reads the arguments (without the program's name). Raises Erro naming the
/// argument at fault; `--defaults-file=` counts only as the first argument,
/// as with the MySQL tools.
TPedido lePedido(const QStringList& argumentos);

/// A rental account number: decimal digits only, 1 to 2147483647 (the
/// column is a signed INT). Raises Erro otherwise.
qint64 leConta(const QString& texto);

/// An identifier for statement text, in backquotes. Only letters, digits, "_"
/// and "$" are accepted (what the tool makes itself, and any ordinary
/// central schema name), at most 64 characters; anything else raises Erro,
/// so no quoting trick can reach the statement.
QString citaNome(const QString& nome);
/// A user name or host mask for statement text, in single quotes. Only
/// letters, digits and "._-%:$" are accepted (no quote, backslash or space),
/// at most `maximo` characters; anything else raises Erro.
QString citaTexto(const QString& texto, int maximo = 80);

/// The names of one account's site login.
struct TNomesSite {
    QString central;   ///< the central tables' schema
    QString esquema;   ///< the site's schema of views
    QString login;     ///< the site login's user name (the same as the schema)
    QString definidor; ///< the locked account every view runs as
    QString prefixo;   ///< what every site schema and login name starts with
};
TNomesSite nomesSite(const QString& central, qint64 conta);

/// The account number of a site schema or login name of `central`; nothing
/// when the name is not one.
std::optional<qint64> contaDoNome(const QString& central, const QString& nome);

/// A password of 24 letters and digits (about 142 bits) from the kernel's
/// random source.
QString senhaNova();

/// A login as statement text: 'user'@'mask'.
QString nomeConta(const QString& usuario, const QString& mascara);

/// The locked account the views run as, and its rights on the central
/// tables: the same for every site, made once.
QStringList comandosDefinidor(const TNomesSite& n);
/// The four views of the site's schema (CREATE OR REPLACE).
QStringList comandosVistas(const TNomesSite& n, qint64 numero);
/// The site login's rights on its views.
QStringList comandosDireitos(const TNomesSite& n, const QString& mascara);

/// Where the site's file sends it.
struct TDestino {
    QString host;
    unsigned int porta = 0;
    QString socket;
    /// The TLS options of the administrator's file, "key=value" or "key".
    QStringList tls;
};
/// A complete norvaleip.cnf for the site.
QString textoCnf(const TDestino& destino, const TNomesSite& n, const QString& senha);

/// One site login as `lista` reports it.
struct TSite {
    qint64 conta = 0;
    QString esquema;
    QStringList mascaras;
    /// What is missing (a view, a right, the login); empty when complete.
    QStringList faltas;
};

/// Runs a command on an open administrator's session. With `mostra` the
/// statements that would change something go to `saida` instead of the
/// server (what it must read to decide still runs).
/// An account's rows of mysql.tables_priv (table, privileges) and of
/// mysql.columns_priv (table, column, privileges) for one database, each
/// row's fields joined by tabs.
struct TDireitos {
    QStringList tabelas;
    QStringList colunas;
};

class TCentral {
public:
    TCentral(st_mysql* m, QString central, bool mostra);

    /// Makes or renews the site login; returns its password (empty with
    /// mostra). A failure drops what this call created and raises Erro.
    QString conta(qint64 numero, const std::optional<QString>& mascara, QString& mascaraFinal);
    /// Drops the login and the schema; the central rows stay.
    void remove(qint64 numero);
    std::vector<TSite> lista();

    /// The statements printed (mostra) or run, in order.
    const QStringList& comandos() const { return m_comandos; }

private:
    /// `comoMostra`: the text printed and kept instead (a password hidden).
    void executa(const QString& sql, const QString& comoMostra = {});
    QStringList coluna(const QString& sql, const QStringList& valores = {});
    QStringList mascarasDoLogin(const QString& login);
    /// The rights `usuario`@`host` holds on the tables of `banco`.
    TDireitos direitosDe(const QString& banco, const QString& usuario, const QString& host);
    void confereTabelas();
    void confereDireitos();

    st_mysql* m_mysql;
    QString m_central;
    bool m_mostra;
    QStringList m_comandos;
};

/// Opens the administrator's session: `arquivo` as the MySQL tools' own
/// --defaults-file (it must pass the mode rule: it holds a password), else
/// the standard option files, group [client]. Raises Erro.
st_mysql* abreAdministrador(const QString& arquivo, TDestino& destino, QString& central);

/// The whole tool: parses, connects, runs, prints. Returns the exit status;
/// errors go to `erros` as one line.
int principal(const QStringList& argumentos, QTextStream& saida, QTextStream& erros);

} // namespace Central
