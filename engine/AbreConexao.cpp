#include "AbreConexao.h"

#include "Erro.h"
#include "Parada.h"

#include <exception>
#include <optional>

namespace {
/// Runs `passo`; returns the window wording of what it raised, if anything:
/// what salva.log and the message box show, in Portuguese.
template <typename F> std::optional<QString> tenta(F passo) {
    try {
        passo();
        return std::nullopt;
    } catch (const TParadaPedida&) {
        throw; // not a failed open: nothing to log
    } catch (const std::exception& e) {
        return textoNaJanela(e);
    }
}
} // namespace

bool abreComFechamento(TConexao& db, const TLogs& logs, const QString& prefixoFechamento,
                       const QString& prefixoAbertura, QString* erroAbertura) {
    const std::optional<QString> erro = tenta([&] { db.abrir(); });
    if (!erro) {
        if (erroAbertura)
            erroAbertura->clear();
        return true;
    }
    // A half-made connection must not linger until the next attempt.
    if (const std::optional<QString> erroFechamento = tenta([&] { db.fechar(); }))
        logs.salva_log1(prefixoFechamento + *erroFechamento);
    if (erroAbertura)
        *erroAbertura = *erro;
    // Outside any catch: a log that cannot be written reaches the caller.
    logs.salva_log(prefixoAbertura + *erro);
    return false;
}
