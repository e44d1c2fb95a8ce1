/*
 * Reads an option file and its includes into one TLeituraOpcoes, following the client library's
 * line rules, and judges the files that were opened. leArquivoOpcoes runs a TLeitor, whose le()
 * calls itself through inclui() for each include, so options and files pile up in reading order.
 * Problems met on the way are stored in the result and not thrown. They are raised later:
 * leOpcoesCliente throws the defeito, and recusaSeAberto throws for missing, exposed or unreadable
 * files and for includes nested too deep.
 */
#include "ArquivoOpcoes.h"

#include "Ansi.h"
#include "ArquivosPasta.h"
#include "Erro.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

namespace {
// The library nests deeper; the mode check refuses anything past this.
constexpr int maiorProfundidade = 8;

const QByteArray marcaUtf8("\xEF\xBB\xBF");

// The library tests characters with isspace() in the C locale.
bool espaco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QByteArray semEspacoNoFim(QByteArray texto) {
    while (!texto.isEmpty() && espaco(texto.back()))
        texto.chop(1);
    return texto;
}

// The name is compared whole. TLeitor has already dropped its trailing blanks, but a leading one
// stays, so "[ client]" does not match "client".
bool grupoLido(const TGruposLidos& grupos, const QByteArray& grupo) {
    const QString nome = QString::fromUtf8(grupo);
    return grupos.nomes.contains(nome,
                                 grupos.comoPrograma ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

// The program's group: an unquoted value ends at "#".
QByteArray semComentario(const QByteArray& valor) {
    // Must see the value before valorDe takes the quotes off: the opening quote is what tells it
    // to leave a "#" alone.
    if (valor.startsWith('"') || valor.startsWith('\''))
        return valor;
    const qsizetype cerquilha = valor.indexOf('#');
    // The blanks before the "#" go too: "abc # x" gives "abc".
    return cerquilha < 0 ? valor : semEspacoNoFim(valor.left(cerquilha));
}

// The library's unquoting: a leading quote goes, and a quote ending the value
// too, whether or not they pair; then backslash escapes.
QString valorDe(QByteArray bruto) {
    if (!bruto.isEmpty() && (bruto.front() == '"' || bruto.front() == '\'')) {
        bruto.remove(0, 1);
        // The value may have been a single quote character, now empty, and back() needs at least
        // one byte.
        if (!bruto.isEmpty() && (bruto.back() == '"' || bruto.back() == '\''))
            bruto.chop(1);
    }
    QByteArray valor;
    for (qsizetype i = 0; i < bruto.size(); ++i) {
        // A backslash in last place has nothing to escape and is kept as it is; this test also
        // keeps the read of the next byte within the value.
        if (bruto[i] != '\\' || i == bruto.size() - 1) {
            valor += bruto[i];
            continue;
        }
        const char c = bruto[++i];
        switch (c) {
        case 'n':
            valor += '\n';
            break;
        case 't':
            valor += '\t';
            break;
        case 'r':
            valor += '\r';
            break;
        case 'b':
            valor += '\b';
            break;
        case 's':
            valor += ' ';
            break;
        case '"':
        case '\'':
        case '\\':
            valor += c;
            break;
        default:
            // An unknown escape keeps its backslash, so in "C:\dir\new" the "\d" survives but the
            // "\n" turns into a line feed.
            valor += '\\';
            valor += c;
            break;
        }
    }
    return QString::fromUtf8(valor);
}

// One object serves a whole reading: every nested le() adds to the same m_leitura, while the
// current group and line number are locals of each call. An included file therefore starts outside
// any group, and the including file goes on in its own group afterwards.
class TLeitor {
public:
    TLeitor(QString pasta, TGruposLidos grupos)
        : m_pasta(std::move(pasta)), m_grupos(std::move(grupos)) {}

    void le(const QString& arquivo, int profundidade, bool exigido = true) {
        if (parou())
            return;
        // The file asked for has depth 0, so depth 8 is still read and depth 9 is not. This also
        // ends the recursion when a file includes itself.
        if (profundidade > maiorProfundidade) {
            m_leitura.aninhadoDemais = arquivo;
            return;
        }
        // Listed before it is read, so that recusaSeAberto also checks a file whose reading fails.
        m_leitura.arquivos.push_back({arquivo, exigido});
        QByteArray conteudo;
        try {
            // Follows a link, as the library does, but reads a regular file
            // only: a FIFO there must not hold the program.
            conteudo = leArquivo(arquivo, LimitesArquivos::CONEXAO, TLink::Segue);
        } catch (const Erro& e) {
            // Nothing was added since the push above, so back() is this file's entry. The failure
            // is kept there and the including file goes on with its next line.
            m_leitura.arquivos.back().falhaLeitura = e;
            return;
        }
        if (conteudo.startsWith(marcaUtf8)) {
            m_leitura.defeito = Erro(
                QStringLiteral("The connection's option file %1 starts with a UTF-8 byte-order "
                               "mark, with which the client library ignores it whole")
                    .arg(arquivo),
                QStringLiteral("O arquivo de configurações da conexão %1 começa com a marca "
                               "de ordem de bytes do UTF-8 (BOM), com a qual a biblioteca "
                               "cliente o ignora por inteiro; salve-o sem BOM (UTF-8 "
                               "sem BOM ou ASCII).")
                    .arg(arquivo));
            return;
        }
        bool achouGrupo = false;
        bool lendo = false;
        bool escapada = false;
        QString grupo;
        int numero = 0;
        qsizetype inicio = 0;
        // parou() is tested for every line because an include may have set defeito, which ends the
        // including files' reading as well.
        while (inicio < conteudo.size() && !parou()) {
            const qsizetype lf = conteudo.indexOf('\n', inicio);
            const bool comFim = lf >= 0;
            const qsizetype fim = comFim ? lf + 1 : conteudo.size();
            // As the library reads it: with its line end.
            QByteArray linha = conteudo.mid(inicio, fim - inicio);
            inicio = fim;
            ++numero;
            qsizetype p = 0;
            while (p < linha.size() && espaco(linha[p]))
                ++p;
            // A line of nothing but blanks is empty from here on, its line end included, and is
            // skipped below.
            linha.remove(0, p);
            // A line that starts with a quote is skipped whole.
            if (!escapada && (linha.startsWith('"') || linha.startsWith('\'')))
                continue;
            // Comes before the group tests, so an include works ahead of the first group and
            // inside a group that is not collected. Its options enter opcoes before those of the
            // lines after it.
            if (linha.startsWith('!')) {
                inclui(linha.mid(1), profundidade);
                continue;
            }
            if (linha.isEmpty() || linha.startsWith('#') || linha.startsWith(';'))
                continue;
            // Kept for a later line: after one that starts with a backslash, a line starting with
            // a quote is not skipped. Blank, comment, "!" and skipped quoted lines leave the flag
            // as it was.
            escapada = linha.startsWith('\\');
            if (linha.startsWith('[')) {
                const qsizetype fecha = linha.indexOf(']');
                if (fecha < 0) {
                    m_leitura.defeito =
                        descartado(arquivo, numero, QStringLiteral("a group without \"]\""),
                                   QStringLiteral("um grupo sem \"]\""));
                    return;
                }
                // For "[client]" fecha is 7, so six bytes are taken from position 1. Whatever
                // follows the "]" is ignored.
                const QByteArray nome = semEspacoNoFim(linha.mid(1, fecha - 1));
                achouGrupo = true;
                lendo = grupoLido(m_grupos, nome);
                grupo = QString::fromUtf8(nome);
                continue;
            }
            // Tested before lendo, which is false here too; the other way round, a line ahead of
            // all groups would be passed over without a defeito.
            if (!achouGrupo) {
                m_leitura.defeito = descartado(
                    arquivo, numero, QStringLiteral("a line before the first group ([client])"),
                    QStringLiteral("uma linha antes do primeiro grupo ([client])"));
                return;
            }
            if (!lendo)
                continue;
            TOpcaoArquivo o;
            o.arquivo = arquivo;
            o.grupo = grupo;
            o.linha = numero;
            // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
            const qsizetype igual = linha.indexOf('=');
            QByteArray chave = igual < 0 ? linha : semEspacoNoFim(linha.left(igual));
            if (igual < 0) {
                // Only a key with nothing at all after it reaches the library
                // as a key; with its line end (or a blank) it names nothing.
                o.semFimDeLinha = !comFim && !espaco(chave.back());
                // Trimmed only now, since the test above needs the key's original last byte. valor
                // stays unset, unlike "key=", which has a value that is empty.
                chave = semEspacoNoFim(chave);
            } else {
                QByteArray valor = linha.mid(igual + 1);
                qsizetype v = 0;
                while (v < valor.size() && espaco(valor[v]))
                    ++v;
                valor = semEspacoNoFim(valor.mid(v));
                // In the library's groups "x = /a b # c" gives "/a b # c"; in the program's group
                // it gives "/a b".
                o.valor = valorDe(m_grupos.comoPrograma ? semComentario(valor) : valor);
            }
            chave.replace('_', '-');
            o.chave = QString::fromUtf8(chave);
            m_leitura.opcoes.push_back(std::move(o));
        }
    }

    TLeituraOpcoes m_leitura;

private:
    // Only a defeito stops the reading. An unreadable file or an include nested too deep is noted,
    // and the remaining lines are still read.
    bool parou() const { return m_leitura.defeito.has_value(); }

    // "include FILE" or "includedir FOLDER": the word ends at the first
    // blank, the name is all that follows it, trailing blanks dropped.
    void inclui(const QByteArray& resto, int profundidade) {
        // Only a space ends the word; a line with a tab there and no space includes nothing.
        const qsizetype espacoEm = resto.indexOf(' ');
        if (espacoEm < 0)
            return;
        const QByteArray palavra = resto.left(espacoEm);
        const QString alvo = QString::fromUtf8(semEspacoNoFim(resto.mid(espacoEm + 1)));
        if (alvo.isEmpty())
            return;
        // An absolute name stays as it is. A relative one starts from m_pasta at every depth, not
        // from the folder of the including file.
        const QString caminho = QDir(m_pasta).absoluteFilePath(alvo);
        if (palavra == "include")
            le(caminho, profundidade + 1);
        else if (palavra == "includedir")
            le(QDir(caminho).filePath(QStringLiteral("my.cnf")), profundidade + 1, false);
    }

    // Builds the Erro without throwing it; the caller stores it in defeito and returns.
    static Erro descartado(const QString& arquivo, int linha, const QString& what,
                           const QString& oque) {
        return Erro(QStringLiteral("The connection's option file %1 has on line %2 %3: the client "
                                   "library ignores everything the file says from there on")
                        .arg(arquivo)
                        .arg(linha)
                        .arg(what),
                    QStringLiteral("O arquivo de configurações da conexão %1 tem na linha %2 %3: "
                                   "a biblioteca cliente ignora dali em diante tudo o que o "
                                   "arquivo diz; corrija essa linha.")
                        .arg(arquivo)
                        .arg(linha)
                        .arg(oque));
    }

    QString m_pasta;
    TGruposLidos m_grupos;
};
} // namespace

QString TOpcaoArquivo::onde() const {
    return QStringLiteral("%1, grupo [%2]").arg(arquivo, grupo);
}

TGruposLidos gruposCliente() {
    return {{QStringLiteral("client"), QStringLiteral("client-server"),
             QStringLiteral("client-mariadb")},
            false};
}

TGruposLidos grupoPrograma() {
    return {{QStringLiteral("norvaleip")}, true};
}

// Raises neither a defeito nor a failed read, so the caller has to look at defeito and hand the
// result to recusaSeAberto.
TLeituraOpcoes leArquivoOpcoes(const QString& cnf, const QString& pasta,
                               const TGruposLidos& grupos) {
    TLeitor leitor(pasta, grupos);
    leitor.le(cnf, 0);
    // The move is spelled out because a member of a local object would otherwise be copied on
    // return.
    return std::move(leitor.m_leitura);
}

// Looks at defeito alone. The file list, read failures and nesting mark are dropped here, so a
// file that could not be read just adds no options.
std::vector<TOpcaoArquivo> leOpcoesCliente(const QString& cnf, const QString& pasta) {
    TLeituraOpcoes leitura = leArquivoOpcoes(cnf, pasta, gruposCliente());
    if (leitura.defeito)
        throw *leitura.defeito;
    return std::move(leitura.opcoes);
}

// It may be a link (to a file kept elsewhere), but what it points at passes
// the rule, and it must be a regular file: the client library would wait
// forever on a FIFO. A refusal travels the failed open into salva.log and the
// message box, so it is worded in Portuguese for the site's IT person.
void recusaSeAberto(const TLeituraOpcoes& leitura) {
    for (const TArquivoLido& lido : leitura.arquivos) {
        const QFileInfo info(lido.caminho);
        // exists() is also false for a link that leads nowhere, so isSymLink() keeps such a link
        // in the check, where it is refused below.
        if (!lido.exigido && !info.exists() && !info.isSymLink())
            continue;
        // Through a link, the file that counts is the one it leads to.
        const QString nome =
            info.isSymLink()
                ? QStringLiteral("%1 (um link para %2)").arg(lido.caminho, info.canonicalFilePath())
                : lido.caminho;
        if (!info.exists() || !info.isFile())
            throw Erro(QStringLiteral("The connection's option file %1 does not exist or is not a "
                                      "regular file")
                           .arg(nome),
                       QStringLiteral("O arquivo de configurações da conexão %1 não existe ou não "
                                      "é um arquivo comum")
                           .arg(nome));
        const QFileDevice::Permissions p = info.permissions();
        // Mode 0644 is refused for its read bit for others, while 0640 and 0660 pass: the group's
        // rights are not tested.
        if (p & (QFileDevice::ReadOther | QFileDevice::WriteOther))
            throw Erro(QStringLiteral("The connection's option file %1 may be read or changed by "
                                      "any user; restrict it with chmod 640")
                           .arg(nome),
                       QStringLiteral("O arquivo de configurações da conexão %1 pode ser lido ou "
                                      "alterado por qualquer usuário; restrinja-o com chmod 640 "
                                      "(só o dono e o grupo do programa)")
                           .arg(nome));
        // Comes after the tests above, so a missing file or an open mode is reported first, and
        // what is left is a cause such as the size limit.
        if (lido.falhaLeitura)
            throw *lido.falhaLeitura;
    }
    // Files are judged first, so a refused file is reported ahead of the nesting. defeito is not
    // looked at here.
    if (leitura.aninhadoDemais)
        throw Erro(
            QStringLiteral("The connection's option file %1: !include nested too deep")
                .arg(*leitura.aninhadoDemais),
            QStringLiteral("Arquivo de configurações da conexão %1: !include aninhado demais")
                .arg(*leitura.aninhadoDemais));
}
