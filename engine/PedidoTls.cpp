#include "PedidoTls.h"

#include "Ansi.h"
#include "ArquivosPasta.h"
#include "Erro.h"
#include "OpcoesPrograma.h"

#include <QDir>
#include <QFileInfo>
#include <errmsg.h>
#include <mysql.h>

namespace {
// The library nests includes less deeply; a loop ends here.
constexpr int maiorProfundidade = 8;

const QStringList gruposLidos = {QStringLiteral("client"), QStringLiteral("client-server"),
                                 QStringLiteral("client-mariadb")};

bool ehTls(const QString& chave) {
    return chave.startsWith(QLatin1String("ssl")) || chave.startsWith(QLatin1String("tls"));
}

// Switches: given alone or with a true value they ask for TLS or for the
// check; "0", "off", "false" or "no" asks for nothing.
bool ehChave(const QString& chave) {
    static const QStringList chaves = {
        QStringLiteral("ssl"), QStringLiteral("ssl-enforce"), QStringLiteral("tls-enforce"),
        QStringLiteral("ssl-verify-server-cert"), QStringLiteral("tls-verify-peer")};
    return chaves.contains(chave);
}

bool desligada(const QString& valor) {
    static const QStringList falsos = {QStringLiteral("0"), QStringLiteral("off"),
                                       QStringLiteral("false"), QStringLiteral("no")};
    return falsos.contains(valor.trimmed().toLower());
}

bool pedeVerificacao(const QString& chave) {
    static const QStringList chaves = {QStringLiteral("ssl-ca"),
                                       QStringLiteral("tls-ca"),
                                       QStringLiteral("ssl-capath"),
                                       QStringLiteral("tls-capath"),
                                       QStringLiteral("ssl-verify-server-cert"),
                                       QStringLiteral("tls-verify-peer")};
    return chaves.contains(chave);
}

bool nomeiaCaminho(const QString& chave) {
    if (ehChave(chave)) // ssl-verify-server-cert ends like ssl-cert
        return false;
    static const QStringList sufixos = {QStringLiteral("-ca"),   QStringLiteral("-capath"),
                                        QStringLiteral("-cert"), QStringLiteral("-key"),
                                        QStringLiteral("-crl"),  QStringLiteral("-crlpath")};
    for (const QString& s : sufixos) {
        if (chave.endsWith(s))
            return true;
    }
    return false;
}

// The file and every file it includes, as the library would read them.
void juntaArquivos(const QString& arquivo, const QString& pasta, int profundidade,
                   QStringList& arquivos) {
    if (profundidade > maiorProfundidade || arquivos.contains(arquivo))
        return;
    arquivos << arquivo;
    QByteArray conteudo;
    try {
        conteudo = leArquivo(arquivo, LimitesArquivos::CONEXAO, TLink::Segue);
    } catch (const Erro&) {
        return;
    }
    for (const QByteArray& bruta : linhasDe(conteudo)) {
        const std::optional<TInclusao> inclusao =
            inclusaoDe(QString::fromUtf8(bruta).trimmed(), pasta);
        if (!inclusao)
            continue;
        if (!inclusao->ehPasta) {
            juntaArquivos(inclusao->caminho, pasta, profundidade + 1, arquivos);
            continue;
        }
        const QDir dir(inclusao->caminho);
        for (const QString& nome : dir.entryList({QStringLiteral("*.cnf")}, QDir::Files))
            juntaArquivos(dir.filePath(nome), pasta, profundidade + 1, arquivos);
    }
}
} // namespace

TPedidoTls lePedidoTls(const QString& cnf, const QString& pasta) {
    TPedidoTls pedido;
    QStringList arquivos;
    juntaArquivos(cnf, pasta, 0, arquivos);
    for (const QString& arquivo : arquivos) {
        for (const QString& grupo : gruposLidos) {
            const QMap<QString, QString> opcoes = leGrupoOpcoes(arquivo, grupo);
            for (auto o = opcoes.cbegin(); o != opcoes.cend(); ++o) {
                const QString& chave = o.key();
                if (!ehTls(chave) || (ehChave(chave) && desligada(o.value())))
                    continue;
                if (!pedido.opcoes.contains(chave))
                    pedido.opcoes << chave;
                pedido.verifica = pedido.verifica || pedeVerificacao(chave);
                if (nomeiaCaminho(chave))
                    pedido.caminhos.append({chave, o.value()});
            }
        }
    }
    return pedido;
}

void confereCaminhosTls(const TPedidoTls& pedido, const QString& cnf, const QString& pasta) {
    for (const auto& [opcao, caminho] : pedido.caminhos) {
        // The library opens a relative name from the current folder, the program's.
        const QFileInfo info(QDir(pasta).absoluteFilePath(caminho));
        const bool pasta_ = opcao.endsWith(QLatin1String("path"));
        QString falta;
        if (caminho.isEmpty())
            falta = QStringLiteral("está vazia");
        else if (!info.exists())
            falta = QStringLiteral("aponta para %1, que não existe").arg(info.filePath());
        else if (pasta_ ? !info.isDir() : !info.isFile())
            falta = QStringLiteral("aponta para %1, que não é %2")
                        .arg(info.filePath(), pasta_ ? QStringLiteral("uma pasta")
                                                     : QStringLiteral("um arquivo comum"));
        else if (!info.isReadable())
            falta = QStringLiteral("aponta para %1, que não pode ser lido por este usuário")
                        .arg(info.filePath());
        if (!falta.isEmpty())
            throw Erro(QStringLiteral("A opção %1 de %2 %3; sem ela a conexão com o banco "
                                      "central não é aberta, pois o TLS é exigido.")
                           .arg(opcao, cnf, falta));
    }
}

QString motivoFalhaTls(const TPedidoTls& pedido, unsigned int codigo, const QString& cliente,
                       const QString& cnf) {
    if (!pedido.exigeTls() || codigo != CR_SSL_CONNECTION_ERROR)
        return QString();
    const QString onde =
        QStringLiteral("(opções %1 de %2, grupo [client])").arg(pedido.lista(), cnf);
    if (cliente.contains(QLatin1String("does not support"), Qt::CaseInsensitive))
        return QStringLiteral("O servidor central não oferece TLS, que é exigido %1; a conexão "
                              "foi recusada para que nada trafegue sem criptografia.")
            .arg(onde);
    return QStringLiteral("A conexão TLS exigida %1 falhou: o certificado do servidor não foi "
                          "aceito ou o TLS não pôde ser estabelecido.")
        .arg(onde);
}

void exigeTls(MYSQL* m, const TPedidoTls& pedido) {
    const my_bool sim = 1;
    // Required alone, the library still takes a server without TLS; with the
    // check it refuses one before sending anything.
    if (pedido.exigeTls() && mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &sim) != 0)
        throw Erro(QString::fromUtf8(mysql_error(m)));
    if (pedido.verifica && mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &sim) != 0)
        throw Erro(QString::fromUtf8(mysql_error(m)));
}

void confereSessaoTls(MYSQL* m, const TPedidoTls& pedido, const QString& cnf) {
    if (mysql_get_ssl_cipher(m))
        return;
    // The library's own view too: an option this reading did not see.
    my_bool daBiblioteca = 0;
    if (mysql_get_optionv(m, MYSQL_OPT_SSL_ENFORCE, &daBiblioteca) != 0)
        daBiblioteca = 0;
    if (!pedido.exigeTls() && !daBiblioteca)
        return;
    const QString opcoes =
        pedido.exigeTls() ? pedido.lista() : QStringLiteral("TLS lidas pela biblioteca cliente");
    throw Erro(semTls(opcoes, QString::fromUtf8(mysql_get_host_info(m)), cnf));
}

QString semTls(const QString& opcoes, const QString& servidor, const QString& cnf) {
    return QStringLiteral("O servidor central em %1 não oferece TLS, que é exigido (opções %2 de "
                          "%3, grupo [client]); a conexão foi recusada para que nada trafegue "
                          "sem criptografia.")
        .arg(servidor, opcoes, cnf);
}
