#pragma once

#include <QString>

/// Messages for a person, and the program's default error report: message
/// boxes on the desktop, syslog in the service (which never waits for anyone).
class IAvisos {
public:
    virtual ~IAvisos() = default;
    virtual void mensagem(const QString& texto) = 0;
    virtual void relataErro(const QString& texto) = 0;
    /// A note for the program's log only, never shown in a window: the
    /// journal (syslog) in both programs.
    virtual void registra(const QString& texto) = 0;
};
