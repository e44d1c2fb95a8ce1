#include "ConsultasConfiguracao.h"
#include "NomesArquivos.h"

#include <QFile>

TConsultasConfiguracao::TConsultasConfiguracao(TConexao& conexao, QString pasta)
    : m_conexao(conexao), m_pasta(std::move(pasta)) {}

std::optional<TLinhasSistema> TConsultasConfiguracao::sistemaGravado() {
    return le_sistema(m_pasta);
}

QStringList TConsultasConfiguracao::chavesGravadas() {
    if (!QFile::exists(arquivoDaPasta(m_pasta, NomesArquivos::BASES)))
        return {};
    return le_bases(m_pasta);
}

std::vector<TFilialConta> TConsultasConfiguracao::basesDaConta(int conta) {
    return filiais_da_conta(m_conexao, conta);
}

QString TConsultasConfiguracao::nomeDaConta(int conta) {
    return nome_da_conta(m_conexao, conta);
}

std::vector<TContaAluguel> TConsultasConfiguracao::contas() {
    return contas_de_aluguel(m_conexao);
}

void TConsultasConfiguracao::grava(const TConfiguracaoEscolhida& escolha) {
    grava_configuracao(m_pasta, escolha);
}
