/*
 * Gives an account of the central database its own login and its own schema of views on the
 * central tables, takes both away again, or lists the sites with what they lack. principal() has
 * lePedido read the arguments and abreAdministrador connect, then hands the connection to a
 * TCentral. The grants, the views and the checks of lista() are all derived from the one table in
 * vistas(), and the names from nomesSite(). Reads go through coluna() and changes through
 * executa(), which with --mostra just records them; the undo in conta() bypasses it. The site's
 * option file goes to the output stream, messages to the error stream.
 */
#include "Central.h"

#include "ArquivoOpcoes.h"
#include "PedidoTls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mysql.h>
#include <sys/random.h>

namespace Central {

// The tables confereTabelas() demands. vistas() names the same four, so a table added to one
// belongs in the other as well.
const QStringList TABELAS = {QStringLiteral("ips_filiais"),
                             QStringLiteral("export_produtos_notas_filiais"),
                             QStringLiteral("aluguel"), QStringLiteral("endereco_ip")};

const QString USO =
    QStringLiteral("usage: NorvaleIPCentral [--defaults-file=FILE] conta NUMBER [--host MASK] "
                   "[--servidor HOST[:PORT]] [--mostra]\n"
                   "       NorvaleIPCentral [--defaults-file=FILE] remove NUMBER [--mostra]\n"
                   "       NorvaleIPCentral [--defaults-file=FILE] lista");

namespace {

// The views reach the central rows as this account, locked so that nobody
// logs in with it, and kept apart from every person's login: the views
// outlive the administrator who made them.
const QString HOST_DEFINIDOR = QStringLiteral("localhost");
// Recorded and reported in place of the password in the statements that set one.
const QString SENHA_OCULTA = QStringLiteral("'<password>'");

// Per table: the rows a site sees, and the one column it may write.
struct TVista {
    QString tabela;
    // Pasted into the SQL as it stands. It holds a fixed column name and a number, so it needs no
    // quoting.
    QString filtro; // "" for the whole table
    QString coluna; // "" when the site only reads
};

// The one description of what a site may see and write. For account 9100 the first filter is
// "empresa = 9100"; aluguel is keyed by codigo instead. Callers that need just the tables and
// columns pass 1, since the number changes nothing but the filters.
std::vector<TVista> vistas(qint64 numero) {
    const QString n = QString::number(numero);
    return {
        {QStringLiteral("ips_filiais"), QStringLiteral("empresa = ") + n, QStringLiteral("ip")},
        {QStringLiteral("export_produtos_notas_filiais"), QStringLiteral("empresa = ") + n, {}},
        {QStringLiteral("aluguel"), QStringLiteral("codigo = ") + n, QStringLiteral("PATH_FOTOS")},
        {QStringLiteral("endereco_ip"), {}, {}}};
}

// What an account may do through one view, from its rows of
// mysql.tables_priv (table, privileges) and mysql.columns_priv (table,
// column, privileges).
struct TPode {
    bool le = false;
    bool escreve = false;
};

// Goes through the tab-separated rows that coluna() returns. A table row such as "ips_filiais,
// Select" gives le; a column row such as "ips_filiais, ip, Update" gives escreve. The privilege
// lists are split at the commas, so whole names are compared.
TPode podeNaVista(const TVista& v, const TDireitos& direitos) {
    // A view without a writable column starts with escreve true, so nothing is reported missing
    // for it.
    TPode pode{false, v.coluna.isEmpty()};
    for (const QString& t : direitos.tabelas) {
        const QStringList p = t.split(QLatin1Char('\t'));
        pode.le = pode.le || (p.value(0) == v.tabela && p.value(1).split(',').contains("Select"));
    }
    for (const QString& t : direitos.colunas) {
        const QStringList p = t.split(QLatin1Char('\t'));
        // Column names are not case-sensitive on the server, so the comparison ignores case too.
        pode.escreve = pode.escreve || (p.value(0) == v.tabela &&
                                        p.value(1).compare(v.coluna, Qt::CaseInsensitive) == 0 &&
                                        p.value(2).split(',').contains("Update"));
    }
    return pode;
}

Erro erroUso(const QString& porque) {
    return Erro(porque + QLatin1Char('\n') + USO);
}

// Accepts ASCII letters and digits plus the characters in outros. QChar's own letter test would
// also let accented and non-Latin letters through. Empty text passes, so callers check for that
// themselves.
bool soCaracteres(const QString& texto, const QString& outros) {
    for (const QChar c : texto) {
        const bool letraOuDigito = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                   (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                   (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!letraOuDigito && !outros.contains(c))
            return false;
    }
    return true;
}

// Must be read before the next call on the same connection, which replaces the message.
QString textoServidor(MYSQL* m) {
    return QString::fromUtf8(mysql_error(m));
}

void fechaMysql(MYSQL* m) {
    mysql_close(m);
}

} // namespace

// soCaracteres limits the text to ASCII, so isDigit cannot accept the digits of other scripts, and
// signs and blanks are refused. Twelve digits cannot overflow a qint64, so the range test sees the
// true value: "0012" gives 12, while "0" and "2147483648" are refused.
qint64 leConta(const QString& texto) {
    bool ok = !texto.isEmpty() && texto.size() <= 12 && soCaracteres(texto, {});
    for (const QChar c : texto)
        ok = ok && c.isDigit();
    const qint64 n = ok ? texto.toLongLong(&ok) : 0;
    if (!ok || n < 1 || n > 2147483647)
        throw Erro(QStringLiteral("The account number \"%1\" is not a whole number from 1 to "
                                  "2147483647")
                       .arg(texto));
    return n;
}

// Consumes the list from the front: the option file, the command, the account number, then the
// options in any order. An option given twice keeps its last value. Every refusal is an Erro that
// ends with the usage text, which principal() turns into exit code 2.
TPedido lePedido(const QStringList& argumentos) {
    TPedido p;
    QStringList resto = argumentos;
    const QString prefixo = QStringLiteral("--defaults-file=");
    if (!resto.isEmpty() && resto.first().startsWith(prefixo)) {
        p.arquivoOpcoes = resto.takeFirst().mid(prefixo.size());
        if (p.arquivoOpcoes.isEmpty())
            throw erroUso(QStringLiteral("--defaults-file= names no file"));
    }
    // Looked for before the command is read, so a misplaced option file gets its own message
    // rather than "Unexpected argument".
    for (const QString& a : resto)
        if (a.startsWith(prefixo))
            throw erroUso(QStringLiteral("--defaults-file= must be the first argument"));
    if (resto.isEmpty())
        throw erroUso(QStringLiteral("No command given"));
    const QString comando = resto.takeFirst();
    if (comando == QLatin1String("conta"))
        p.comando = TPedido::Comando::Conta;
    else if (comando == QLatin1String("remove"))
        p.comando = TPedido::Comando::Remove;
    else if (comando == QLatin1String("lista"))
        p.comando = TPedido::Comando::Lista;
    else
        throw erroUso(QStringLiteral("Unknown command \"%1\"").arg(comando));
    // lista takes no number; whatever follows it ends as an unexpected argument in the loop below.
    if (p.comando != TPedido::Comando::Lista) {
        if (resto.isEmpty())
            throw erroUso(QStringLiteral("The command %1 needs the account NUMBER").arg(comando));
        // The message of leConta is kept and the usage text added to it.
        try {
            p.conta = leConta(resto.takeFirst());
        } catch (const Erro& e) {
            throw erroUso(e.mensagem());
        }
    }
    while (!resto.isEmpty()) {
        const QString a = resto.takeFirst();
        const bool deConta = p.comando == TPedido::Comando::Conta;
        if (a == QLatin1String("--mostra") && p.comando != TPedido::Comando::Lista) {
            p.mostra = true;
        } else if (a == QLatin1String("--host") && deConta) {
            if (resto.isEmpty())
                throw erroUso(QStringLiteral("--host needs a host MASK"));
            p.mascara = resto.takeFirst();
            // Called for its check alone, the quoted result is dropped: a bad mask is refused
            // here, before any connection is made.
            try {
                citaTexto(*p.mascara, 255);
            } catch (const Erro& e) {
                throw erroUso(e.mensagem());
            }
        } else if (a == QLatin1String("--servidor") && deConta) {
            if (resto.isEmpty())
                throw erroUso(QStringLiteral("--servidor needs HOST[:PORT]"));
            QString s = resto.takeFirst();
            const qsizetype doisPontos = s.lastIndexOf(QLatin1Char(':'));
            // A port is split off when there is exactly one colon. "db:3307" gives host "db" and
            // port 3307, while an IPv6 address such as "::1" has more colons and is kept whole.
            if (doisPontos > 0 && s.count(QLatin1Char(':')) == 1) {
                bool ok = false;
                const uint porta = s.mid(doisPontos + 1).toUInt(&ok);
                if (!ok || porta < 1 || porta > 65535)
                    throw erroUso(QStringLiteral("--servidor %1: the port is not 1-65535").arg(s));
                p.servidorPorta = porta;
                s.truncate(doisPontos);
            }
            if (s.isEmpty() || s.size() > 255 || !soCaracteres(s, QStringLiteral(".-:")))
                throw erroUso(
                    QStringLiteral("--servidor: \"%1\" is no host name or address").arg(s));
            p.servidorHost = s;
        } else {
            throw erroUso(QStringLiteral("Unexpected argument \"%1\"").arg(a));
        }
    }
    return p;
}

// Returns a schema, table or column name in backticks. A backtick is not among the accepted
// characters, so nothing needs escaping; 64 is the server's limit for such names.
QString citaNome(const QString& nome) {
    if (nome.isEmpty() || nome.size() > 64 || !soCaracteres(nome, QStringLiteral("_$")))
        throw Erro(QStringLiteral("\"%1\" is not a schema or table name this tool accepts "
                                  "(letters, digits, _ and $; at most 64)")
                       .arg(nome));
    return QLatin1Char('`') + nome + QLatin1Char('`');
}

// Returns the text as an SQL string literal. Quotes and backslashes are refused rather than
// escaped, so the text cannot end the literal early. "%" is accepted because host masks use it.
QString citaTexto(const QString& texto, int maximo) {
    if (texto.isEmpty() || texto.size() > maximo || !soCaracteres(texto, QStringLiteral("._-%:$")))
        throw Erro(QStringLiteral("\"%1\" is not a user name or host mask this tool accepts "
                                  "(letters, digits and ._-%:$; at most %2)")
                       .arg(texto, QString::number(maximo)));
    return QLatin1Char('\'') + texto + QLatin1Char('\'');
}

// The 'user'@'host' form that CREATE USER, ALTER USER, DROP USER and GRANT expect.
QString nomeConta(const QString& usuario, const QString& mascara) {
    return citaTexto(usuario) + QLatin1Char('@') + citaTexto(mascara, 255);
}

// For the schema "norvale" and account 9100 this gives the prefix "norvale_site_", the schema and
// login "norvale_site_9100" and the views' account "norvale_vistas". contaDoNome() reads the
// number back out of these names, so a change here needs the same change there.
TNomesSite nomesSite(const QString& central, qint64 numero) {
    // Called for the check: it throws on a central name that could not be quoted later.
    citaNome(central);
    TNomesSite n;
    n.central = central;
    n.prefixo = central + QStringLiteral("_site_");
    n.esquema = n.login = n.prefixo + QString::number(numero);
    n.definidor = central + QStringLiteral("_vistas");
    // The views' account needs no test of its own: "_vistas" is as long as "_site_" with one
    // digit, so its name is never longer than the schema's.
    if (n.esquema.size() > 64)
        throw Erro(QStringLiteral("The central schema's name \"%1\" is too long to name its "
                                  "sites' schemas (at most 64 characters for \"%2\")")
                       .arg(central, n.esquema));
    return n;
}

// The reverse of nomesSite(): with "norvale" as the central schema, "norvale_site_9100" gives 9100
// and other names give nothing. lista() uses it to pick the sites out of all logins and schemas of
// the server.
std::optional<qint64> contaDoNome(const QString& central, const QString& nome) {
    const QString prefixo = central + QStringLiteral("_site_");
    if (!nome.startsWith(prefixo))
        return std::nullopt;
    const QString resto = nome.mid(prefixo.size());
    // Only the form the tool writes: no leading zero.
    if (resto.startsWith(QLatin1Char('0')))
        return std::nullopt;
    // A name with another ending is just not a site, so the exception of leConta becomes an empty
    // result.
    try {
        return leConta(resto);
    } catch (const Erro&) {
        return std::nullopt;
    }
}

// Draws 24 characters from 62, about 142 bits. Letters and digits alone can stand between SQL
// quotes and in an option file without escaping.
QString senhaNova() {
    static const char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The size of the array counts the terminating zero, which must not be drawn.
    constexpr unsigned tamanho = sizeof(alfabeto) - 1; // 62
    QString senha;
    // Goes back for more bytes when a draw was short or too many of its bytes were skipped.
    while (senha.size() < 24) {
        unsigned char bytes[64];
        ssize_t lidos = getrandom(bytes, sizeof bytes, 0);
        if (lidos < 0) {
            // An interrupted call is simply repeated; another error stops the tool, since there is
            // no weaker source to fall back on.
            if (errno == EINTR)
                continue;
            throw Erro(QStringLiteral("The kernel's random source failed: %1")
                           .arg(QString::fromLocal8Bit(strerror(errno))));
        }
        // 248 = 4 × 62: the bytes above it would favour the first letters.
        for (ssize_t i = 0; i < lidos && senha.size() < 24; ++i)
            if (bytes[i] < 248)
                senha += QLatin1Char(alfabeto[bytes[i] % tamanho]);
    }
    return senha;
}

// What the views' account needs on the central tables, for instance SELECT, UPDATE (`ip`) on
// `norvale`.`ips_filiais`. conta() sends these each time it runs; granting a right that is already
// held changes nothing.
QStringList comandosDefinidor(const TNomesSite& n) {
    const QString quem = nomeConta(n.definidor, HOST_DEFINIDOR);
    QStringList c;
    for (const TVista& v : vistas(1)) {
        const QString alvo = citaNome(n.central) + QLatin1Char('.') + citaNome(v.tabela);
        QString direitos = QStringLiteral("SELECT");
        if (!v.coluna.isEmpty())
            direitos += QStringLiteral(", UPDATE (") + citaNome(v.coluna) + QLatin1Char(')');
        c << QStringLiteral("GRANT %1 ON %2 TO %3").arg(direitos, alvo, quem);
    }
    return c;
}

// SQL SECURITY DEFINER makes the views read the central tables with the rights of the views'
// account, so a site login needs none there. OR REPLACE lets a renewal run over views that exist.
// The columns behind * are fixed when the view is made: one added to a central table later shows
// up after the view is made again.
QStringList comandosVistas(const TNomesSite& n, qint64 numero) {
    const QString definidor = nomeConta(n.definidor, HOST_DEFINIDOR);
    QStringList c;
    for (const TVista& v : vistas(numero)) {
        // MERGE keeps the view updatable, which a view built on a temporary table is not.
        QString sql =
            QStringLiteral("CREATE OR REPLACE ALGORITHM = MERGE DEFINER = %1 "
                           "SQL SECURITY DEFINER VIEW %2.%3 AS SELECT * FROM %4.%3")
                .arg(definidor, citaNome(n.esquema), citaNome(v.tabela), citaNome(n.central));
        // The check option refuses an update that would move a row out of the site's own filter.
        // lista() expects CASCADED for the filtered views and NONE for the others, so the two must
        // change together.
        if (!v.filtro.isEmpty())
            sql += QStringLiteral(" WHERE ") + v.filtro +
                   QStringLiteral(" WITH CASCADED CHECK OPTION");
        c << sql;
    }
    return c;
}

// The site's rights, given on its views and not on the central tables. UPDATE is limited to the
// single column named in vistas(), so other columns stay read-only even though the view shows
// them.
QStringList comandosDireitos(const TNomesSite& n, const QString& mascara) {
    const QString quem = nomeConta(n.login, mascara);
    QStringList c;
    for (const TVista& v : vistas(1)) {
        QString direitos = QStringLiteral("SELECT");
        if (!v.coluna.isEmpty())
            direitos += QStringLiteral(", UPDATE (") + citaNome(v.coluna) + QLatin1Char(')');
        c << QStringLiteral("GRANT %1 ON %2.%3 TO %4")
                 .arg(direitos, citaNome(n.esquema), citaNome(v.tabela), quem);
    }
    return c;
}

// Builds the option file for the site. The account number in the heading is the schema name
// without its prefix. A port of 0 and an empty socket are left out, so the client's defaults
// apply.
QString textoCnf(const TDestino& destino, const TNomesSite& n, const QString& senha) {
    QString t = QStringLiteral("# The site login of account %1 (NorvaleIPCentral conta). Keep this "
                               "file mode 640 or tighter.\n[client]\n")
                    .arg(n.esquema.mid(n.prefixo.size()));
    t += QStringLiteral("host=%1\n").arg(destino.host);
    if (destino.porta)
        t += QStringLiteral("port=%1\n").arg(destino.porta);
    if (!destino.socket.isEmpty())
        t += QStringLiteral("socket=%1\n").arg(destino.socket);
    t += QStringLiteral("user=%1\npassword=%2\ndatabase=%3\n").arg(n.login, senha, n.esquema);
    // The administrator's TLS options go on unchanged, so the site connects under the same
    // demands.
    for (const QString& o : destino.tls)
        t += o + QLatin1Char('\n');
    return t;
}

// The connection is borrowed: principal() owns it and closes it after this object is gone.
TCentral::TCentral(st_mysql* m, QString central, bool mostra)
    : m_mysql(m), m_central(std::move(central)), m_mostra(mostra) {}

// Records the statement, then runs it unless --mostra was given. When comoMostra is set, it takes
// the place of the real text both in the record and in the error message, which keeps a password
// out of both.
void TCentral::executa(const QString& sql, const QString& comoMostra) {
    m_comandos << (comoMostra.isEmpty() ? sql : comoMostra);
    if (m_mostra)
        return;
    const QByteArray bytes = sql.toUtf8();
    if (mysql_real_query(m_mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        throw Erro(QStringLiteral("%1: %2").arg(comoMostra.isEmpty() ? sql : comoMostra,
                                                textoServidor(m_mysql)));
}

// Runs a query and returns one string per row, its columns joined by tabs and NULL as "". The
// placeholders %1 to %9 become quoted values. It runs with --mostra as well, because the decisions
// of conta() and remove() depend on what it finds.
QStringList TCentral::coluna(const QString& sql, const QStringList& valores) {
    // The values are names this tool made or checked; they still go quoted
    // through the one quoting rule.
    // One pass over the template, so that a "%" inside a value (a host
    // mask) is never taken for a placeholder.
    QString texto;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        // digitValue is -1 for anything but a digit. A "%" that is followed by no digit, or by a
        // number without a value, is therefore copied as it is.
        const int n =
            i + 1 < sql.size() && sql[i] == QLatin1Char('%') ? sql[i + 1].digitValue() : -1;
        if (n >= 1 && n <= valores.size()) {
            texto += citaTexto(valores[n - 1], 255);
            ++i;
        } else {
            texto += sql[i];
        }
    }
    const QByteArray bytes = texto.toUtf8();
    if (mysql_real_query(m_mysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        throw Erro(QStringLiteral("%1: %2").arg(texto, textoServidor(m_mysql)));
    // Holds the whole result on the client and frees it on every way out, so the connection is
    // ready for the next statement.
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> r(mysql_store_result(m_mysql),
                                                               &mysql_free_result);
    QStringList linhas;
    if (!r)
        return linhas;
    const unsigned int campos = mysql_num_fields(r.get());
    while (MYSQL_ROW linha = mysql_fetch_row(r.get())) {
        QStringList partes;
        for (unsigned int i = 0; i < campos; ++i)
            partes << QString::fromUtf8(linha[i] ? linha[i] : "");
        linhas << partes.join(QLatin1Char('\t'));
    }
    return linhas;
}

// Reads the rights at the two levels where comandosDefinidor() and comandosDireitos() put them:
// SELECT on the table, UPDATE on the column. Rights given for a whole schema or the whole server
// are kept elsewhere and do not show here.
TDireitos TCentral::direitosDe(const QString& banco, const QString& usuario, const QString& host) {
    return {coluna(QStringLiteral("SELECT Table_name, Table_priv FROM mysql.tables_priv WHERE Db "
                                  "= %1 AND User = %2 AND Host = %3"),
                   {banco, usuario, host}),
            coluna(QStringLiteral("SELECT Table_name, Column_name, Column_priv FROM "
                                  "mysql.columns_priv WHERE Db = %1 AND User = %2 AND Host = %3"),
                   {banco, usuario, host})};
}

// The server keeps one row per user and host, so a login may have several masks. An empty list
// means that the login does not exist.
QStringList TCentral::mascarasDoLogin(const QString& login) {
    return coluna(QStringLiteral("SELECT Host FROM mysql.user WHERE User = %1 ORDER BY Host"),
                  {login});
}

// USER_PRIVILEGES has one row per global right, under the grantee written as 'user'@'host'. The
// query rebuilds that form from CURRENT_USER(), the account the server matched, which may differ
// from the name and host used to connect.
void TCentral::confereDireitos() {
    // The rights a CREATE USER, a view with another definer, and the grants of
    // what the administrator passes on need; checked before anything changes,
    // so that a login without them is named with what it lacks.
    const QStringList linhas = coluna(QStringLiteral(
        "SELECT PRIVILEGE_TYPE, IS_GRANTABLE FROM information_schema.USER_PRIVILEGES "
        "WHERE GRANTEE = CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''', "
        "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''')"));
    QSet<QString> tem;
    bool repassa = false;
    for (const QString& l : linhas) {
        const QStringList p = l.split(QLatin1Char('\t'));
        tem.insert(p.value(0));
        // The right to pass rights on has no row of its own; it shows as IS_GRANTABLE on the
        // others.
        repassa = repassa || p.value(1) == QLatin1String("YES");
    }
    // Everything missing is collected first, so that one message names it all.
    QStringList faltam;
    for (const char* d : {"CREATE USER", "CREATE", "DROP", "CREATE VIEW", "SELECT", "UPDATE"})
        if (!tem.contains(QLatin1String(d)))
            faltam << QLatin1String(d);
    // Either of the two lets the administrator create a view with another account as its definer.
    if (!tem.contains(QStringLiteral("SET USER")) && !tem.contains(QStringLiteral("SUPER")))
        faltam << QStringLiteral("SET USER");
    if (!repassa)
        faltam << QStringLiteral("GRANT OPTION");
    if (!faltam.isEmpty()) {
        const QString eu = coluna(QStringLiteral("SELECT CURRENT_USER()")).value(0);
        throw Erro(QStringLiteral("The administrator's login %1 lacks the global right(s) %2 "
                                  "(ON *.*); give them with GRANT ... ON *.* TO ... WITH GRANT "
                                  "OPTION, or run the tool with another login")
                       .arg(eu, faltam.join(QStringLiteral(", "))));
    }
}

// Asks for base tables, not views. A site's own schema holds views with the same four names, so
// naming it as the central schema by mistake is refused here.
void TCentral::confereTabelas() {
    const QStringList achadas =
        coluna(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                              "TABLE_SCHEMA = %1 AND TABLE_TYPE = 'BASE TABLE'"),
               {m_central});
    QStringList faltam;
    for (const QString& t : TABELAS)
        if (!achadas.contains(t))
            faltam << t;
    if (!faltam.isEmpty())
        throw Erro(QStringLiteral("The central schema `%1` has no table %2: the option file's "
                                  "database= must name the schema of the central tables")
                       .arg(m_central, faltam.join(QStringLiteral(", "))));
}

// Creates the site of an account, or renews it when its login exists: views and rights are made
// again and the password replaced. mascaraFinal receives the mask in use. Returns the new
// password, or an empty text with --mostra. The checks come first and change nothing.
QString TCentral::conta(qint64 numero, const std::optional<QString>& mascara,
                        QString& mascaraFinal) {
    const TNomesSite n = nomesSite(m_central, numero);
    confereDireitos();
    confereTabelas();
    const QStringList existentes = mascarasDoLogin(n.login);
    // With several masks it is not clear which login to renew, so the administrator has to decide.
    if (existentes.size() > 1)
        throw Erro(
            QStringLiteral("The site login %1 exists with several host masks (%2): remove "
                           "it first (NorvaleIPCentral remove %3)")
                .arg(n.login, existentes.join(QStringLiteral(", ")), QString::number(numero)));
    const bool renova = !existentes.isEmpty();
    // A renewal keeps the mask it finds. Giving that same mask again is accepted, a different one
    // is refused.
    if (renova && mascara && *mascara != existentes.first())
        throw Erro(QStringLiteral("The site login %1 exists with host mask %2: renew it without "
                                  "--host, or remove it first (NorvaleIPCentral remove %3)")
                       .arg(nomeConta(n.login, existentes.first()), existentes.first(),
                            QString::number(numero)));
    // Without --host a new login may come from any host, which is what "%" stands for.
    mascaraFinal = renova ? existentes.first() : mascara.value_or(QStringLiteral("%"));
    const QString login = nomeConta(n.login, mascaraFinal);
    // Looked up apart from the login, because one can exist without the other. What is already
    // there is neither created again nor dropped by the undo.
    const bool esquemaExiste =
        !coluna(QStringLiteral(
                    "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = %1"),
                {n.esquema})
             .isEmpty();
    const bool definidorExiste = mascarasDoLogin(n.definidor).contains(HOST_DEFINIDOR);

    const QString senha = m_mostra ? QString() : senhaNova();
    const QString senhaSql = QLatin1Char('\'') + senha + QLatin1Char('\'');
    // Each flag is raised after its statement has succeeded, so the undo drops nothing that this
    // call did not make.
    bool fezDefinidor = false, fezEsquema = false, fezLogin = false;
    // The order follows what each statement needs: the views' account and its rights before the
    // views that run as it, the schema before its views, and the views and the login before the
    // grants that name them.
    try {
        if (!definidorExiste) {
            executa(QStringLiteral("CREATE USER %1 ACCOUNT LOCK")
                        .arg(nomeConta(n.definidor, HOST_DEFINIDOR)));
            fezDefinidor = true;
        }
        for (const QString& c : comandosDefinidor(n))
            executa(c);
        if (!esquemaExiste) {
            executa(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4")
                        .arg(citaNome(n.esquema)));
            fezEsquema = true;
        }
        for (const QString& c : comandosVistas(n, numero))
            executa(c);
        // Filling in the login leaves %2 open. The text is then completed twice, with the password
        // to be run and with SENHA_OCULTA to be recorded.
        const QString cria = QStringLiteral("CREATE USER %1 IDENTIFIED BY %2").arg(login);
        if (!renova) {
            executa(cria.arg(senhaSql), cria.arg(SENHA_OCULTA));
            fezLogin = true;
        }
        for (const QString& c : comandosDireitos(n, mascaraFinal))
            executa(c);
        // Last: until every view and right is in place the old password
        // still works.
        const QString altera = QStringLiteral("ALTER USER %1 IDENTIFIED BY %2").arg(login);
        if (renova)
            executa(altera.arg(senhaSql), altera.arg(SENHA_OCULTA));
    } catch (...) {
        // With --mostra nothing was run, so there is nothing to undo.
        if (!m_mostra) {
            // The server commits these statements one by one, so no ROLLBACK could take them back.
            // They are undone by dropping what was made, in reverse order. A failure here is
            // ignored, so the caller gets the first error. Views replaced and rights given on
            // things that existed before stay as they are.
            auto desfaz = [this](const QString& sql) {
                const QByteArray b = sql.toUtf8();
                mysql_real_query(m_mysql, b.constData(), static_cast<unsigned long>(b.size()));
            };
            if (fezLogin)
                desfaz(QStringLiteral("DROP USER IF EXISTS ") + login);
            if (fezEsquema)
                desfaz(QStringLiteral("DROP DATABASE IF EXISTS ") + citaNome(n.esquema));
            if (fezDefinidor)
                desfaz(QStringLiteral("DROP USER IF EXISTS ") +
                       nomeConta(n.definidor, HOST_DEFINIDOR));
        }
        throw;
    }
    return senha;
}

// Drops the login under every mask it has and then the schema. Either part may be missing, so a
// half-made site can be removed too. The views' account stays, because the views of the other
// sites run as it.
void TCentral::remove(qint64 numero) {
    const TNomesSite n = nomesSite(m_central, numero);
    const QStringList mascaras = mascarasDoLogin(n.login);
    const bool esquemaExiste =
        !coluna(QStringLiteral(
                    "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = %1"),
                {n.esquema})
             .isEmpty();
    if (mascaras.isEmpty() && !esquemaExiste)
        throw Erro(QStringLiteral("Account %1 has no site login in `%2` (no login or schema %3)")
                       .arg(numero)
                       .arg(m_central, n.esquema));
    // The logins go first, so nobody can log in to the site while its schema is being dropped.
    for (const QString& m : mascaras)
        executa(QStringLiteral("DROP USER %1").arg(nomeConta(n.login, m)));
    // Only views live there: the central rows stay as they are.
    if (esquemaExiste)
        executa(QStringLiteral("DROP DATABASE %1").arg(citaNome(n.esquema)));
}

// Collects the accounts that have a login, a schema or both, and compares each with what conta()
// would have made. The map is sorted by number, and so is the result. An empty faltas means that
// the site is complete.
std::vector<TSite> TCentral::lista() {
    QMap<qint64, TSite> sites;
    for (const QString& l : coluna(QStringLiteral("SELECT User, Host FROM mysql.user"))) {
        const QStringList p = l.split(QLatin1Char('\t'));
        if (const auto numero = contaDoNome(m_central, p.value(0))) {
            // The first access creates the entry. A login with two masks comes here twice and ends
            // with both in the list.
            sites[*numero].conta = *numero;
            sites[*numero].mascaras << p.value(1);
        }
    }
    QSet<qint64> comEsquema;
    for (const QString& s :
         coluna(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA")))
        if (const auto numero = contaDoNome(m_central, s)) {
            sites[*numero].conta = *numero;
            comEsquema.insert(*numero);
        }
    // The number 1 is arbitrary: what is used from this is the name of the views' account, which
    // is the same for all sites.
    const TNomesSite base = nomesSite(m_central, 1);
    // Without quotes, the way the server shows the DEFINER of a view.
    const QString definidor = base.definidor + QLatin1Char('@') + HOST_DEFINIDOR;
    // The views' account serves every site: what it lacks, each site lacks.
    QStringList faltaDefinidor;
    const TDireitos doDefinidor = direitosDe(m_central, base.definidor, HOST_DEFINIDOR);
    for (const TVista& v : vistas(1)) {
        const TPode pode = podeNaVista(v, doDefinidor);
        if (!pode.le)
            faltaDefinidor
                << QStringLiteral("%1 lacks SELECT on %2.%3").arg(definidor, m_central, v.tabela);
        if (!pode.escreve)
            faltaDefinidor << QStringLiteral("%1 lacks UPDATE (%2) on %3.%4")
                                  .arg(definidor, v.coluna, m_central, v.tabela);
    }
    std::vector<TSite> resultado;
    for (TSite& s : sites) {
        const TNomesSite n = nomesSite(m_central, s.conta);
        s.esquema = n.esquema;
        // Such a site was found through its schema alone.
        if (s.mascaras.isEmpty())
            s.faltas << QStringLiteral("no login");
        if (s.mascaras.size() > 1)
            s.faltas << QStringLiteral("several host masks");
        if (!comEsquema.contains(s.conta)) {
            s.faltas << QStringLiteral("no schema");
        } else {
            const QStringList vistasAchadas = coluna(
                QStringLiteral("SELECT TABLE_NAME, DEFINER, SECURITY_TYPE, CHECK_OPTION FROM "
                               "information_schema.VIEWS WHERE TABLE_SCHEMA = %1"),
                {n.esquema});
            for (const TVista& v : vistas(s.conta)) {
                // The row as coluna() would return it: name, definer, security type and check
                // option in the order of the SELECT above. For ips_filiais under "norvale" the
                // parts are ips_filiais, norvale_vistas@localhost, DEFINER and CASCADED. One
                // different part counts as a changed view.
                const QString esperada =
                    QStringList{v.tabela, definidor, QStringLiteral("DEFINER"),
                                v.filtro.isEmpty() ? QStringLiteral("NONE")
                                                   : QStringLiteral("CASCADED")}
                        .join(QLatin1Char('\t'));
                if (!vistasAchadas.contains(esperada))
                    s.faltas << QStringLiteral("view %1 missing or changed").arg(v.tabela);
            }
        }
        // Rights belong to a user and host together, so each mask is checked by itself. A site
        // without a login adds nothing here.
        for (const QString& m : s.mascaras) {
            const TDireitos doSite = direitosDe(n.esquema, n.login, m);
            for (const TVista& v : vistas(s.conta)) {
                const TPode pode = podeNaVista(v, doSite);
                if (!pode.le)
                    s.faltas << QStringLiteral("no SELECT on %1").arg(v.tabela);
                if (!pode.escreve)
                    s.faltas << QStringLiteral("no UPDATE (%1) on %2").arg(v.coluna, v.tabela);
            }
        }
        s.faltas << faltaDefinidor;
        resultado.push_back(s);
    }
    return resultado;
}

// Connects with the administrator's option file, or with the standard ones when none is named.
// destino receives what a site needs to reach the same server, and central the name of the schema.
// The caller owns the connection that is returned.
st_mysql* abreAdministrador(const QString& arquivo, TDestino& destino, QString& central) {
    // Closes the handle when one of the checks below throws; release() at the end hands it to the
    // caller.
    std::unique_ptr<MYSQL, decltype(&fechaMysql)> m(mysql_init(nullptr), &fechaMysql);
    if (!m)
        throw Erro(QStringLiteral("Cannot start the database client: out of memory"));
    std::vector<TOpcaoArquivo> opcoes;
    const QString pasta = QDir::currentPath();
    QStringList arquivos;
    if (!arquivo.isEmpty()) {
        // Checked here so that a mistyped name is reported as such and not as a failed connection.
        if (!QFileInfo(arquivo).isFile())
            throw Erro(QStringLiteral("%1: no such option file").arg(arquivo));
        arquivos << arquivo;
    } else {
        // The standard files, as the library reads them, only to pass their
        // TLS options on to the site's file.
        arquivos << QStringLiteral("/etc/my.cnf") << QStringLiteral("/etc/mysql/my.cnf");
        const QByteArray casa = qgetenv("HOME");
        if (!casa.isEmpty())
            arquivos << QDir(QFile::decodeName(casa)).filePath(QStringLiteral(".my.cnf"));
    }
    // Standard files that do not exist are skipped. The options are appended in reading order.
    for (const QString& a : arquivos) {
        if (!QFileInfo::exists(a))
            continue;
        const TLeituraOpcoes leitura = leArquivoOpcoes(a, pasta, gruposCliente());
        // The administrator's password must not lie open either.
        if (!arquivo.isEmpty())
            recusaSeAberto(leitura);
        if (leitura.defeito)
            throw *leitura.defeito;
        opcoes.insert(opcoes.end(), leitura.opcoes.begin(), leitura.opcoes.end());
    }
    // Worked out before connecting: exigeTls has to set the demands while the handle is still
    // unconnected, and confereSessaoTls looks at the session afterwards.
    const TPedidoTls tls = lePedidoTls(opcoes);
    const QByteArray caminho = QFile::encodeName(arquivo);
    if (!arquivo.isEmpty())
        mysql_optionsv(m.get(), MYSQL_READ_DEFAULT_FILE, caminho.constData());
    // Makes the library read the [client] group, from the named file if one was set above and
    // otherwise from its standard files.
    mysql_optionsv(m.get(), MYSQL_READ_DEFAULT_GROUP, "client");
    const unsigned int limite = 10;
    mysql_optionsv(m.get(), MYSQL_OPT_CONNECT_TIMEOUT, &limite);
    mysql_optionsv(m.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    exigeTls(m.get(), tls);
    // Host, user, password, schema and port are left empty here, so the values from the option
    // files count.
    if (!mysql_real_connect(m.get(), nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0))
        throw Erro(
            QStringLiteral("Cannot connect as the administrator (%1): %2")
                .arg(arquivo.isEmpty() ? QStringLiteral("the standard option files") : arquivo,
                     textoServidor(m.get())));
    confereSessaoTls(m.get(), tls, arquivo);
    // Taken from the connected handle, so defaults that the library filled in are included.
    destino.host = QString::fromUtf8(m->host ? m->host : "localhost");
    destino.porta = m->port;
    // For the client library "localhost" means the Unix socket. The path is passed on instead of
    // the port, and a port of 0 makes textoCnf() leave that line out.
    if (destino.host == QLatin1String("localhost") && m->unix_socket) {
        destino.socket = QString::fromUtf8(m->unix_socket);
        destino.porta = 0;
    }
    // An option without a value is written as its bare name, without "=".
    for (const TOpcaoArquivo& o : tls.opcoes)
        destino.tls << (o.valor ? o.chave + QLatin1Char('=') + *o.valor : o.chave);
    central = QString::fromUtf8(m->db ? m->db : "");
    if (central.isEmpty())
        throw Erro(QStringLiteral("The administrator's option file names no database: "
                                  "database= must name the schema of the central tables"));
    // Called for its check: an unusable schema name stops the tool before any statement is built
    // from it.
    citaNome(central);
    return m.release();
}

// Runs one command and returns the exit code: 0 when it worked, 2 for wrong arguments, 1 for a
// failure afterwards. Results go to saida and messages to erros, so the output can be redirected
// straight into a file.
int principal(const QStringList& argumentos, QTextStream& saida, QTextStream& erros) {
    TPedido pedido;
    try {
        pedido = lePedido(argumentos);
    } catch (const Erro& e) {
        erros << "NorvaleIPCentral: " << e.mensagem() << Qt::endl;
        return 2;
    }
    try {
        TDestino destino;
        QString central;
        // Declared before the TCentral that borrows it, so the connection is closed after that
        // object is gone.
        std::unique_ptr<MYSQL, decltype(&fechaMysql)> m(
            abreAdministrador(pedido.arquivoOpcoes, destino, central), &fechaMysql);
        TCentral c(m.get(), central, pedido.mostra);
        switch (pedido.comando) {
        case TPedido::Comando::Conta: {
            QString mascara;
            const QString senha = c.conta(pedido.conta, pedido.mascara, mascara);
            // No password was made, so there is no option file to print; the recorded statements
            // follow after the switch.
            if (pedido.mostra)
                break;
            // --servidor replaces the address the administrator used. The socket is dropped with
            // it, since it is a path on this machine and would not lead a site to the named host.
            if (!pedido.servidorHost.isEmpty()) {
                destino.host = pedido.servidorHost;
                destino.porta = pedido.servidorPorta;
                destino.socket.clear();
            }
            // Reached when conta() has finished without an error, so no file is printed for a site
            // that failed. This output is where the administrator gets the new password, which the
            // messages and the recorded statements leave out.
            saida << textoCnf(destino, nomesSite(central, pedido.conta), senha);
            erros << "NorvaleIPCentral: site login "
                  << nomeConta(nomesSite(central, pedido.conta).login, mascara)
                  << " ready; its norvaleip.cnf is on standard output" << Qt::endl;
            break;
        }
        case TPedido::Comando::Remove:
            c.remove(pedido.conta);
            break;
        case TPedido::Comando::Lista:
            // One line per site with four tab-separated columns: number, schema, masks and state.
            // A "-" keeps the mask column filled when there is no login.
            for (const TSite& s : c.lista())
                saida << s.conta << '\t' << s.esquema << '\t'
                      << (s.mascaras.isEmpty() ? QStringLiteral("-")
                                               : s.mascaras.join(QLatin1Char(',')))
                      << '\t'
                      << (s.faltas.isEmpty() ? QStringLiteral("complete")
                                             : QStringLiteral("incomplete: ") +
                                                   s.faltas.join(QStringLiteral("; ")))
                      << '\n';
            break;
        }
        // Printed once the command has gone through, so a check that fails shows its error and no
        // statements.
        if (pedido.mostra)
            for (const QString& sql : c.comandos())
                saida << sql << ";\n";
        saida.flush();
        return 0;
    } catch (const std::exception& e) {
        // What was already written goes out before the error, so the two appear in order on a
        // terminal.
        saida.flush();
        erros << "NorvaleIPCentral: " << mensagemDe(e) << Qt::endl;
        return 1;
    }
}

} // namespace Central
