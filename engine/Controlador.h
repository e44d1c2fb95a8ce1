#pragma once

#include "Publicacao.h"
#include "Temporizador.h"

#include <QObject>
#include <functional>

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
};

/// Messages for a person, and the program's default error report: message
/// boxes on the desktop, syslog in the service (which never waits for anyone).
class IAvisos {
public:
    virtual ~IAvisos() = default;
    virtual void mensagem(const QString& texto) = 0;
    virtual void relataErro(const QString& texto) = 0;
};

/// Runs `handler`; an escaping error goes to `avisos.relataErro` and never
/// crosses the event loop.
void relataErrosDe(IAvisos& avisos, const std::function<void()>& handler);

/// The main controller without its widgets: the settings, the connection,
/// `ultimo`, the four timers, the start-up sequence and the handlers that
/// decide when a publication cycle runs. Cycles never overlap: each handler
/// disarms Timer2 before its cycle and arms it again afterwards.
class TControlador : public QObject, public TMotor {
    Q_OBJECT
public:
    static inline const QString CONF = QStringLiteral("###Conf.###");
    static inline const QString CONF_SERVICO = QStringLiteral("##@Conf.###");

    TControlador(QString pastaPrograma, IClienteHttp& http, IAvisos& avisos,
                 IJanela* janela = nullptr, QObject* pai = nullptr);

    /// Runs `handler`; an escaping error goes to the default error report and
    /// never crosses the event loop.
    void guarda(const std::function<void()>& handler);

    // Start-up sequence; the program's folder becomes the current folder.
    void FormCreate();
    void FormShow();

    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void Button1Click();
    void lultimoDblClick();
    void xxChange();

    /// Exit steps of the window's close through Fechar: close the connection,
    /// then write ultimo_ip.cfg unless nothing was ever known. Raises Erro
    /// when the file cannot be written.
    void sai();

    /// Service start, on the main thread: force the next cycle, arm Timer3.
    void ServiceStartNoLaco();

    /// Runs one cycle, first completing a start whose connection failed.
    void ciclo(quint8 forca);

    void defineLultimo(const QString& legenda);
    void defineXx(const QString& texto);
    const QString& lultimo() const { return m_lultimo; }
    const QString& xx() const { return m_xx; }
    bool inicioCompleto() const { return m_urlLida; }

    bool SERVICO = false;
    int Timer3Tag = 0;

    TTemporizador Timer1{100};
    TTemporizador Timer2{2000};
    TTemporizador Timer3{100};
    TTemporizador Timer4{10000};

protected:
    void mostra_ultimo(const QString& endereco) override;
    void define_intervalo(int ms) override { Timer2.defineIntervalo(ms); }
    int intervalo_atual() const override { return Timer2.intervalo(); }

private:
    void le_url();
    void completa_inicio();

    IAvisos& m_avisos;
    IJanela* m_janela;
    QString m_lultimo = QStringLiteral("123.123.123.132");
    QString m_xx = QStringLiteral("xx");
    bool m_urlLida = false;
};
