// bases.cfg from arbitrary bytes: whatever keys the reader gives, the writer
// stores them so that the reader gives the same list again.
#include "Configuracoes.h"
#include "Erro.h"
#include "PastaFuzz.h"
#include "Verifica.h"

#include <QDir>
#include <QFile>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const QByteArray conteudo(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    {
        QFile f(QDir(pastaFuzz()).filePath(QStringLiteral("bases.cfg")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(conteudo) != conteudo.size())
            violacao("bases.cfg written", __FILE__, __LINE__, f.errorString());
    }
    QStringList chaves;
    try {
        chaves = le_bases(pastaFuzz());
    } catch (const Erro& e) {
        // The file is there and readable: nothing may refuse it.
        violacao("bases.cfg read", __FILE__, __LINE__, e.mensagem());
    }
    for (const QString& chave : chaves) {
        if (chave.contains(QLatin1Char('\r')) || chave.contains(QLatin1Char('\n')))
            return 0;
    }
    // Keys are trimmed on read, so the list read is already what a second
    // read of the written file gives: the comparison is exact.
    grava_bases(pastaFuzz(), chaves);
    const QStringList relidas = le_bases(pastaFuzz());
    VERIFICA(relidas == chaves, QStringLiteral("%1 keys read, %2 read back; input %3")
                                    .arg(chaves.size())
                                    .arg(relidas.size())
                                    .arg(hex(conteudo)));
    return 0;
}
