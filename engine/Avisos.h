#pragma once

#include <QString>

/// Messages for a person, and the program's default error report: message
/// boxes on the desktop, syslog in the service (which never waits for anyone).
class IAvisos {
public:
    virtual ~IAvisos() = default;
    virtual void mensagem(const QString& texto) = 0;
    virtual void relataErro(const QString& texto) = 0;
};
