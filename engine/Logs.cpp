#include "Logs.h"

#include "Ansi.h"

#include <QDir>

void TLogs::salva_log(const QString& s) const { grava("salva.log", s); }
void TLogs::salva_log1(const QString& s) const { grava("salva1.log", s); }
void TLogs::salva_log2(const QString& s) const { grava("salva2.log", s); }

void TLogs::grava(const char* nome, const QString& s) const {
    gravaLinhas(QDir(m_pasta).filePath(QLatin1String(nome)), {paraAnsi(s)});
}
