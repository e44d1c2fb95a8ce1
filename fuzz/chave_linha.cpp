// The key read back from a branch line as the settings dialog builds it.
#include "ContaAluguel.h"
#include "LinhaBase.h"
#include "Verifica.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {
QString pedaco(FuzzedDataProvider& d, size_t maximo) {
    return QString::fromStdString(d.ConsumeRandomLengthString(maximo));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider d(dados, tamanho);
    TFilialConta filial;
    filial.filial = pedaco(d, 20);
    filial.descricao = pedaco(d, 40);
    filial.nome = pedaco(d, 60);
    filial.cnpj = pedaco(d, 40);
    // Up to 999: the key is read as at most 1000 characters, "]" included.
    filial.chave = QString::fromUtf8(d.ConsumeRemainingBytesAsString());
    if (filial.chave.size() > 999)
        filial.chave.truncate(999);

    const QString marca = QStringLiteral("[Controle:");
    const QString linha = linhaDaFilial(filial);
    // The reader takes the first marker: a line whose visible part already
    // holds one carries no readable key, and is not what the property covers.
    const qsizetype inicioChave = linha.size() - filial.chave.size() - 1;
    if (linha.indexOf(marca) != inicioChave - marca.size())
        return 0;
    const QString lida = chaveDaLinha(linha);
    VERIFICA(lida == filial.chave, linha + " -> " + lida);
    return 0;
}
