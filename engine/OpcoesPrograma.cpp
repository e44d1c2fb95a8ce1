#include "OpcoesPrograma.h"
#include "NomesArquivos.h"

#include "Ansi.h"
#include "ArquivosPasta.h"
#include "Erro.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {
QString normalizaChave(const QString& chave) {
    QString c = chave.trimmed().toLower();
    c.replace(QLatin1Char('_'), QLatin1Char('-'));
    return c;
}

QString tiraAspas(const QString& valor) {
    if (valor.size() >= 2) {
        const QChar a = valor.front();
        if ((a == QLatin1Char('"') || a == QLatin1Char('\'')) && valor.back() == a)
            return valor.mid(1, valor.size() - 2);
    }
    return valor;
}

// The client library also ends an unquoted value at a "#".
QString tiraComentario(const QString& valor) {
    if (valor.startsWith(QLatin1Char('"')) || valor.startsWith(QLatin1Char('\'')))
        return valor;
    const qsizetype cerquilha = valor.indexOf(QLatin1Char('#'));
    return cerquilha < 0 ? valor : valor.left(cerquilha).trimmed();
}

std::optional<QChar> letra(const QMap<QString, QString>& opcoes, const char* chave) {
    const QString valor = opcoes.value(QLatin1String(chave));
    if (valor.size() != 1 || valor[0] < QLatin1Char('A') || valor[0] > QLatin1Char('Z'))
        return std::nullopt;
    return valor[0];
}
} // namespace

namespace {
// The client library's own nesting limit is lower.
constexpr int maiorProfundidade = 8;

void leGrupoEm(const QString& arquivo, const QString& procurado, const QDir& base, int profundidade,
               QMap<QString, QString>& opcoes) {
    if (profundidade > maiorProfundidade)
        return;
    QByteArray conteudo;
    try {
        // The file may be a link, as for the client library, but only a
        // regular file is read: a FIFO there must not hold the program.
        conteudo = leArquivo(arquivo, LimitesArquivos::CONEXAO, TLink::Segue);
    } catch (const Erro&) {
        return;
    }
    bool dentro = false;
    const QList<QByteArray> linhas = linhasDe(conteudo);
    for (const QByteArray& bruta : linhas) {
        const QString linha = QString::fromUtf8(bruta).trimmed();
        if (linha.isEmpty() || linha.startsWith(QLatin1Char('#')) ||
            linha.startsWith(QLatin1Char(';')))
            continue;
        if (linha.startsWith(QLatin1Char('!'))) {
            const bool diretorio = linha.startsWith(QLatin1String("!includedir "));
            if (!diretorio && !linha.startsWith(QLatin1String("!include ")))
                continue;
            const QString alvo = base.absoluteFilePath(linha.mid(diretorio ? 12 : 9).trimmed());
            if (!diretorio) {
                leGrupoEm(alvo, procurado, base, profundidade + 1, opcoes);
                continue;
            }
            const QDir dir(alvo);
            for (const QString& nome :
                 dir.entryList({QStringLiteral("*.cnf")}, QDir::Files | QDir::Hidden, QDir::Name))
                leGrupoEm(dir.filePath(nome), procurado, base, profundidade + 1, opcoes);
            continue;
        }
        if (linha.startsWith(QLatin1Char('['))) {
            const qsizetype fim = linha.indexOf(QLatin1Char(']'));
            dentro = fim > 0 && linha.mid(1, fim - 1).trimmed().toLower() == procurado;
            continue;
        }
        if (!dentro)
            continue;
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        const QString chave = normalizaChave(igual < 0 ? linha : linha.left(igual));
        const QString valor =
            igual < 0 ? QString() : tiraAspas(tiraComentario(linha.mid(igual + 1).trimmed()));
        if (!chave.isEmpty())
            opcoes.insert(chave, valor);
    }
}
} // namespace

QMap<QString, QString> leGrupoOpcoes(const QString& arquivo, const QString& grupo) {
    QMap<QString, QString> opcoes;
    leGrupoEm(arquivo, grupo.trimmed().toLower(), QDir(QFileInfo(arquivo).absolutePath()), 0,
              opcoes);
    return opcoes;
}

TOpcoesPrograma leOpcoesPrograma(const QString& pastaPrograma) {
    const QMap<QString, QString> opcoes = leGrupoOpcoes(
        arquivoDaPasta(pastaPrograma, NomesArquivos::CONEXAO), QStringLiteral("norvaleip"));
    TOpcoesPrograma resultado;
    const std::optional<QChar> par = letra(opcoes, "letra-par");
    const std::optional<QChar> impar = letra(opcoes, "letra-impar");
    // Each letter alone may stay at its default, as long as the two differ.
    const QChar p = par.value_or(resultado.letraPar);
    const QChar i = impar.value_or(resultado.letraImpar);
    if (p != i) {
        resultado.letraPar = p;
        resultado.letraImpar = i;
    }
    return resultado;
}

std::optional<TInclusao> inclusaoDe(const QString& linha, const QString& pasta) {
    const bool ehPasta = linha.startsWith(QLatin1String("!includedir"));
    if (!ehPasta && !linha.startsWith(QLatin1String("!include")))
        return std::nullopt;
    const QString alvo = linha.mid(ehPasta ? 11 : 8).trimmed();
    if (alvo.isEmpty())
        return std::nullopt;
    return TInclusao{QDir(pasta).absoluteFilePath(alvo), ehPasta};
}
