// system.cfg from arbitrary bytes: the reader refuses with Erro or gives
// settings that the writer stores and the reader gives back unchanged.
#include "Configuracoes.h"
#include "Erro.h"
#include "PastaFuzz.h"
#include "Verifica.h"

#include <QDir>
#include <QFile>
#include <cstdint>

namespace {
void grava(const QByteArray& conteudo) {
    QFile f(QDir(pastaFuzz()).filePath(QStringLiteral("system.cfg")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conteudo) != conteudo.size())
        violacao("system.cfg written", __FILE__, __LINE__, f.errorString());
}

bool temQuebra(const QString& s) {
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

QString descreve(const TConfiguracoes& c) {
    return QStringLiteral("[%1] [%2] [%3] %4")
        .arg(c.aluguel, c.ip_fixo, c.troca_http)
        .arg(c.intervaloMs);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QByteArray conteudo(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    grava(conteudo);
    TConfiguracoes lido;
    try {
        ler_configuracoes(pastaFuzz(), lido);
    } catch (const Erro&) {
        return 0;
    }

    // Every byte reads back as itself (Windows-1252 with the five unassigned
    // bytes kept), so only a deciphered CR or LF cannot be stored as one line.
    if (temQuebra(lido.aluguel) || temQuebra(lido.ip_fixo))
        return 0;
    // Lines 1 and 2 are trimmed on read, so they are stored as read; line 4
    // counts only as an exact "S", anything else is stored as "N"; the
    // interval was read as whole seconds, so the division is exact.
    grava_sistema(pastaFuzz(), lido.aluguel, lido.ip_fixo, lido.intervaloMs / 1000,
                  lido.troca_http == QStringLiteral("S"));
    TConfiguracoes relido;
    try {
        ler_configuracoes(pastaFuzz(), relido);
    } catch (const Erro& e) {
        violacao("written settings read back", __FILE__, __LINE__,
                 descreve(lido) + ": " + e.mensagem());
    }
    const QString esperado = descreve(lido) + " / " + descreve(relido);
    VERIFICA(relido.aluguel == lido.aluguel, esperado);
    VERIFICA(relido.ip_fixo == lido.ip_fixo, esperado);
    VERIFICA(relido.intervaloMs == lido.intervaloMs, esperado);
    VERIFICA(relido.troca_http == (lido.troca_http == QStringLiteral("S") ? QStringLiteral("S")
                                                                          : QStringLiteral("N")),
             esperado);
    return 0;
}
