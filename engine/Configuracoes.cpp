#include "Configuracoes.h"

#include "Ansi.h"
#include "Cifra.h"
#include "Erro.h"

#include <QDir>
#include <QFile>
#include <limits>

namespace {
QString decifra(const QByteArray& linha) { return apara(deAnsi(descliptografa(linha))); }

QString caminho(const QString& pasta, const char* nome) {
    return QDir(pasta).filePath(QLatin1String(nome));
}

// A settings file is replaced whole, so a failed save never leaves half of one.
void gravaInteiro(const QString& arquivo, const QList<QByteArray>& linhas) {
    substituiArquivo(arquivo, linhas);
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

void grava_sistema(const QString& pasta, const QString& conta, const QString& ipFixo,
                   int segundos, bool trocaHttp) {
    gravaInteiro(caminho(pasta, "system.cfg"),
                 {cliptografa(paraAnsi(conta)), cliptografa(paraAnsi(ipFixo)),
                  cliptografa(paraAnsi(QString::number(segundos))), trocaHttp ? "S" : "N"});
}

void grava_bases(const QString& pasta, const QStringList& chaves) {
    QList<QByteArray> linhas;
    for (const QString& chave : chaves)
        linhas.append(cliptografa(paraAnsi(chave)));
    gravaInteiro(caminho(pasta, "bases.cfg"), linhas);
}

QStringList le_bases(const QString& pasta) {
    QStringList chaves;
    for (const QByteArray& linha : linhasDe(leArquivo(caminho(pasta, "bases.cfg"))))
        chaves.append(decifra(linha));
    return chaves;
}
