#pragma once

#include "Configuracoes.h"
#include "ContaAluguel.h"
#include "Erro.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TConexao;

/// Gravar with a fixed address that the address rule refuses: nothing was
/// saved, and the dialog asks for the field to be corrected.
class ErroIpFixo : public Erro {
public:
    using Erro::Erro;
};

/// What the configuration dialog may ask of the program while it is open:
/// the settings files as stored, the central look-ups of the account, and
/// the save. Plain values only, so the dialog never holds the connection.
/// Each call raises Erro when its file or statement fails.
class IConsultasConfiguracao {
public:
    virtual ~IConsultasConfiguracao() = default;
    /// system.cfg as stored; none when the file is missing.
    virtual std::optional<TLinhasSistema> sistemaGravado() = 0;
    /// The keys of bases.cfg; none when the file is missing.
    virtual QStringList chavesGravadas() = 0;
    /// The branches of account `conta`, by description, then branch.
    virtual std::vector<TFilialConta> basesDaConta(int conta) = 0;
    /// "fantasia => nome" of account `conta`; empty when there is none.
    virtual QString nomeDaConta(int conta) = 0;
    /// Every rental account, in the order the server returns them.
    virtual std::vector<TContaAluguel> contas() = 0;
    /// Saves the choice: system.cfg and bases.cfg as a pair. A fixed
    /// address (as the settings reader trims it) that is not empty and fails
    /// the address rule raises ErroIpFixo before anything is written: every
    /// cycle would end "off" with it.
    virtual void grava(const TConfiguracaoEscolhida& escolha) = 0;
};

/// The scheduler's answers: the settings files of `pasta` and the statements
/// of ContaAluguel.h over `conexao`, which the configuration flow keeps open
/// while the dialog runs.
class TConsultasConfiguracao final : public IConsultasConfiguracao {
public:
    TConsultasConfiguracao(TConexao& conexao, QString pasta);

    std::optional<TLinhasSistema> sistemaGravado() override;
    QStringList chavesGravadas() override;
    std::vector<TFilialConta> basesDaConta(int conta) override;
    QString nomeDaConta(int conta) override;
    std::vector<TContaAluguel> contas() override;
    void grava(const TConfiguracaoEscolhida& escolha) override;

private:
    TConexao& m_conexao;
    QString m_pasta;
};
