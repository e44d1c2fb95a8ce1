#include "Configuracoes.h"

#include "Ansi.h"
#include "Cifra.h"
#include "Erro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <limits>

namespace {
QString decifra(const QByteArray& linha) { return apara(deAnsi(descliptografa(linha))); }

QString caminho(const QString& pasta, const char* nome) {
    return QDir(pasta).filePath(QLatin1String(nome));
}

// A settings file is replaced whole, so a failed save never leaves half of one.
void gravaInteiro(const QString& arquivo, const QList<QByteArray>& linhas) {
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly))
        throw Erro(QStringLiteral("Cannot create %1: %2").arg(arquivo, f.errorString()));
    for (const QByteArray& linha : linhas)
        f.write(linha + "\r\n");
    if (!f.commit())
        throw Erro(QStringLiteral("Cannot write %1: %2").arg(arquivo, f.errorString()));
}
} // namespace

std::optional<TLinhasSistema> le_sistema(const QString& pasta) {
    const QString arquivo = caminho(pasta, "system.cfg");
    if (!QFile::exists(arquivo))
        return std::nullopt;
    const QList<QByteArray> linhas = linhasDe(leArquivo(arquivo));
    auto linha = [&](int i) { return i < linhas.size() ? linhas.at(i) : QByteArray(); };
    return TLinhasSistema{decifra(linha(0)), decifra(linha(1)), decifra(linha(2)),
                          deAnsi(linha(3))};
}

int intervaloDe(const QString& refresh) {
    qint64 segundos = 0;
    try {
        segundos = paraInteiro(refresh);
    } catch (const Erro& e) {
        throw Erro(QStringLiteral("Refresh interval in system.cfg: %1").arg(e.mensagem()));
    }
    const qint64 ms = segundos * 1000;
    if (ms > std::numeric_limits<int>::max() || ms < std::numeric_limits<int>::min())
        throw Erro(QStringLiteral("Refresh interval '%1' in system.cfg is out of range").arg(refresh));
    return static_cast<int>(ms);
}

void ler_configuracoes(const QString& pasta, TConfiguracoes& c) {
    const std::optional<TLinhasSistema> linhas = le_sistema(pasta);
    if (!linhas) {
        c.aluguel.clear();
        c.ip_fixo.clear();
        c.troca_http = QStringLiteral("N");
        c.intervaloMs = 300 * 1000;
        return;
    }
    // A damaged file changes nothing: half-read settings would publish its
    // garbage as an address to the account it names.
    const int intervaloMs = intervaloDe(linhas->refresh);
    c.aluguel = linhas->conta;
    c.ip_fixo = linhas->ipFixo;
    c.troca_http = linhas->trocaHttp;
    c.intervaloMs = intervaloMs;
}

namespace {
QList<QByteArray> linhasSistema(const QString& conta, const QString& ipFixo, int segundos,
                                bool trocaHttp, const SorteioDigito& sorteio) {
    return {cliptografa(paraAnsi(conta), sorteio), cliptografa(paraAnsi(ipFixo), sorteio),
            cliptografa(paraAnsi(QString::number(segundos)), sorteio), trocaHttp ? "S" : "N"};
}

// Cut only at CR LF, so that rewriting the pieces with CR LF gives the same
// bytes back (lone CR or LF included); only a missing final CR LF is added.
QList<QByteArray> pedacosCrLf(const QByteArray& conteudo) {
    QList<QByteArray> pedacos;
    qsizetype inicio = 0;
    while (inicio < conteudo.size()) {
        const qsizetype fim = conteudo.indexOf("\r\n", inicio);
        if (fim < 0) {
            pedacos.append(conteudo.mid(inicio));
            break;
        }
        pedacos.append(conteudo.mid(inicio, fim - inicio));
        inicio = fim + 2;
    }
    return pedacos;
}

QList<QByteArray> linhasBases(const QStringList& chaves, const SorteioDigito& sorteio) {
    QList<QByteArray> linhas;
    for (const QString& chave : chaves)
        linhas.append(cliptografa(paraAnsi(chave), sorteio));
    return linhas;
}
} // namespace

void grava_sistema(const QString& pasta, const QString& conta, const QString& ipFixo, int segundos,
                   bool trocaHttp, const SorteioDigito& sorteio) {
    gravaInteiro(caminho(pasta, "system.cfg"),
                 linhasSistema(conta, ipFixo, segundos, trocaHttp, sorteio));
}

void grava_bases(const QString& pasta, const QStringList& chaves, const SorteioDigito& sorteio) {
    gravaInteiro(caminho(pasta, "bases.cfg"), linhasBases(chaves, sorteio));
}

void grava_configuracao(const QString& pasta, const QString& conta, const QString& ipFixo,
                        int segundos, bool trocaHttp, const QStringList& chaves,
                        const SorteioDigito& sorteio) {
    const QString sistema = caminho(pasta, "system.cfg");
    const QList<QByteArray> novoSistema =
        linhasSistema(conta, ipFixo, segundos, trocaHttp, sorteio);
    const QList<QByteArray> novasBases = linhasBases(chaves, sorteio);
    // What to put back. A system.cfg that cannot be read stops the save
    // before anything is replaced.
    std::optional<QList<QByteArray>> anterior;
    if (QFileInfo::exists(sistema))
        anterior = pedacosCrLf(leArquivo(sistema));

    gravaInteiro(sistema, novoSistema);
    try {
        gravaInteiro(caminho(pasta, "bases.cfg"), novasBases);
    } catch (const Erro& e) {
        // The new account beside the previous account's bases would make the
        // next cycle publish this site's address into rows it never chose.
        try {
            if (anterior)
                gravaInteiro(sistema, *anterior);
            else if (!QFile::remove(sistema))
                throw Erro(QStringLiteral("Cannot remove %1").arg(sistema));
        } catch (const Erro& volta) {
            throw Erro(QStringLiteral("%1; the previous %2 could not be put back: %3")
                           .arg(e.mensagem(), sistema, volta.mensagem()));
        }
        throw;
    }
}

QStringList le_bases(const QString& pasta) {
    QStringList chaves;
    for (const QByteArray& linha : linhasDe(leArquivo(caminho(pasta, "bases.cfg"))))
        chaves.append(decifra(linha));
    return chaves;
}
