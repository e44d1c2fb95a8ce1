#pragma once

#include <QString>

/// The last published address (`ultimo`) and the address label's value:
/// either an address text or one of the states the program marks with a
/// word. The marker texts exist only where the value meets a person or a
/// file (`legenda`, `daLinha`, `linhaDoArquivo`); inside the program the
/// state is a type, so no address text can be mistaken for a marker.
class TUltimoEndereco {
public:
    enum class Tipo {
        Endereco,       ///< a text from ultimo_ip.cfg or a publication (maybe empty)
        Off,            ///< a forced cycle found no address
        SemArquivo,     ///< ultimo_ip.cfg did not exist at start ("###Conf.###")
        ServicoIniciado ///< the service started: its next cycle publishes ("##@Conf.###")
    };

    /// The texts the label and ultimo_ip.cfg use for the marked states.
    static inline const QString TEXTO_OFF = QStringLiteral("off");
    static inline const QString TEXTO_SEM_ARQUIVO = QStringLiteral("###Conf.###");
    static inline const QString TEXTO_SERVICO = QStringLiteral("##@Conf.###");

    TUltimoEndereco() = default;
    static TUltimoEndereco endereco(const QString& texto) { return {Tipo::Endereco, texto}; }
    static TUltimoEndereco off() { return {Tipo::Off, {}}; }
    static TUltimoEndereco semArquivo() { return {Tipo::SemArquivo, {}}; }
    static TUltimoEndereco servicoIniciado() { return {Tipo::ServicoIniciado, {}}; }

    /// The value the first line of ultimo_ip.cfg holds: a text that reads as
    /// a marker is that state, anything else an address text (also empty).
    static TUltimoEndereco daLinha(const QString& linha) {
        if (linha == TEXTO_OFF)
            return off();
        if (linha == TEXTO_SEM_ARQUIVO)
            return semArquivo();
        if (linha == TEXTO_SERVICO)
            return servicoIniciado();
        return endereco(linha);
    }

    Tipo tipo() const { return m_tipo; }
    /// The text a person and ultimo_ip.cfg see.
    QString legenda() const {
        switch (m_tipo) {
        case Tipo::Endereco:
            return m_texto;
        case Tipo::Off:
            return TEXTO_OFF;
        case Tipo::SemArquivo:
            return TEXTO_SEM_ARQUIVO;
        case Tipo::ServicoIniciado:
            return TEXTO_SERVICO;
        }
        return m_texto;
    }
    /// ultimo_ip.cfg is written unless nothing was ever known.
    bool gravavel() const { return m_tipo != Tipo::SemArquivo; }
    /// True when `detectado` is this very address: the cycle has nothing new
    /// to publish. A marked state equals no detected address.
    bool igualA(const QString& detectado) const {
        return m_tipo == Tipo::Endereco && m_texto == detectado;
    }

    bool operator==(const TUltimoEndereco& o) const = default;

private:
    TUltimoEndereco(Tipo tipo, QString texto) : m_tipo(tipo), m_texto(std::move(texto)) {}

    Tipo m_tipo = Tipo::Endereco;
    QString m_texto;
};
