/*
 * Reads a MySQL option file line by line, as the client library would, and collects the options of
 * the groups meant for a client. leOpcoesCliente starts one TLeitor at depth 0; le() walks a file
 * and inclui() calls it again for an included one, so they share one list in reading order. Group
 * state belongs to a single call of le(): an included file starts outside any group, and the
 * including file then goes on in its own. An unreadable file adds nothing, while a line that would
 * make the library drop the rest raises Erro through every level.
 */
#include "OpcoesCliente.h"

#include "Ansi.h"
#include "ArquivosPasta.h"
#include "Erro.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The library nests deeper; the mode check refuses anything past this.
constexpr int maiorProfundidade = 8;

const QByteArray marcaUtf8("\xEF\xBB\xBF");

// The library tests characters with isspace() in the C locale.
bool espaco(char c) {
    // Spelled out so that the answer does not depend on the process locale, and so that a byte of
    // 0x80 or more, negative where char is signed, is simply no blank.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QByteArray semEspacoNoFim(QByteArray texto) {
    // Line ends count as blanks, so this also removes the "\n" or "\r\n" that le() leaves on a
    // line.
    while (!texto.isEmpty() && espaco(texto.back()))
        texto.chop(1);
    return texto;
}

bool grupoLido(const QByteArray& grupo) {
    // The match is exact: "[Client]" is not read, nor is "[ client]", since only blanks at the end
    // of the name are dropped.
    return grupo == "client" || grupo == "client-server" || grupo == "client-mariadb";
}

// The library's unquoting: a leading quote goes, and a quote ending the value
// too, whether or not they pair; then backslash escapes.
QString valorDe(QByteArray bruto) {
    if (!bruto.isEmpty() && (bruto.front() == '"' || bruto.front() == '\'')) {
        bruto.remove(0, 1);
        // A value that was one lone quote is empty by now, so back() needs this second test.
        if (!bruto.isEmpty() && (bruto.back() == '"' || bruto.back() == '\''))
            bruto.chop(1);
    }
    QByteArray valor;
    for (qsizetype i = 0; i < bruto.size(); ++i) {
        // A backslash in last place has nothing to escape and is kept.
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
            // An unknown escape keeps its backslash: \d stays two characters, while C:\temp
            // becomes "C:", a tab and "emp".
            valor += '\\';
            valor += c;
            break;
        }
    }
    return QString::fromUtf8(valor);
}

class TLeitor {
public:
    explicit TLeitor(QString pasta) : m_pasta(std::move(pasta)) {}

    // Appends one file's options to m_opcoes. Depths 0 to 8 are read and deeper ones return at
    // once, which also ends the recursion when files include each other.
    void le(const QString& arquivo, int profundidade) {
        if (profundidade > maiorProfundidade)
            return;
        QByteArray conteudo;
        // The try covers the reading alone, so an Erro about a file's content, even one raised in
        // an included file, still reaches the caller.
        try {
            conteudo = leArquivo(arquivo, LimitesArquivos::CONEXAO, TLink::Segue);
        } catch (const Erro&) {
            return;
        }
        if (conteudo.startsWith(marcaUtf8))
            throw Erro(QStringLiteral("O arquivo de configurações da conexão %1 começa com a marca "
                                      "de ordem de bytes do UTF-8 (BOM), com a qual a biblioteca "
                                      "cliente o ignora por inteiro; salve-o sem BOM (UTF-8 "
                                      "sem BOM ou ASCII).")
                           .arg(arquivo));
        bool achouGrupo = false;
        bool lendo = false;
        // Set when the last line that got past the comment tests began with a backslash; a
        // following line that begins with a quote is then read instead of skipped.
        bool escapada = false;
        QString grupo;
        int numero = 0;
        qsizetype inicio = 0;
        while (inicio < conteudo.size()) {
            const qsizetype lf = conteudo.indexOf('\n', inicio);
            const bool comFim = lf >= 0;
            const qsizetype fim = comFim ? lf + 1 : conteudo.size();
            // As the library reads it: with its line end.
            QByteArray linha = conteudo.mid(inicio, fim - inicio);
            // Moved on before the tests, because many of them leave by continue and would
            // otherwise meet the same line again.
            inicio = fim;
            ++numero;
            qsizetype p = 0;
            while (p < linha.size() && espaco(linha[p]))
                ++p;
            linha.remove(0, p);
            // A line that starts with a quote is skipped whole.
            if (!escapada && (linha.startsWith('"') || linha.startsWith('\'')))
                continue;
            // Handled before the group tests, so an include also works ahead of the first group
            // and inside groups that are not read.
            if (linha.startsWith('!')) {
                inclui(linha.mid(1), profundidade);
                continue;
            }
            if (linha.isEmpty() || linha.startsWith('#') || linha.startsWith(';'))
                continue;
            escapada = linha.startsWith('\\');
            if (linha.startsWith('[')) {
                const qsizetype fecha = linha.indexOf(']');
                if (fecha < 0)
                    throw descartado(arquivo, numero, QStringLiteral("um grupo sem \"]\""));
                // In "[client]" the bracket is at 7, so mid(1, 6) gives "client"; whatever follows
                // the bracket is ignored.
                const QByteArray nome = semEspacoNoFim(linha.mid(1, fecha - 1));
                achouGrupo = true;
                lendo = grupoLido(nome);
                grupo = QString::fromUtf8(nome);
                continue;
            }
            if (!achouGrupo)
                throw descartado(arquivo, numero,
                                 QStringLiteral("uma linha antes do primeiro grupo ([client])"));
            if (!lendo)
                continue;
            TOpcaoCliente o;
            o.arquivo = arquivo;
            o.grupo = grupo;
            o.linha = numero;
            const qsizetype igual = linha.indexOf('=');
            QByteArray chave = igual < 0 ? linha : semEspacoNoFim(linha.left(igual));
            if (igual < 0) {
                // Only a key with nothing at all after it reaches the library
                // as a key; with its line end (or a blank) it names nothing.
                o.semFimDeLinha = !comFim && !espaco(chave.back());
                chave = semEspacoNoFim(chave);
            } else {
                // Outer blanks go before valorDe sees the quotes, so blanks inside the quotes
                // survive.
                QByteArray valor = linha.mid(igual + 1);
                qsizetype v = 0;
                while (v < valor.size() && espaco(valor[v]))
                    ++v;
                o.valor = valorDe(semEspacoNoFim(valor.mid(v)));
            }
            // Only the key changes: "ssl_ca = my_ca.pem" gives the key ssl-ca and the value
            // my_ca.pem.
            chave.replace('_', '-');
            o.chave = QString::fromUtf8(chave);
            m_opcoes.push_back(std::move(o));
        }
    }

    std::vector<TOpcaoCliente> m_opcoes;

private:
    // "include FILE" or "includedir FOLDER": the word ends at the first
    // blank, the name is all that follows it, trailing blanks dropped.
    void inclui(const QByteArray& resto, int profundidade) {
        // Only a space ends the word; with a tab there instead, the word matches neither name
        // below and the line does nothing.
        const qsizetype espacoEm = resto.indexOf(' ');
        if (espacoEm < 0)
            return;
        const QByteArray palavra = resto.left(espacoEm);
        const QString alvo = QString::fromUtf8(semEspacoNoFim(resto.mid(espacoEm + 1)));
        if (alvo.isEmpty())
            return;
        const QString caminho = QDir(m_pasta).absoluteFilePath(alvo);
        if (palavra == "include")
            le(caminho, profundidade + 1);
        else if (palavra == "includedir")
            le(QDir(caminho).filePath(QStringLiteral("my.cnf")), profundidade + 1);
    }

    static Erro descartado(const QString& arquivo, int linha, const QString& oque) {
        return Erro(QStringLiteral("O arquivo de configurações da conexão %1 tem na linha %2 %3: "
                                   "a biblioteca cliente ignora dali em diante tudo o que o "
                                   "arquivo diz; corrija essa linha.")
                        .arg(arquivo)
                        .arg(linha)
                        .arg(oque));
    }

    QString m_pasta;
};
} // namespace

QString TOpcaoCliente::onde() const {
    return QStringLiteral("%1, grupo [%2]").arg(arquivo, grupo);
}

std::vector<TOpcaoCliente> leOpcoesCliente(const QString& cnf, const QString& pasta) {
    TLeitor leitor(pasta);
    leitor.le(cnf, 0);
    return std::move(leitor.m_opcoes);
}
