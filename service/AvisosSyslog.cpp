#include "AvisosSyslog.h"

#include "Citacao.h"

#include <sys/stat.h>
#include <syslog.h>

namespace {
// One report, one log line: the line breaks of a worded report become
// spaces, any other control character (a NUL would cut the line) "?".
QByteArray linha(const QString& texto) {
    QString s = texto;
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return semControles(s).toUtf8();
}
} // namespace

TAvisosSyslog::TAvisosSyslog(const QString& identificador)
    : m_identificador(identificador.toUtf8()) {
    // Without the journal on stderr the lines would only reach a syslog daemon
    // that may not be there; a copy on stderr keeps them visible.
    openlog(m_identificador.constData(), LOG_PID | (stderrEhJournal() ? 0 : LOG_PERROR),
            LOG_DAEMON);
}

TAvisosSyslog::~TAvisosSyslog() {
    closelog();
}

void TAvisosSyslog::mensagem(const QString& texto) {
    syslog(LOG_WARNING, "%s", linha(texto).constData());
}

void TAvisosSyslog::relataErro(const QString& texto) {
    syslog(LOG_ERR, "%s", linha(texto).constData());
}

void TAvisosSyslog::registra(const QString& texto) {
    syslog(LOG_NOTICE, "%s", linha(texto).constData());
}

bool TAvisosSyslog::stderrEhJournal() {
    const QByteArray valor = qgetenv("JOURNAL_STREAM");
    const qsizetype doisPontos = valor.indexOf(':');
    if (doisPontos < 0)
        return false;
    struct stat st {};
    if (fstat(2, &st) != 0)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    const qulonglong dispositivo = valor.left(doisPontos).toULongLong(&ok1);
    const qulonglong inode = valor.mid(doisPontos + 1).toULongLong(&ok2);
    return ok1 && ok2 && dispositivo == qulonglong(st.st_dev) && inode == qulonglong(st.st_ino);
}
