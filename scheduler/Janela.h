#pragma once

#include <QChar>
#include <QString>
#include <optional>

class IConsultasConfiguracao;
struct TConfiguracaoEscolhida;

/// What the scheduler asks of the window that shows it. The service runs
/// without one.
class IJanela {
public:
    virtual ~IJanela() = default;
    virtual void mostraLultimo(const QString& legenda) = 0;
    virtual void mostraXx(const QString& texto) = 0;
    /// Loads the background picture nip.bmp; raises Erro when it cannot.
    virtual void carregaFundo(const QString& arquivo) = 0;
    /// Raises Erro when there is no notification area to show it in.
    virtual void mostraIcone() = 0;
    virtual void escondeJanela() = 0;
    /// Asks the window to close, as its title-bar button would.
    virtual void pedeFechar() = 0;

    /// The supervisor's login, modal; true when the supervisor was admitted.
    virtual bool pedeLogin(QChar letraPar, QChar letraImpar) = 0;
    /// The configuration dialog, modal, answered by `consultas`; what it
    /// saved, or none when it closed without saving.
    virtual std::optional<TConfiguracaoEscolhida>
    mostraConfiguracoes(IConsultasConfiguracao& consultas) = 0;

    /// Blocking work (a cycle, a connection being opened) starts or ends:
    /// the desktop shows the wait cursor meanwhile.
    virtual void ocupado(bool /*sim*/) {}
};
