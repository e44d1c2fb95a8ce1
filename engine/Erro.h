#pragma once

#include <QString>
#include <stdexcept>

/// The program's error: an exception that carries a message text.
/// Expected failures are caught where they happen and logged with a fixed
/// prefix followed by message(); the rest reach the default error report.
class Erro : public std::runtime_error {
public:
    explicit Erro(const QString& mensagem)
        : std::runtime_error(mensagem.toStdString()), m_mensagem(mensagem) {}
    const QString& mensagem() const noexcept { return m_mensagem; }

private:
    QString m_mensagem;
};

/// The message of any exception, as the logs and the error report show it.
inline QString mensagemDe(const std::exception& e) {
    if (auto* erro = dynamic_cast<const Erro*>(&e))
        return erro->mensagem();
    return QString::fromLocal8Bit(e.what());
}
