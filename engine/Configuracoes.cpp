#include "Configuracoes.h"
#include "NomesArquivos.h"

#include "Ansi.h"
#include "ArquivosPasta.h"
#include "Cifra.h"
#include "Erro.h"
#include "Mensagens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString decifra(const QByteArray& linha) {
    return apara(deAnsi(descliptografa(linha)));
}

} // namespace

std::optional<TLinhasSistema> le_sistema(const QString& pasta) {
    const QString arquivo = arquivoDaPasta(pasta, NomesArquivos::SISTEMA);
    if (!QFile::exists(arquivo))
        return std::nullopt;
    const QList<QByteArray> linhas = linhasDe(leArquivo(arquivo, LimitesArquivos::SISTEMA));
    auto linha = [&](int i) { return i < linhas.size() ? linhas.at(i) : QByteArray(); };
    return TLinhasSistema{decifra(linha(0)), decifra(linha(1)), decifra(linha(2)),
                          deAnsi(linha(3))};
}

int intervaloDe(const QString& refresh) {
    const std::optional<qint64> segundos = inteiroEstrito(refresh);
    if (!segundos)
        throw Erro(QStringLiteral("Refresh interval '%1' in system.cfg is not a whole number")
                       .arg(refresh),
                   Mensagens::campoNaoNumero(Mensagens::CAMPO_REFRESH_GRAVADO, refresh) +
                       Mensagens::REFRESH_PADRAO_VALE);
    // What the configuration dialog can set; anything else would poll the
    // echo service every couple of seconds or never publish again.
    if (*segundos < REFRESH_MINIMO || *segundos > REFRESH_MAXIMO)
        throw Erro(QStringLiteral("Refresh interval %1 s in system.cfg is outside %2 to %3 s")
                       .arg(*segundos)
                       .arg(REFRESH_MINIMO)
                       .arg(REFRESH_MAXIMO),
                   Mensagens::refreshForaDaFaixa(*segundos, REFRESH_MINIMO, REFRESH_MAXIMO) +
                       Mensagens::REFRESH_PADRAO_VALE);
    return static_cast<int>(*segundos * 1000);
}

void ler_configuracoes(const QString& pasta, TConfiguracoes& c) {
    std::optional<TLinhasSistema> linhas;
    try {
        linhas = le_sistema(pasta);
    } catch (const Erro&) {
        // Unreadable: nothing changes but the timer, which gets a sane
        // interval so that the cycles (and their retry of this read) go on.
        c.intervaloMs = REFRESH_PADRAO * 1000;
        throw;
    }
    if (!linhas) {
        c.aluguel.clear();
        c.ip_fixo.clear();
        c.troca_http = QStringLiteral("N");
        c.intervaloMs = REFRESH_PADRAO * 1000;
        c.lidas = true;
        return;
    }
    // The account, the fixed address and the switch take their new values
    // even when the refresh line is damaged; that line alone falls back to
    // 300 s, and its error is still raised.
    c.aluguel = linhas->conta;
    c.ip_fixo = linhas->ipFixo;
    c.troca_http = linhas->trocaHttp;
    c.lidas = true;
    try {
        c.intervaloMs = intervaloDe(linhas->refresh);
    } catch (const Erro&) {
        c.intervaloMs = REFRESH_PADRAO * 1000;
        throw;
    }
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
    substituiArquivo(arquivoDaPasta(pasta, NomesArquivos::SISTEMA),
                     linhasSistema(conta, ipFixo, segundos, trocaHttp, sorteio));
}

void grava_bases(const QString& pasta, const QStringList& chaves, const SorteioDigito& sorteio) {
    substituiArquivo(arquivoDaPasta(pasta, NomesArquivos::BASES), linhasBases(chaves, sorteio));
}

TConfiguracoes configuracoesDe(const TConfiguracaoEscolhida& escolha) {
    // What the files would give back: the code page drops what it cannot
    // hold, and the reading trims.
    const auto comoLido = [](const QString& texto) { return apara(deAnsi(paraAnsi(texto))); };
    TConfiguracoes c;
    c.aluguel = comoLido(escolha.conta);
    c.ip_fixo = comoLido(escolha.ipFixo);
    c.troca_http = escolha.trocaHttp ? QStringLiteral("S") : QStringLiteral("N");
    c.intervaloMs = intervaloDe(QString::number(escolha.segundos));
    c.lidas = true;
    return c;
}

void grava_configuracao(const QString& pasta, const TConfiguracaoEscolhida& escolha,
                        const SorteioDigito& sorteio) {
    const QString sistema = arquivoDaPasta(pasta, NomesArquivos::SISTEMA);
    const QList<QByteArray> novoSistema =
        linhasSistema(escolha.conta, escolha.ipFixo, escolha.segundos, escolha.trocaHttp, sorteio);
    const QList<QByteArray> novasBases = linhasBases(escolha.chaves, sorteio);
    // What to put back. A system.cfg that cannot be read stops the save
    // before anything is replaced.
    std::optional<QList<QByteArray>> anterior;
    if (QFileInfo::exists(sistema))
        anterior = pedacosCrLf(leArquivo(sistema, LimitesArquivos::SISTEMA));

    substituiArquivo(sistema, novoSistema);
    try {
        substituiArquivo(arquivoDaPasta(pasta, NomesArquivos::BASES), novasBases);
    } catch (const Erro& e) {
        // The new account beside the previous account's bases would make the
        // next cycle publish this site's address into rows it never chose.
        try {
            if (anterior)
                substituiArquivo(sistema, *anterior);
            else if (!QFile::remove(sistema))
                throw Erro(QStringLiteral("Cannot remove %1").arg(sistema),
                           Mensagens::naoRemoveu(sistema));
        } catch (const Erro& volta) {
            throw Erro(QStringLiteral("%1; the previous %2 could not be put back: %3")
                           .arg(e.mensagem(), sistema, volta.mensagem()),
                       Mensagens::sistemaSemVolta(e.naJanela(), sistema, volta.naJanela()));
        }
        throw;
    }
}

QStringList le_bases(const QString& pasta) {
    const QString arquivo = arquivoDaPasta(pasta, NomesArquivos::BASES);
    // Only the dialog's save writes it: a folder without one was never
    // configured, and the person is told where that is done.
    const QFileInfo info(arquivo);
    if (!info.exists() && !info.isSymLink() && QFileInfo(pasta).isDir())
        throw Erro(QStringLiteral("Cannot read %1: the file does not exist (the folder is not "
                                  "configured yet)")
                       .arg(arquivo),
                   Mensagens::naoConfigurado(arquivo));
    QStringList chaves;
    for (const QByteArray& linha : linhasDe(leArquivo(arquivo, LimitesArquivos::BASES)))
        chaves.append(decifra(linha));
    return chaves;
}
