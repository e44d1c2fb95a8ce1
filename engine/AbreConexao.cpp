#include "AbreConexao.h"

#include "Erro.h"
#include "Parada.h"

#include <exception>
#include <optional>

namespace {
/// Runs `passo`; returns what it raised, if anything: the English message
/// and the window wording (what salva.log and the message box show).
template <typename F> std::optional<Erro> tenta(F passo) {
    try {
        passo();
        return std::nullopt;
    } catch (const TParadaPedida&) {
        throw; // not a failed open: nothing to log
    } catch (const std::exception& e) {
        return Erro(mensagemDe(e), textoNaJanela(e));
    }
}
} // namespace

bool abreComFechamento(TConexao& db, const TLogs& logs, const QString& prefixoFechamento,
                       const QString& prefixoAbertura, QString* erroAbertura,
                       QString* erroNaJanela) {
    const std::optional<Erro> erro = tenta([&] { db.abrir(); });
    if (erroAbertura)
        *erroAbertura = erro ? erro->mensagem() : QString();
    if (erroNaJanela)
        *erroNaJanela = erro ? erro->naJanela() : QString();
    if (!erro)
        return true;
    // A half-made connection must not linger until the next attempt.
    if (const std::optional<Erro> erroFechamento = tenta([&] { db.fechar(); }))
        logs.salva_log1(prefixoFechamento + erroFechamento->naJanela());
    // Outside any catch: a log that cannot be written reaches the caller.
    logs.salva_log(prefixoAbertura + erro->naJanela());
    return false;
}
