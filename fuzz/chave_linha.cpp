// The key read back from a branch line as the settings dialog builds it.
#include "Texto.h"
#include "Unit2.h"
#include "Verifica.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {
QString pedaco(FuzzedDataProvider& d, size_t maximo) {
    return QString::fromStdString(d.ConsumeRandomLengthString(maximo));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider d(dados, tamanho);
    const QString filial = pedaco(d, 20);
    const QString descricao = pedaco(d, 40);
    const QString nome = pedaco(d, 60);
    const QString cnpj = pedaco(d, 40);
    // Up to 999: the key is read as at most 1000 characters, "]" included.
    QString chave = QString::fromUtf8(d.ConsumeRemainingBytesAsString());
    if (chave.size() > 999)
        chave.truncate(999);

    const QString marca = QStringLiteral("[Controle:");
    const QString antes = STRZERO(filial, 6) + QStringLiteral("-") +
                          TAM(descricao, 8, QStringLiteral(" ")) + QStringLiteral(" => ") +
                          TAM(nome, 30, QStringLiteral(" ")) + QStringLiteral(" Cnpj: ") +
                          TAM(cnpj, 18, QStringLiteral(" ")) + QStringLiteral(" ") + marca;
    // The reader takes the first marker: a line whose visible part already
    // holds one carries no readable key, and is not what the property covers.
    if (antes.indexOf(marca) != antes.size() - marca.size())
        return 0;
    const QString linha = antes + chave + QStringLiteral("]");
    const QString lida = TForm2::chaveDaLinha(linha);
    VERIFICA(lida == chave, linha + " -> " + lida);
    return 0;
}
