/*
 * Turns the command line into one action on the service and the outcome into an exit status.
 * leLinhaComando picks the action; executaAplicacao then hands an installation or removal to
 * registra, which turns a std::exception into status 1, or returns what the service's own executa
 * gives.
 */
#include "AplicacaoServico.h"

#include "Erro.h"
#include "UnitServico.h"

#include <cstdio>

namespace {
// A switch is the word itself, optionally after one "/" or "-", in any case.
bool temChave(const QStringList& argumentos, const QString& chave) {
    for (const QString& a : argumentos) {
        // A lone "/" or "-" is kept whole, and one prefix at most is removed: "-install" matches
        // INSTALL, while "--install" leaves "-install" and does not.
        const bool prefixo = a.size() > 1 && (a[0] == QLatin1Char('/') || a[0] == QLatin1Char('-'));
        if (a.mid(prefixo ? 1 : 0).compare(chave, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void escreve(std::FILE* destino, const QString& texto) {
    std::fputs((texto + QLatin1Char('\n')).toLocal8Bit().constData(), destino);
    std::fflush(destino);
}

int registra(TNorvaleIPServico& servico, bool instalar, bool silencioso) {
    try {
        if (instalar)
            servico.instala();
        else
            servico.desinstala();
    } catch (const std::exception& e) {
        // SILENT hides the text only; the exit status still tells a script that it failed.
        if (!silencioso)
            escreve(stderr,
                    QStringLiteral("Service \"%1\" failed to %2 with error: \"%3\"")
                        .arg(TNorvaleIPServico::DisplayName,
                             instalar ? QStringLiteral("install") : QStringLiteral("uninstall"),
                             mensagemDe(e)));
        return 1;
    }
    if (!silencioso)
        escreve(stdout, instalar ? QStringLiteral("Service installed successfully")
                                 : QStringLiteral("Service uninstalled successfully"));
    return 0;
}
} // namespace

TLinhaComando leLinhaComando(const QStringList& argumentos) {
    TLinhaComando linha;
    linha.silencioso = temChave(argumentos, QStringLiteral("SILENT"));
    // Whole words are compared, so UNINSTALL does not count as INSTALL.
    if (temChave(argumentos, QStringLiteral("INSTALL")))
        linha.acao = TAcaoServico::Instala;
    else if (temChave(argumentos, QStringLiteral("UNINSTALL")))
        linha.acao = TAcaoServico::Desinstala;
    return linha;
}

int executaAplicacao(TNorvaleIPServico& servico, const QStringList& argumentos) {
    const TLinhaComando linha = leLinhaComando(argumentos);
    switch (linha.acao) {
    case TAcaoServico::Instala:
        return registra(servico, true, linha.silencioso);
    case TAcaoServico::Desinstala:
        return registra(servico, false, linha.silencioso);
    // Running happens below, outside the try block in registra, so an exception from executa goes
    // on to the caller.
    case TAcaoServico::Executa:
        break;
    }
    return servico.executa();
}
