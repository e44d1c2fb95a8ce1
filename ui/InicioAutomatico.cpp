#include "InicioAutomatico.h"
#include "NomesArquivos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <syslog.h>
#include <unistd.h>

TSituacaoPasta situacaoDa(const QString& pastaPrograma) {
    TSituacaoPasta s;
    // access(2) asks the kernel as this user would write: group, ACLs and a
    // read-only or immutable folder included.
    s.podeGravar = ::access(QFile::encodeName(pastaPrograma).constData(), W_OK | X_OK) == 0;
    s.servicoAtivo =
        QFileInfo::exists(arquivoDaPasta(pastaPrograma, NomesArquivos::MARCADOR_SERVICO));
    return s;
}

std::optional<QString> motivoParaEncerrar(const QStringList& argumentos, const TSituacaoPasta& s,
                                          const QString& pastaPrograma) {
    if (!argumentos.contains(ARGUMENTO_AUTOSTART))
        return std::nullopt;
    // The service first: with it running, the desktop copy is not needed even
    // for a user who could write the folder.
    if (s.servicoAtivo)
        return QStringLiteral("Started by the session's autostart, NorvaleIP ends: the service "
                              "already publishes from %1 (servico_iniciado.txt is there)")
            .arg(pastaPrograma);
    if (!s.podeGravar)
        return QStringLiteral("Started by the session's autostart, NorvaleIP ends: this user "
                              "cannot write its folder %1 (members of the group norvaleip can)")
            .arg(pastaPrograma);
    return std::nullopt;
}

void registraNoSyslog(const QString& linha) {
    openlog("NorvaleIP", LOG_PID, LOG_USER);
    syslog(LOG_NOTICE, "%s", linha.toUtf8().constData());
    closelog();
}
