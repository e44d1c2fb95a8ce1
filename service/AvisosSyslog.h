#pragma once

#include "Avisos.h"

#include <QByteArray>

/// The service's messages and error report go to syslog: a service never
/// waits for anyone to close a message box. When stderr is not already the
/// journal, every line is copied to stderr too.
class TAvisosSyslog : public IAvisos {
public:
    /// `identificador` names the lines in the log: the executable's name.
    explicit TAvisosSyslog(const QString& identificador);
    ~TAvisosSyslog() override;
    TAvisosSyslog(const TAvisosSyslog&) = delete;
    TAvisosSyslog& operator=(const TAvisosSyslog&) = delete;

    /// LOG_WARNING: what the desktop would have shown in a message box.
    void mensagem(const QString& texto) override;
    /// LOG_ERR: every error that reaches the default error report.
    void relataErro(const QString& texto) override;
    /// LOG_NOTICE: what the service tells about itself, no fault.
    void registra(const QString& texto) override;

    /// True when stderr is the stream systemd connected to the journal
    /// (JOURNAL_STREAM names its device and inode).
    static bool stderrEhJournal();

private:
    QByteArray m_identificador; // openlog keeps the pointer, not a copy
};
