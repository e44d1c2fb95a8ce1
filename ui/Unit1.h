#pragma once

#include "Controlador.h"

#include <QWidget>

class IClienteHttp;
class IRelogio;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

/// The desktop program's main window. It shows what the scheduler decides
/// and forwards the person's actions to it; the timers and the publication
/// cycle live in the scheduler. Closing through the title bar hides it into
/// the notification area; only "Fechar" ends the program, or the close box
/// where there is no notification area.
class TForm1 : public QWidget, public IJanela {
    Q_OBJECT
public:
    /// Builds the window and runs the start-up sequence; an error there is
    /// reported and skips the remaining start-up steps, the window exists anyway.
    TForm1(QString pastaPrograma, IClienteHttp& http, IAvisos& avisos, const IRelogio& relogio,
           QWidget* pai = nullptr);
    ~TForm1() override;

    TControlador& controlador() { return m_controlador; }

    void mostraLultimo(const QString& legenda) override;
    void mostraXx(const QString& texto) override;
    void carregaFundo(const QString& arquivo) override;
    void mostraIcone() override;
    void escondeJanela() override;
    void pedeFechar() override;
    bool pedeLogin(QChar letraPar, QChar letraImpar) override;
    std::optional<TConfiguracaoEscolhida>
    mostraConfiguracoes(IConsultasConfiguracao& consultas) override;
    void ocupado(bool sim) override;

    // The design's handlers; each calls the scheduler under its guard.
    void Button1Click();
    void BitBtn1Click();
    void lultimoDblClick();
    void Sobre1Click();
    void Cool1DblClick();
    void Sair1Click();

    /// The desktop session is ending: the last published address is kept
    /// now, since the session may end the program without another word,
    /// and the close that follows ends the program as "Fechar" does.
    void sessaoTerminando();
    /// The exit steps of "Fechar", once, however the program ends.
    void passosDeSaida();

    /// 0: a close only hides the window; anything else: the program ends.
    int Tag = 0;

    QLabel* Image1 = nullptr;
    QLabel* lultimo = nullptr;
    QLabel* Label1 = nullptr;
    /// The outcome of the latest cycle, until the next one.
    QLabel* ldesfecho = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLineEdit* xx = nullptr;
    QSystemTrayIcon* Cool1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Sobre1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Sair1 = nullptr;

protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    void criaComponentes();
    void ligaComponentes();
    void mostraJanela();
    /// The window goes into the notification area, as the close box sends
    /// it; without one it stays, since nothing could bring it back.
    void escondeNaBandeja();
    /// The latest cycle's outcome: the window's line and the icon's hint.
    void mostraDesfecho(const TDesfecho& desfecho);
    /// The notification-area icon's hint and picture for that outcome.
    void mostraDesfechoNaBandeja(const QString& linha, bool falhou);
    /// Follows the notification area, which may come after the program
    /// (a panel started later at login), go away and come back: the window
    /// that waits for it goes into it as after start, and the window hidden
    /// in it comes back on screen when it goes. Qt signals neither, so a
    /// cheap timer asks (on X11, the owner of the tray selection).
    void acompanhaBandeja();
    void bandejaApareceu();
    void bandejaSumiu();

    IAvisos& m_avisos;
    const IRelogio& m_relogio;
    TControlador m_controlador;
    bool m_saiu = false;
    bool m_fechamentoProprio = false;
    QTimer* m_vigiaBandeja = nullptr;
    bool m_bandejaVista = false;
    /// On screen only because no notification area could take the window.
    bool m_esperaBandeja = false;
};
