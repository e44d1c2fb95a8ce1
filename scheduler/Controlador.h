#pragma once

#include "Avisos.h"
#include "Janela.h"
#include "Motor.h"
#include "Politica.h"
#include "Temporizador.h"
#include "VigiaRede.h"

#include <QObject>
#include <QStringList>
#include <functional>

/// What the controller is, fixed before its start-up runs.
struct TOpcoesControlador {
    /// Run by the service host: no window action, ever.
    bool servico = false;
    /// Whether an error that ends a cycle also goes to the default error
    /// report. The service host reports every cycle's outcome itself, once
    /// per failure.
    bool relataFalhasDeCiclo = true;
    /// The stop the engine's waits watch (null: none); it must outlive the
    /// controller.
    TParada* parada = nullptr;
};

/// The main controller without its widgets: the engine (`motor`), the four
/// timers, the start-up sequence, the configuration flow's order and the
/// handlers that decide when a publication cycle runs.
///
/// Which timer runs next is decided by one pure function, `decide`
/// (Politica.h): every handler turns what happened into an event, and
/// `sinaliza` is the one place that applies the decision (timers, the cycle
/// to run, what runs later from the event loop). A cycle only reports what
/// it did (TDesfecho).
class TControlador : public QObject {
    Q_OBJECT
public:
    static inline const QString CONF = QStringLiteral("###Conf.###");
    static inline const QString CONF_SERVICO = QStringLiteral("##@Conf.###");

    TControlador(QString pastaPrograma, IClienteHttp& http, IAvisos& avisos,
                 IJanela* janela = nullptr, const TOpcoesControlador& opcoes = {},
                 QObject* pai = nullptr);
    ~TControlador() override;

    /// Runs `handler`; an escaping error goes to the default error report,
    /// one report at a time, and never crosses the event loop.
    void guarda(const std::function<void()>& handler);

    // The scheduler's own names; TForm1's handlers (FormCreate, showEvent,
    // Button1Click, BitBtn1Click, lultimoDblClick) and the service's
    // ServiceStart call them.

    /// Start-up sequence; the program's folder becomes the current folder.
    void inicia();
    /// The window was shown (desktop): the first showing arms Timer3.
    void mostrado();

    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    /// The manual update: a forced cycle now.
    void atualizaAgora();
    /// The configuration flow: login, connection, dialog, reload, forced cycle.
    void configura();
    /// The off retry by hand: the shown address becomes "off".
    void tentaDeNovo();
    /// The machine's own addresses or routes changed (already debounced).
    void redeMudou();

    /// Exit steps of the window's close through Fechar: close the connection,
    /// then write ultimo_ip.cfg unless nothing was ever known. Raises Erro
    /// when the file cannot be written.
    void sai();

    bool servico() const { return m_agenda.servico; }
    /// Service start, on the main thread: force the next cycle, arm Timer3.
    void iniciaServico();

    const QString& pasta() const { return m_motor.pasta(); }
    /// What the address label shows.
    const QString& enderecoMostrado() const { return m_lultimo; }
    const QString& xx() const { return m_xx; }
    /// True while no cycle may start (configuration flow, open error report).
    bool retido() const { return m_agenda.retencoes > 0; }
    /// The policy's state with the timers as they are now.
    TAgenda agenda() const;
    /// Timer2's interval: 2 s until the settings are loaded.
    int intervaloPeriodico() const { return Timer2.intervalo(); }
    /// Timer4's interval: the retry after "off".
    int intervaloRetry() const { return Timer4.intervalo(); }
    /// What the latest cycle did; `quando` is null before the first one.
    const TDesfecho& ultimoDesfecho() const { return m_ultimoDesfecho; }

    /// The engine: the settings, the connection, the last published address.
    const TMotor& motor() const { return m_motor; }

signals:
    /// After every publication cycle, whatever its outcome.
    void cicloConcluido(const TDesfecho& desfecho);

private:
    friend class TAcessoControlador; // tests: the timers themselves

    TTemporizador& timer(TTimer t);
    void sinaliza(const TFato& fato);
    void executa(TCiclo tipo);
    /// `houveCiclo` becomes true once a publication cycle starts.
    TDesfecho corpo(TCiclo tipo, bool& houveCiclo);
    void mostra(const TDesfecho& desfecho);

    TDesfecho ciclo(quint8 forca, bool& houveCiclo);
    TDesfecho fluxo(bool& houveCiclo);
    bool completaInicio(QString* erro, QString* erroNaJanela);
    bool abre(const QString& prefixoFechamento, const QString& prefixoAbertura, QString* erro,
              QString* erroNaJanela = nullptr);
    /// `*erro` gets the English message (status, journal), `*erroNaJanela`
    /// the window wording of a failed open.
    bool leUrlsNoServidor(const QString& prefixoFechamento, const QString& prefixoAbertura,
                          QString* erro, QString* erroNaJanela = nullptr);
    void le_ultimo();
    void carrega_configuracoes();
    /// Settings the scheduler already holds: the engine and Timer2 take them.
    void adota(const TConfiguracoes& c);
    void defineLultimo(const QString& legenda);
    /// The hidden field takes what the label shows; a change of it is the
    /// policy's event (an "off" arms the retry), raised here, where a cycle's
    /// outcome, the start-up or the retry by hand is shown.
    void defineXx(const QString& texto);
    void relata(const QString& texto);

    TMotor m_motor;
    TTemporizador Timer1{100};
    TTemporizador Timer2{2000};
    TTemporizador Timer3{100};
    TTemporizador Timer4{10000};
    TVigiaRede m_vigiaRede;

    IAvisos& m_avisos;
    IJanela* m_janela;
    QString m_lultimo = QStringLiteral("123.123.123.132");
    QString m_xx = QStringLiteral("xx");
    bool m_urlLida = false;
    bool m_configuracoesLidas = false;
    bool m_relataFalhasDeCiclo;
    TDesfecho m_ultimoDesfecho;
    TAgenda m_agenda;

    // The default error report shows one report at a time; one raised while
    // it is open waits for it (the policy holds every cycle meanwhile).
    bool m_relatando = false;
    QStringList m_relatosPendentes;
};
