#include "ArquivoConexao.h"
#include "NomesArquivos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace {
std::atomic<bool> aceitaCredencial{false};
}

void aceitaCredencialServico() {
    aceitaCredencial = true;
}

QString arquivoConexao(const QString& pasta) {
    if (aceitaCredencial) {
        const QByteArray credenciais = qgetenv("CREDENTIALS_DIRECTORY");
        if (!credenciais.isEmpty()) {
            const QString arquivo =
                QDir(QFile::decodeName(credenciais)).absoluteFilePath(NomesArquivos::CONEXAO);
            // A name there that leads nowhere is no credential; anything else
            // passes the same checks as the folder's file.
            if (QFileInfo::exists(arquivo) || QFileInfo(arquivo).isSymLink())
                return arquivo;
        }
    }
    return QDir(pasta).absoluteFilePath(NomesArquivos::CONEXAO);
}
