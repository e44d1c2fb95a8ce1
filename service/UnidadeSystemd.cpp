#include "UnidadeSystemd.h"

#include <QFileInfo>

namespace {
bool precisaAspas(const QString& s) {
    return s.contains(QLatin1Char(' ')) || s.contains(QLatin1Char('\t')) ||
           s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\'')) ||
           s.contains(QLatin1Char('\\'));
}

QString entreAspas(QString s) {
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}
} // namespace

QString caminhoUnidade(const QString& caminho) {
    // "%" starts a specifier in every unit setting.
    QString s = caminho;
    return s.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QString execStart(const QString& executavel) {
    // "$" would start a variable in a command line.
    const QString s = caminhoUnidade(executavel).replace(QLatin1Char('$'), QStringLiteral("$$"));
    return precisaAspas(s) ? entreAspas(s) : s;
}

QString itemListaUnidade(const QString& caminho) {
    // List settings split at blanks and take quotes; "$" means nothing there.
    const QString s = caminhoUnidade(caminho);
    return precisaAspas(s) ? entreAspas(s) : s;
}

QString textoUnidade(const TDefinicaoServico& servico) {
    const QString pasta = QFileInfo(servico.executavel).absolutePath();
    QString texto = QString::fromUtf8(MODELO_UNIDADE);
    texto.replace(QStringLiteral("@NORVALEIP_DESCRICAO@"), servico.nomeExibicao);
    texto.replace(QStringLiteral("@NORVALEIP_EXEC_START@"), execStart(servico.executavel));
    texto.replace(QStringLiteral("@NORVALEIP_PASTA_RW@"), itemListaUnidade(pasta));
    texto.replace(QStringLiteral("@NORVALEIP_PASTA@"), caminhoUnidade(pasta));
    return texto;
}
