/*
 * Answers the configuration dialog by passing its requests to the functions that read and write
 * the folder's settings files and to those that query the central server over a borrowed
 * connection. Two methods add a rule: a missing key file reads as an empty list, and a fixed
 * address is checked before the save.
 */
#include "ConsultasConfiguracao.h"
#include "NomesArquivos.h"

#include "Ansi.h"
#include "Citacao.h"
#include "Mensagens.h"
#include "PegaIp.h"

#include <QFile>

// Keeps a reference to the connection, which must outlive this object.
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
    // The same rule the cycle applies to the fixed address, on the value
    // the cycle will read.
    const QString ip = apara(escolha.ipFixo);
    if (!ip.isEmpty()) {
        QString naJanela;
        const QString motivo = motivoNaoEndereco(ip, &naJanela);
        // An empty reason means the address was accepted.
        if (!motivo.isEmpty())
            throw ErroIpFixo(QStringLiteral("The fixed address %1 was not saved: it is not an IPv4 "
                                            "address (%2)")
                                 .arg(citacao(ip), motivo),
                             Mensagens::ipFixoRecusado(ip, naJanela));
    }
    // Receives the choice as entered; the trimmed copy served only the check.
    grava_configuracao(m_pasta, escolha);
}
