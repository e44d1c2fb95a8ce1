#include "Logs.h"
#include "NomesArquivos.h"

#include "Ansi.h"
#include "ArquivosPasta.h"
#include "Citacao.h"

#include <QDir>

void TLogs::salva_log(const QString& s) const {
    grava(NomesArquivos::SALVA_LOG, s);
}
void TLogs::salva_log1(const QString& s) const {
    grava(NomesArquivos::SALVA_LOG1, s);
}
void TLogs::salva_log2(const QString& s) const {
    grava(NomesArquivos::SALVA_LOG2, s);
}

void TLogs::grava(const QString& nome, const QString& s) const {
    // One line whatever the message carries from a server, a file or a reply.
    gravaLinhas(arquivoDaPasta(m_pasta, nome), {paraAnsi(semControles(s))});
}
