/*
 * Works out from the option file what TLS the central database connection must have, and holds the
 * connection to it. lePedidoTls turns the option lines into a TPedidoTls or refuses lines the
 * library would take otherwise than written. confereCaminhosTls tests the named files, exigeTls
 * sets the demands on the handle before it connects, and confereSessaoTls compares the open
 * session with the request, since the library reads the file by itself. motivoFalhaTls words a
 * failed connection. A notice that the name check is off passes through mutex-guarded globals,
 * from guardaAviso to tomaAvisoTls, at most once per process.
 */
#include "PedidoTls.h"

#include "Erro.h"

#include <QDir>
#include <QFileInfo>
#include <errmsg.h>
#include <mutex>
#include <mysql.h>

namespace {
// "ssl" is no option of the client library; the program reads it as the
// mysql tools do, as asking for TLS.
const QString programaSsl = QStringLiteral("ssl");
const QString verifica = QStringLiteral("ssl-verify-server-cert");
const QString exige = QStringLiteral("ssl-enforce");

bool ehTls(const QString& chave) {
    // Lower case is for this test only: "SSL-CA" must count as a TLS option here so that
    // lePedidoTls can refuse its spelling instead of passing over it.
    const QString c = chave.toLower();
    return c.startsWith(QLatin1String("ssl")) || c.startsWith(QLatin1String("tls"));
}

// The library's other spelling of one option: both set the same value, so
// the later of the two is the one in force.
QString opcaoDe(const QString& chave) {
    static const QMap<QString, QString> sinonimos = {
        {QStringLiteral("tls-ca"), QStringLiteral("ssl-ca")},
        {QStringLiteral("tls-capath"), QStringLiteral("ssl-capath")},
        {QStringLiteral("tls-cert"), QStringLiteral("ssl-cert")},
        {QStringLiteral("tls-key"), QStringLiteral("ssl-key")},
        {QStringLiteral("tls-cipher"), QStringLiteral("ssl-cipher")},
        {QStringLiteral("tls-crl"), QStringLiteral("ssl-crl")},
        {QStringLiteral("tls-crlpath"), QStringLiteral("ssl-crlpath")},
        {QStringLiteral("tls-passphrase"), QStringLiteral("ssl-passphrase")},
        {QStringLiteral("tls-fp"), QStringLiteral("ssl-fp")},
        {QStringLiteral("tls-fplist"), QStringLiteral("ssl-fplist")},
        {QStringLiteral("ssl-fp-list"), QStringLiteral("ssl-fplist")},
        {QStringLiteral("tls-enforce"), exige},
        {QStringLiteral("tls-verify-peer"), verifica}};
    // A key without a synonym comes back unchanged, so an unlisted name beginning with ssl or tls
    // is still followed as an option of its own.
    return sinonimos.value(chave, chave);
}

bool ehChaveDaBiblioteca(const QString& opcao) {
    // These two are switches with a numeric value, so lePedidoTls decides on them through
    // TEstado::ligada() and not by whether a value is present.
    return opcao == verifica || opcao == exige;
}

bool nomeiaCaminho(const QString& opcao) {
    static const QStringList caminhos = {QStringLiteral("ssl-ca"),   QStringLiteral("ssl-capath"),
                                         QStringLiteral("ssl-cert"), QStringLiteral("ssl-key"),
                                         QStringLiteral("ssl-crl"),  QStringLiteral("ssl-crlpath")};
    return caminhos.contains(opcao);
}

// The library's switch: atoi() of the value, kept in a char.
bool ligadaNaBiblioteca(const QString& valor) {
    const QString v = valor.trimmed();
    qsizetype i = 0;
    bool negativo = false;
    if (i < v.size() && (v[i] == QLatin1Char('-') || v[i] == QLatin1Char('+')))
        negativo = v[i++] == QLatin1Char('-');
    qint64 n = 0;
    // Stopping once n reaches 2^40 keeps the multiplication far from overflowing qint64, however
    // many digits the value has.
    for (; i < v.size() && v[i].isDigit() && n < (qint64(1) << 40); ++i)
        n = n * 10 + v[i].digitValue();
    // Only the low eight bits count: 256 is off and 257 is on. Text without leading digits gives
    // 0, so "on" is off here.
    return static_cast<signed char>(static_cast<int>(negativo ? -n : n)) != 0;
}

// The program's own "ssl": off only when said so.
bool desligada(const QString& valor) {
    static const QStringList falsos = {QStringLiteral("0"), QStringLiteral("off"),
                                       QStringLiteral("false"), QStringLiteral("no")};
    // Everything else counts as on, an empty value included, so "ssl=" still asks for TLS.
    return falsos.contains(valor.trimmed().toLower());
}

QString comValor(const TOpcaoArquivo& o) {
    // A bare key is shown without "=", so that the message matches what stands in the file.
    return o.valor ? QStringLiteral("%1=%2").arg(o.chave, *o.valor) : o.chave;
}

[[noreturn]] void recusa(const TOpcaoArquivo& o, const QString& why, const QString& porque) {
    // The first text is the English one and the second the Portuguese one; both have to give the
    // same reason, in why and in porque.
    throw Erro(QStringLiteral("Option %1 of %2 (line %3) %4; the connection to the central "
                              "database is not opened until this is fixed")
                   .arg(comValor(o), o.onde())
                   .arg(o.linha)
                   .arg(why),
               QStringLiteral("A opção %1 de %2 (linha %3) %4; a conexão com o banco central não "
                              "é aberta enquanto isso não for corrigido.")
                   .arg(comValor(o), o.onde())
                   .arg(o.linha)
                   .arg(porque));
}

// One option of the library as the file leaves it: its last value, and for
// a switch also a bare key (which the library leaves alone) seen anywhere.
struct TEstado {
    // The last line of the option in either form. For options that are not switches it alone
    // decides.
    std::optional<TOpcaoArquivo> ultima;
    // The last line that had a value, so its valor may be read without a test.
    std::optional<TOpcaoArquivo> explicita;
    // The last line that was a bare key.
    std::optional<TOpcaoArquivo> sozinha;

    // Whether the switch ends up on, counting the program's own setting for
    // a bare key.
    bool ligada() const {
        // A value wins over a bare key wherever the two stand: "ssl-enforce=0" followed by a plain
        // "ssl-enforce" is off, because the library passes over the second line.
        if (explicita)
            return ligadaNaBiblioteca(*explicita->valor);
        return sozinha.has_value();
    }
    // Needs at least one of the two set, which holds for every state that lePedidoTls fills from a
    // line; a default TEstado must not get here.
    const TOpcaoArquivo& emVigor() const { return explicita ? *explicita : *sozinha; }
};

Erro semTls(const TPedidoTls& pedido, const QString& servidor) {
    // Only builds the error, and the caller throws it. The English text lists the keys alone, the
    // Portuguese one also says where they stand.
    return Erro(
        QStringLiteral("The central server at %1 offers no TLS, which is required (%2): refused")
            .arg(servidor, pedido.lista()),
        QStringLiteral("O servidor central em %1 não oferece TLS, que é exigido (%2); a conexão "
                       "foi recusada para que nada trafegue sem criptografia.")
            .arg(servidor, pedido.origens()));
}

// Guards both variables below, so that keeping and taking the notice can happen on different
// threads.
std::mutex g_avisoMutex;
std::optional<TAvisoTls> g_aviso;
// Stays true once a notice was taken, which keeps later sessions from storing another.
bool g_avisoDado = false;

void guardaAviso(const TPedidoTls& pedido) {
    // The caller makes sure that nomeDesligado is set.
    const TOpcaoArquivo& o = *pedido.nomeDesligado;
    const std::lock_guard<std::mutex> trava(g_avisoMutex);
    // The first notice stays until it is taken; further sessions opened meanwhile do not replace
    // it.
    if (g_avisoDado || g_aviso)
        return;
    g_aviso = TAvisoTls{
        pedido.avisoNome(),
        QStringLiteral("TLS: the central server's name is not checked against its certificate: "
                       "%1 in %2 [%3] turns the check off although a CA is given (the "
                       "certificate must still be signed by that CA)")
            .arg(comValor(o), o.arquivo, o.grupo)};
}
} // namespace

QString TPedidoTls::lista() const {
    QStringList nomes;
    for (const TOpcaoArquivo& o : opcoes)
        nomes << o.chave;
    return nomes.join(QStringLiteral(", "));
}

QString TPedidoTls::origens() const {
    // Options side by side in one file and group are named together.
    QStringList lugares;
    // Runs parallel to lugares: nomes[i] holds the keys found at lugares[i], so both lists must
    // grow together.
    QList<QStringList> nomes;
    for (const TOpcaoArquivo& o : opcoes) {
        const qsizetype i = lugares.indexOf(o.onde());
        if (i < 0) {
            lugares << o.onde();
            nomes << QStringList{o.chave};
        } else {
            nomes[i] << o.chave;
        }
    }
    QStringList partes;
    for (qsizetype i = 0; i < lugares.size(); ++i)
        partes << QStringLiteral("%1 de %2").arg(nomes[i].join(QStringLiteral(", ")), lugares[i]);
    // With two options in one place and one in another the text reads "opções ssl-ca, ssl-cert de
    // X; ssl-key de Y", places in the order they first appear.
    return QStringLiteral("opções ") + partes.join(QStringLiteral("; "));
}

QString TPedidoTls::avisoNome() const {
    // Without a switched-off name check there is nothing to tell, and the text is empty.
    if (!nomeDesligado)
        return QString();
    return QStringLiteral("O nome do servidor central não é conferido no certificado: %1 em %2 "
                          "desliga essa verificação, embora uma CA seja dada (o certificado "
                          "ainda precisa ser assinado por ela). Para conferir o nome, retire "
                          "essa linha ou escreva %3=1.")
        .arg(comValor(*nomeDesligado), nomeDesligado->onde(), nomeDesligado->chave);
}

TPedidoTls lePedidoTls(const QString& cnf, const QString& pasta) {
    return lePedidoTls(leOpcoesCliente(cnf, pasta));
}

TPedidoTls lePedidoTls(const std::vector<TOpcaoArquivo>& opcoesCliente) {
    // Keyed by the name opcaoDe() gives, so that tls-ca and ssl-ca share one state and the later
    // line wins.
    QMap<QString, TEstado> estados;
    QStringList ordem; // options by the place of their last value
    for (const TOpcaoArquivo& o : opcoesCliente) {
        if (!ehTls(o.chave))
            continue;
        // Refused and not ignored: the library would skip the line, and the connection would go
        // without something the file seems to ask for.
        if (o.chave != o.chave.toLower())
            recusa(o,
                   QStringLiteral("is no option of the client library, which reads lower-case "
                                  "names only; write %1")
                       .arg(o.chave.toLower()),
                   QStringLiteral("não é reconhecida pela biblioteca cliente, que só lê os "
                                  "nomes em minúsculas; escreva %1")
                       .arg(o.chave.toLower()));
        if (o.semFimDeLinha)
            recusa(o,
                   QStringLiteral("stands alone on the last line without a line end, so the "
                                  "client library reads it as off or empty; end the line"),
                   QStringLiteral("está sozinha na última linha, sem fim de linha, e assim a "
                                  "biblioteca cliente a lê como desligada ou vazia; termine a "
                                  "linha com Enter"));
        const QString opcao = opcaoDe(o.chave);
        if (ehChaveDaBiblioteca(opcao) && o.valor) {
            // Only words that mean on are refused. "off" or "no" also reads as 0 in the library,
            // which agrees with what was written, and "ssl=on" never comes here because that key
            // is the program's own.
            static const QStringList enganosos = {QStringLiteral("on"), QStringLiteral("true"),
                                                  QStringLiteral("yes")};
            if (enganosos.contains(o.valor->trimmed().toLower()))
                recusa(o,
                       QStringLiteral("is 0 (off) to the client library, which takes numbers "
                                      "only; write %1=1")
                           .arg(o.chave),
                       QStringLiteral("vale 0 (desligada) para a biblioteca cliente, que só "
                                      "entende números; escreva %1=1")
                           .arg(o.chave));
        }
        TEstado& e = estados[opcao];
        e.ultima = o;
        (o.valor ? e.explicita : e.sozinha) = o;
        // Moves the option to the place of its latest line: ssl-ca, ssl-key, tls-ca leaves
        // ssl-key, ssl-ca.
        ordem.removeAll(opcao);
        ordem << opcao;
    }

    TPedidoTls pedido;
    for (const QString& opcao : ordem) {
        const TEstado& e = estados[opcao];
        bool pede = false;
        // Points into estados, which gains no key during this loop, and the line is copied into
        // pedido below.
        const TOpcaoArquivo* emVigor = &*e.ultima;
        if (ehChaveDaBiblioteca(opcao)) {
            pede = e.ligada();
            // For a switch the line in force may be an earlier one than the last, when a bare key
            // follows a value.
            emVigor = &e.emVigor();
        } else if (opcao == programaSsl) {
            pede = !e.ultima->valor || !desligada(*e.ultima->valor);
        } else {
            // A key alone asks too; an empty value is no value to the library.
            pede = !e.ultima->valor || !e.ultima->valor->isEmpty();
        }
        if (!pede)
            continue;
        pedido.opcoes.push_back(*emVigor);
        // A bare "ssl-ca" is listed here too, although it names nothing; confereCaminhosTls then
        // refuses it as empty.
        if (nomeiaCaminho(opcao))
            pedido.caminhos.push_back(*emVigor);
        if (opcao == QLatin1String("ssl-ca"))
            pedido.ca = emVigor->valor.value_or(QString());
        if (opcao == QLatin1String("ssl-capath"))
            pedido.caPasta = emVigor->valor.value_or(QString());
    }
    const bool temCa = !pedido.ca.isEmpty() || !pedido.caPasta.isEmpty();
    // value() gives an empty state when the file never names the option, with neither explicita
    // nor sozinha set.
    const TEstado nomes = estados.value(verifica);
    // An explicit value decides; without one, a bare key or a CA turns the check on. So "ssl-ca=x"
    // alone checks the name, adding "ssl-verify-server-cert=0" stops that, and "ssl-enforce=1"
    // alone does not check it.
    pedido.verificaNome = nomes.explicita ? nomes.ligada() : (nomes.sozinha || temCa);
    // With a CA given, the check can be off only through an explicit value, so explicita is set
    // here.
    if (temCa && !pedido.verificaNome)
        pedido.nomeDesligado = nomes.explicita;

    // The library takes ssl-enforce=0 over the program's own setting: with
    // the name check off too, a server without TLS would get the login in
    // plain text before the session could be refused.
    const TEstado exigencia = estados.value(exige);
    // "ssl-cert=c" with "ssl-enforce=0" is refused here when no name check is on. "ssl-ca=x" with
    // the same line passes, because the CA turns the check on.
    if (pedido.exigeTls() && !pedido.verificaNome && exigencia.explicita && !exigencia.ligada())
        recusa(*exigencia.explicita,
               QStringLiteral("turns off in the client library the TLS that %1 ask for, and a "
                              "server without TLS would get the login in plain text; remove "
                              "that line")
                   .arg(pedido.lista()),
               QStringLiteral("desliga na biblioteca cliente a exigência do TLS que %1 pedem, e "
                              "um servidor sem TLS receberia o login sem criptografia; retire "
                              "essa linha")
                   .arg(pedido.origens()));
    return pedido;
}

void confereCaminhosTls(const TPedidoTls& pedido, const QString&, const QString& pasta) {
    // Stops at the first option that fails, so a file with several wrong paths reports them one at
    // a time.
    for (const TOpcaoArquivo& o : pedido.caminhos) {
        const QString caminho = o.valor.value_or(QString());
        // The library opens a relative name from the current folder, the program's.
        const QFileInfo info(QDir(pasta).absoluteFilePath(caminho));
        // Keys ending in "path" (ssl-capath, tls-crlpath) name folders, the others files. The key
        // is tested as it was written, and both spellings share the ending.
        const bool pasta_ = o.chave.endsWith(QLatin1String("path"));
        QString falta;
        QString missing;
        // Has to come first: absoluteFilePath() of an empty name is the folder itself, which
        // exists and would pass for a capath.
        if (caminho.isEmpty()) {
            falta = QStringLiteral("está vazia");
            missing = QStringLiteral("is empty");
        } else if (!info.exists()) {
            falta = QStringLiteral("aponta para %1, que não existe").arg(info.filePath());
            missing = QStringLiteral("names %1, which does not exist").arg(info.filePath());
        } else if (pasta_ ? !info.isDir() : !info.isFile()) {
            falta = QStringLiteral("aponta para %1, que não é %2")
                        .arg(info.filePath(), pasta_ ? QStringLiteral("uma pasta")
                                                     : QStringLiteral("um arquivo comum"));
            missing = QStringLiteral("names %1, which is not a %2")
                          .arg(info.filePath(),
                               pasta_ ? QStringLiteral("folder") : QStringLiteral("regular file"));
        } else if (!info.isReadable()) {
            falta = QStringLiteral("aponta para %1, que não pode ser lido por este usuário")
                        .arg(info.filePath());
            missing = QStringLiteral("names %1, which this user cannot read").arg(info.filePath());
        }
        // Each branch above sets both texts, so testing one is enough.
        if (!falta.isEmpty())
            throw Erro(QStringLiteral("Option %1 of %2 %3; TLS is required, so the connection to "
                                      "the central database is not opened without it")
                           .arg(o.chave, o.onde(), missing),
                       QStringLiteral("A opção %1 de %2 %3; sem ela a conexão com o banco "
                                      "central não é aberta, pois o TLS é exigido.")
                           .arg(o.chave, o.onde(), falta));
    }
}

QString motivoFalhaTls(const TPedidoTls& pedido, unsigned int codigo, const QString& cliente,
                       const QString&) {
    // Empty means that this is no failure of a required TLS connection, and the caller has to
    // explain it some other way.
    if (!pedido.exigeTls() || codigo != CR_SSL_CONNECTION_ERROR)
        return QString();
    // The client's own message is the only thing here that tells a server without TLS from a
    // certificate or handshake failure, as both come with the same code.
    if (cliente.contains(QLatin1String("does not support"), Qt::CaseInsensitive))
        return QStringLiteral("O servidor central não oferece TLS, que é exigido (%1); a conexão "
                              "foi recusada para que nada trafegue sem criptografia.")
            .arg(pedido.origens());
    return QStringLiteral("A conexão TLS exigida (%1) falhou: o certificado do servidor não foi "
                          "aceito (assinado por outra CA, ou emitido para outro nome) ou o TLS "
                          "não pôde ser estabelecido.")
        .arg(pedido.origens());
}

// Must run before the connection is opened, since these options act on the handshake.
void exigeTls(MYSQL* m, const TPedidoTls& pedido) {
    const my_bool sim = 1;
    // Required alone, the library still takes a server without TLS; with the
    // check it refuses one before sending anything.
    if (pedido.exigeTls() && mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &sim) != 0)
        throw Erro(QString::fromUtf8(mysql_error(m)));
    // Separate from the demand above because verificaNome can be false while TLS is required, for
    // example when the file switches the name check off.
    if (pedido.verificaNome && mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &sim) != 0)
        throw Erro(QString::fromUtf8(mysql_error(m)));
}

// Runs on a handle that is already connected. It returns quietly when the session meets the
// request and raises Erro otherwise; closing the handle is left to the caller.
void confereSessaoTls(MYSQL* m, const TPedidoTls& pedido, const QString&) {
    const QString servidor = QString::fromUtf8(mysql_get_host_info(m));
    // No cipher means that the session is not encrypted.
    if (!mysql_get_ssl_cipher(m)) {
        // The library's own view too: an option this reading did not see.
        my_bool daBiblioteca = 0;
        // A failed query counts as no demand by the library; the demand of pedido is still tested
        // on its own.
        if (mysql_get_optionv(m, MYSQL_OPT_SSL_ENFORCE, &daBiblioteca) != 0)
            daBiblioteca = 0;
        // Nobody asked for TLS, so a plain session is accepted.
        if (!pedido.exigeTls() && !daBiblioteca)
            return;
        if (!pedido.exigeTls())
            throw Erro(QStringLiteral("The central server at %1 offers no TLS, which the client "
                                      "library requires by the TLS options it read: refused")
                           .arg(servidor),
                       QStringLiteral("O servidor central em %1 não oferece TLS, que a "
                                      "biblioteca cliente exige pelas opções TLS que leu; a "
                                      "conexão foi recusada para que nada trafegue sem "
                                      "criptografia.")
                           .arg(servidor));
        throw semTls(pedido, servidor);
    }
    // The session is encrypted although the file did not ask for it, so there is no request to
    // compare it with.
    if (!pedido.exigeTls())
        return;
    // What the session was really checked against, after the library read
    // the file on its own: never less than the reading asked.
    my_bool nome = 0;
    // A failed query counts as an unchecked name, so a session that needed the check is refused
    // below. The two CA queries do likewise with a null pointer.
    if (mysql_get_optionv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &nome) != 0)
        nome = 0;
    const char* ca = nullptr;
    const char* caPasta = nullptr;
    if (mysql_get_optionv(m, MYSQL_OPT_SSL_CA, &ca) != 0)
        ca = nullptr;
    if (mysql_get_optionv(m, MYSQL_OPT_SSL_CAPATH, &caPasta) != 0)
        caPasta = nullptr;
    // An empty request matches whatever the session has. Otherwise the text must be identical, so
    // the same file under another spelling of its path does not match.
    const auto mesmo = [](const QString& pedido, const char* daSessao) {
        return pedido.isEmpty() || (daSessao && QString::fromUtf8(daSessao) == pedido);
    };
    if ((pedido.verificaNome && !nome) || !mesmo(pedido.ca, ca) || !mesmo(pedido.caPasta, caPasta))
        throw Erro(QStringLiteral("The TLS session with the central server at %1 was opened "
                                  "without the certificate and name check that %2 ask for (the "
                                  "client library read the file otherwise): refused")
                       .arg(servidor, pedido.lista()),
                   QStringLiteral("A sessão TLS com o servidor central em %1 foi aberta sem a "
                                  "verificação do certificado e do nome do servidor que %2 "
                                  "pedem (a biblioteca cliente leu o arquivo de outro modo); a "
                                  "conexão foi recusada.")
                       .arg(servidor, pedido.origens()));
    // Only reached by a session that passed every test above, so a refused connection leaves no
    // notice.
    if (pedido.nomeDesligado)
        guardaAviso(pedido);
}

// Hands the notice over and empties the store, so the caller that receives it is the only one that
// can report it.
std::optional<TAvisoTls> tomaAvisoTls() {
    const std::lock_guard<std::mutex> trava(g_avisoMutex);
    if (!g_aviso)
        return std::nullopt;
    // Set only when there was a notice, so calling this early does not keep a later one from being
    // stored.
    g_avisoDado = true;
    return std::exchange(g_aviso, std::nullopt);
}
