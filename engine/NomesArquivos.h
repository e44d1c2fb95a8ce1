#pragma once

#include <QDir>
#include <QString>

/// The files of the program's folder, by name: every layer that opens one
/// takes its name from here.
namespace NomesArquivos {
inline const QString SISTEMA = QStringLiteral("system.cfg");
inline const QString BASES = QStringLiteral("bases.cfg");
inline const QString ULTIMO_IP = QStringLiteral("ultimo_ip.cfg");
inline const QString TESTE_IP = QStringLiteral("teste_ip.cfg");
inline const QString CONEXAO = QStringLiteral("norvaleip.cnf");
inline const QString FUNDO = QStringLiteral("nip.bmp");
inline const QString FUNDO_LOGIN = QStringLiteral("AccessKeySystem.bmp");
inline const QString FOTO_USUARIO = QStringLiteral("user.bmp");
inline const QString MARCADOR_SERVICO = QStringLiteral("servico_iniciado.txt");
inline const QString SALVA_LOG = QStringLiteral("salva.log");
inline const QString SALVA_LOG1 = QStringLiteral("salva1.log");
inline const QString SALVA_LOG2 = QStringLiteral("salva2.log");
/// The sample the package installs beside the option file.
inline const QString CONEXAO_EXEMPLO = QStringLiteral("norvaleip.cnf.sample");
} // namespace NomesArquivos

/// The path of the file `nome` in the program's folder `pasta`.
inline QString arquivoDaPasta(const QString& pasta, const QString& nome) {
    return QDir(pasta).filePath(nome);
}
