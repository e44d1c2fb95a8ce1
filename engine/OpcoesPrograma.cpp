#include "OpcoesPrograma.h"
#include "NomesArquivos.h"

#include "ArquivoConexao.h"
#include "ArquivoOpcoes.h"

#include <optional>

namespace {
std::optional<QChar> letra(const QMap<QString, QString>& opcoes, const char* chave) {
    const QString valor = opcoes.value(QLatin1String(chave));
    if (valor.size() != 1 || valor[0] < QLatin1Char('A') || valor[0] > QLatin1Char('Z'))
        return std::nullopt;
    return valor[0];
}
} // namespace

QMap<QString, QString> opcoesDoPrograma(const QString& pastaPrograma) {
    const TLeituraOpcoes leitura =
        leArquivoOpcoes(arquivoConexao(pastaPrograma), pastaPrograma, grupoPrograma());
    QMap<QString, QString> opcoes;
    // What the library would drop is dropped here too: the open reports it.
    if (leitura.defeito)
        return opcoes;
    for (const TOpcaoArquivo& o : leitura.opcoes)
        opcoes.insert(o.chave, o.valor.value_or(QString()));
    return opcoes;
}

TOpcoesPrograma leOpcoesPrograma(const QString& pastaPrograma) {
    const QMap<QString, QString> opcoes = opcoesDoPrograma(pastaPrograma);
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
