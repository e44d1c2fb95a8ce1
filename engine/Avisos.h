#pragma once

#include "Erro.h"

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
    /// A failure the program expects and tells a person about (the
    /// connection boxes): a message, which a desktop shows as an error.
    virtual void mensagemDeErro(const QString& texto) { mensagem(texto); }
    /// The text under which this report shows an escaping error: the
    /// desktop shows a window's form, the service keeps the journal's.
    virtual QString textoDoErro(const std::exception& e) const { return mensagemDe(e); }
};
