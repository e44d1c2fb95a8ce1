#pragma once

#include "Avisos.h"

/// Messages and the default error report of the desktop program: modal
/// message boxes titled "NorvaleIP".
class TAvisosDesktop : public IAvisos {
public:
    void mensagem(const QString& texto) override;
    void relataErro(const QString& texto) override;
    /// The session's journal, through syslog: a note is never a box.
    void registra(const QString& texto) override;
    void mensagemDeErro(const QString& texto) override;
    QString textoDoErro(const std::exception& e) const override;
};
