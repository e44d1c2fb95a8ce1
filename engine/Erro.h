#pragma once

#include <QString>
#include <stdexcept>

/// The program's error: an exception that carries a message text.
/// Expected failures are caught where they happen and logged with a fixed
/// prefix followed by message(); the rest reach the default error report.
///
/// An error may carry a second text for a window: the same fact worded in
/// Portuguese for the site's IT person, with what the program was doing and
/// what fixes it. The service's journal keeps the first.
class Erro : public std::runtime_error {
public:
    explicit Erro(const QString& mensagem, const QString& naJanela = {})
        : std::runtime_error(mensagem.toStdString()), m_mensagem(mensagem), m_janela(naJanela) {}
    const QString& mensagem() const noexcept { return m_mensagem; }
    /// What a window shows: the window's own text when there is one.
    const QString& naJanela() const noexcept { return m_janela.isEmpty() ? m_mensagem : m_janela; }

private:
    QString m_mensagem;
    QString m_janela;
};

/// The message of any exception, as the logs and the error report show it.
inline QString mensagemDe(const std::exception& e) {
    if (auto* erro = dynamic_cast<const Erro*>(&e))
        return erro->mensagem();
    return QString::fromLocal8Bit(e.what());
}

/// The text of any exception as a window shows it.
inline QString textoNaJanela(const std::exception& e) {
    if (auto* erro = dynamic_cast<const Erro*>(&e))
        return erro->naJanela();
    return QString::fromLocal8Bit(e.what());
}

/// Hands the exception being handled to `f` as a std::exception; anything
/// else that was thrown reads "Unknown error". Call only inside a catch block.
template <class F> auto comExcecaoAtual(F&& f) {
    try {
        throw;
    } catch (const std::exception& e) {
        return f(e);
    } catch (...) {
        return f(std::runtime_error("Unknown error"));
    }
}
