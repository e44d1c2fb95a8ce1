#pragma once

#include "Avisos.h"
#include "Janela.h"
#include "Publicacao.h"
#include "Temporizador.h"
#include "VigiaRede.h"

#include <QObject>
#include <QStringList>
#include <functional>

/// The main controller without its widgets: the engine (`motor`), the four
/// timers, the start-up sequence, the configuration flow's order and the
/// handlers that decide when a publication cycle runs.
///
/// The timer policy lives in one place: a cycle only reports what it did
/// (TDesfecho); after every event `depoisDe` arms what runs next. A hold,
/// taken while the configuration flow runs and while an error report is
/// open, keeps every cycle from starting; a timer that comes due meanwhile
/// runs once when the hold is released.
class TControlador : public QObject {
    Q_OBJECT
public:
    static inline const QString CONF = QStringLiteral("###Conf.###");
    static inline const QString CONF_SERVICO = QStringLiteral("##@Conf.###");

    TControlador(QString pastaPrograma, IClienteHttp& http, IAvisos& avisos,
                 IJanela* janela = nullptr, QObject* pai = nullptr);

    /// Runs `handler`; an escaping error goes to the default error report,
    /// one report at a time, and never crosses the event loop.
    void guarda(const std::function<void()>& handler);

    // Start-up sequence; the program's folder becomes the current folder.
    void FormCreate();
    void FormShow();

    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void Button1Click();
    /// The configuration flow: login, connection, dialog, reload, forced cycle.
    void BitBtn1Click();
    void lultimoDblClick();
    void xxChange();
    /// The machine's own addresses or routes changed: the periodic cycle
    /// runs now, unless held or not yet started, and Timer2 counts from its end.
    void redeMudou();

    /// Exit steps of the window's close through Fechar: close the connection,
    /// then write ultimo_ip.cfg unless nothing was ever known. Raises Erro
    /// when the file cannot be written.
    void sai();

    /// Service start, on the main thread: force the next cycle, arm Timer3.
    void ServiceStartNoLaco();

    const QString& pasta() const { return motor.pasta(); }
    const QString& lultimo() const { return m_lultimo; }
    const QString& xx() const { return m_xx; }
    bool inicioCompleto() const { return m_urlLida; }
    /// True while no cycle may start (configuration flow, open error report).
    bool retido() const { return m_retencoes > 0; }
    /// What the latest cycle did; `quando` is null before the first one.
    const TDesfecho& ultimoDesfecho() const { return m_ultimoDesfecho; }

    TMotor motor;
    bool SERVICO = false;
    int Timer3Tag = 0;

    TTemporizador Timer1{100};
    TTemporizador Timer2{2000};
    TTemporizador Timer3{100};
    TTemporizador Timer4{10000};

signals:
    /// After every publication cycle, whatever its outcome.
    void cicloConcluido(const TDesfecho& desfecho);

private:
    enum class TEvento { Inicio, Periodico, Retry, Manual, Fluxo, Marcador };

    void executa(TEvento evento, const std::function<TDesfecho()>& corpo);
    void mostra(const TDesfecho& desfecho);
    void depoisDe(TEvento evento);

    TDesfecho ciclo(quint8 forca);
    TDesfecho fluxo();
    void completa_inicio(QString* erro);
    bool abre(const QString& prefixoFechamento, const QString& prefixoAbertura, QString* erro);
    void le_url();
    void le_ultimo();
    void carrega_configuracoes();
    void defineLultimo(const QString& legenda);
    void defineXx(const QString& texto);

    void retem();
    void solta();
    bool adiaSeRetido(TTemporizador& timer, bool& devido);
    void relata(const QString& texto);

    IAvisos& m_avisos;
    IJanela* m_janela;
    TVigiaRede m_vigiaRede;
    bool m_executando = false;
    QString m_lultimo = QStringLiteral("123.123.123.132");
    QString m_xx = QStringLiteral("xx");
    bool m_urlLida = false;
    bool m_houveCiclo = false;
    TDesfecho m_ultimoDesfecho;

    int m_retencoes = 0;
    bool m_devido2 = false;
    bool m_devido4 = false;
    bool m_reinicia2 = false;
    bool m_relatando = false;
    QStringList m_relatosPendentes;
};
