#include "Controlador.h"

#include "AbreConexao.h"
#include "Ansi.h"
#include "Erro.h"
#include "Mensagens.h"
#include "OpcoesPrograma.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace {
const QString OFF = QStringLiteral("off");

// The wait cursor on the desktop while the program blocks on the network.
class Ocupado {
public:
    explicit Ocupado(IJanela* janela) : m_janela(janela) {
        if (m_janela)
            m_janela->ocupado(true);
    }
    ~Ocupado() {
        if (m_janela)
            m_janela->ocupado(false);
    }
    Ocupado(const Ocupado&) = delete;
    Ocupado& operator=(const Ocupado&) = delete;

private:
    IJanela* m_janela;
};
} // namespace

TControlador::TControlador(QString pastaPrograma, IClienteHttp& http, IAvisos& avisos,
                           IJanela* janela, QObject* pai)
    : QObject(pai), motor(std::move(pastaPrograma), http), m_avisos(avisos), m_janela(janela) {
    connect(&Timer1, &TTemporizador::disparou, this, [this] { guarda([this] { Timer1Timer(); }); });
    connect(&Timer2, &TTemporizador::disparou, this, [this] {
        if (!adiaSeRetido(Timer2, m_devido2))
            guarda([this] { Timer2Timer(); });
    });
    connect(&Timer3, &TTemporizador::disparou, this, [this] { guarda([this] { Timer3Timer(); }); });
    connect(&Timer4, &TTemporizador::disparou, this, [this] {
        if (!adiaSeRetido(Timer4, m_devido4))
            guarda([this] { Timer4Timer(); });
    });
}

// ---------------------------------------------------------------------------
// The timer policy

// Every event that may run a cycle goes through here: the cycle reports what
// it did, an error included, and only then are the label and the timers
// decided, so nothing is armed while an error is still on its way to the
// report.
void TControlador::executa(TEvento evento, const std::function<TDesfecho()>& corpo) {
    TDesfecho desfecho;
    std::exception_ptr erro;
    m_houveCiclo = false;
    try {
        desfecho = corpo();
    } catch (const std::exception& e) {
        desfecho = {TDesfecho::Falhou, {}, mensagemDe(e), {}};
        erro = std::current_exception();
    } catch (...) {
        desfecho = {TDesfecho::Falhou, {}, QStringLiteral("Unknown error"), {}};
        erro = std::current_exception();
    }
    mostra(desfecho);
    depoisDe(evento);
    if (m_houveCiclo) {
        desfecho.quando = QDateTime::currentDateTime();
        m_ultimoDesfecho = desfecho;
        emit cicloConcluido(desfecho);
    }
    if (erro)
        std::rethrow_exception(erro);
}

// What the window shows of a cycle. An adopted "off" reaches xx, whose change
// handler schedules the retry.
void TControlador::mostra(const TDesfecho& desfecho) {
    if (desfecho.tipo != TDesfecho::Adotado && desfecho.tipo != TDesfecho::Off)
        return;
    defineLultimo(desfecho.endereco);
    defineXx(m_lultimo);
}

// The one place that decides the periodic timer after an event. Whatever
// the cycle's outcome, an error included, periodic publication goes on; the
// start-up leaves it to Timer3 (after the first showing or the service start).
void TControlador::depoisDe(TEvento evento) {
    switch (evento) {
    case TEvento::Inicio:
        break;
    case TEvento::Periodico:
    case TEvento::Retry:
    case TEvento::Manual:
    case TEvento::Fluxo:
    case TEvento::Marcador:
        Timer2.armar();
        break;
    }
}

void TControlador::retem() {
    ++m_retencoes;
}

// Releasing the last hold runs what came due meanwhile once, from the event
// loop (never from inside the code that released it). After an error report
// the periodic cycle comes one full interval after the report closed.
void TControlador::solta() {
    if (--m_retencoes > 0)
        return;
    if (m_devido2 || (m_reinicia2 && Timer2.armado())) {
        Timer2.desarmar();
        Timer2.armar();
    }
    m_devido2 = false;
    m_reinicia2 = false;
    if (m_devido4) {
        m_devido4 = false;
        QTimer::singleShot(0, this, [this] {
            if (!adiaSeRetido(Timer4, m_devido4))
                guarda([this] { Timer4Timer(); });
        });
    }
}

bool TControlador::adiaSeRetido(TTemporizador& timer, bool& devido) {
    if (!retido())
        return false;
    timer.desarmar();
    devido = true;
    return true;
}

void TControlador::guarda(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        relata(m_avisos.textoDoErro(e));
    } catch (...) {
        relata(m_avisos.textoDoErro(std::runtime_error("Unknown error")));
    }
}

// One report at a time: while it is open no cycle starts (so no failing cycle
// can open another one inside it), and a report raised meanwhile by some
// other handler waits for it to close.
void TControlador::relata(const QString& texto) {
    if (m_relatando) {
        if (!m_relatosPendentes.contains(texto))
            m_relatosPendentes << texto;
        return;
    }
    m_relatando = true;
    m_reinicia2 = true;
    retem();
    QString atual = texto;
    for (;;) {
        try {
            m_avisos.relataErro(atual);
        } catch (...) {
            // The report itself failed; there is nowhere left to tell.
        }
        if (m_relatosPendentes.isEmpty())
            break;
        atual = m_relatosPendentes.takeFirst();
    }
    m_relatando = false;
    solta();
}

// ---------------------------------------------------------------------------
// Start-up

void TControlador::FormCreate() {
    SERVICO = false;
    QDir::setCurrent(pasta());
    const QString fundo = QDir(pasta()).filePath(QStringLiteral("nip.bmp"));
    if (m_janela && QFile::exists(fundo))
        m_janela->carregaFundo(fundo);

    QString erro;
    if (!abre(QStringLiteral("Erro data3: "), QStringLiteral("Erro data4: "), &erro)) {
        m_avisos.mensagemDeErro(Mensagens::CONEXAO_INICIO + QLatin1Char('\r') + erro);
        Timer1.armar();
        // The local files need no connection: the configured interval applies
        // to the retries that complete the start, and "Fechar" keeps the last
        // published address.
        le_ultimo();
        carrega_configuracoes();
        return;
    }
    le_url();
    le_ultimo();
    carrega_configuracoes();
    defineLultimo(motor.ultimo);
    defineXx(m_lultimo);
    executa(TEvento::Inicio, [this] { return ciclo(0); });
}

// The one way the scheduler opens the connection: with the wait cursor, and
// the fallback close and log lines of abreComFechamento.
bool TControlador::abre(const QString& prefixoFechamento, const QString& prefixoAbertura,
                        QString* erro) {
    Ocupado ocupado(m_janela);
    return abreComFechamento(motor.Database1, motor.logs(), prefixoFechamento, prefixoAbertura,
                             erro);
}

void TControlador::le_url() {
    Ocupado ocupado(m_janela);
    motor.Quecon.abrir(QStringLiteral("select endereco_ip from endereco_ip"));
    motor.url = motor.Quecon.campo(QStringLiteral("endereco_ip"));
    motor.Quecon.fechar();
    m_urlLida = true;
}

void TControlador::le_ultimo() {
    const QString arquivo = QDir(pasta()).filePath(QStringLiteral("ultimo_ip.cfg"));
    if (QFile::exists(arquivo)) {
        const QList<QByteArray> linhas = linhasDe(leArquivo(arquivo));
        motor.ultimo = linhas.isEmpty() ? QString() : deAnsi(linhas.first());
    } else {
        motor.ultimo = CONF;
    }
}

// The periodic timer takes the interval the settings give, also the 300 s
// that a damaged refresh setting falls back to before its error is reported.
void TControlador::carrega_configuracoes() {
    try {
        motor.ler_configuracoes();
    } catch (...) {
        Timer2.defineIntervalo(motor.intervaloMs);
        throw;
    }
    Timer2.defineIntervalo(motor.intervaloMs);
}

// A start whose connection failed has no echo URL yet; the cycle opens the
// connection and reads it first.
void TControlador::completa_inicio(QString* erro) {
    if (m_urlLida)
        return;
    if (!motor.Database1.estaAberta() &&
        !abre(QStringLiteral("Erro data0: "), QStringLiteral("Erro data1: "), erro))
        return;
    le_url();
}

TDesfecho TControlador::ciclo(quint8 forca) {
    m_houveCiclo = true;
    Ocupado ocupado(m_janela);
    QString erro;
    completa_inicio(&erro);
    if (!m_urlLida)
        return {TDesfecho::SemConexao, {}, erro, {}}; // logged by the open
    return motor.arruma(motor.ultimo, forca);
}

void TControlador::FormShow() {
    if (SERVICO || Timer3Tag != 0)
        return;
    Timer3Tag = 1;
    Timer3.armar();
}

// ---------------------------------------------------------------------------
// Timers and buttons

void TControlador::Timer1Timer() {
    Timer1.desarmar();
    if (m_janela && !SERVICO)
        m_janela->pedeFechar();
}

void TControlador::Timer2Timer() {
    Timer2.desarmar();
    executa(TEvento::Periodico, [this] { return ciclo(0); });
}

void TControlador::Timer3Timer() {
    Timer3.desarmar();
    QString erroMarcador;
    if (SERVICO) {
        const QString marcador = QDir(pasta()).filePath(QStringLiteral("servico_iniciado.txt"));
        try {
            gravaLinhas(marcador, {"S"});
        } catch (const std::exception& e) {
            // Only a sign for people that the service runs: publication goes on.
            erroMarcador = QStringLiteral("Cannot write the service marker %1: %2")
                               .arg(QDir::toNativeSeparators(marcador), mensagemDe(e));
        }
    } else if (m_janela) {
        bool iconeVisivel = true;
        try {
            m_janela->mostraIcone();
        } catch (const std::exception&) {
            iconeVisivel = false; // no notification area: the window stays shown
        }
        if (iconeVisivel) {
            try {
                m_janela->escondeJanela();
            } catch (const std::exception&) {
            }
        }
    }
    depoisDe(TEvento::Marcador);
    if (!erroMarcador.isEmpty())
        relata(erroMarcador);
}

void TControlador::Timer4Timer() {
    Timer4.desarmar();
    defineLultimo(QStringLiteral("127.0.0.1"));
    executa(TEvento::Retry, [this] { return ciclo(1); });
}

void TControlador::Button1Click() {
    Timer2.desarmar();
    executa(TEvento::Manual, [this] { return ciclo(1); });
}

void TControlador::BitBtn1Click() {
    if (!m_janela)
        return;
    Timer2.desarmar();
    retem();
    try {
        executa(TEvento::Fluxo, [this] { return fluxo(); });
    } catch (...) {
        solta();
        throw;
    }
    solta();
}

// Login, connection, dialog, reload, forced cycle. Every exit, an error
// included, ends in depoisDe(Fluxo), so publication goes on after the flow.
TDesfecho TControlador::fluxo() {
    const TOpcoesPrograma opcoes = le_opcoes_programa(pasta());
    if (!m_janela->pedeLogin(opcoes.letraPar, opcoes.letraImpar))
        return {};

    QString erro;
    if (!abre(QStringLiteral("Erro data7: "), QStringLiteral("Erro data8: "), &erro)) {
        m_avisos.mensagemDeErro(Mensagens::CONEXAO_FLUXO + QLatin1Char('\r') + erro);
        return {TDesfecho::SemConexao, {}, erro, {}};
    }
    try {
        m_janela->mostraConfiguracoes(motor.Database1);
    } catch (...) {
        motor.Database1.fechar();
        throw;
    }
    if (motor.Database1.estaAberta())
        motor.Database1.fechar();
    // Even a cancelled dialog reloads: the files may have been edited meanwhile.
    carrega_configuracoes();
    return ciclo(1);
}

void TControlador::lultimoDblClick() {
    defineLultimo(OFF);
    defineXx(m_lultimo);
}

void TControlador::xxChange() {
    if (m_xx != OFF)
        return;
    Timer4.armar();
    Timer2.desarmar();
}

void TControlador::sai() {
    if (motor.Database1.estaAberta())
        motor.Database1.fechar();
    if (motor.ultimo != CONF)
        gravaLinhas(QDir(pasta()).filePath(QStringLiteral("ultimo_ip.cfg")),
                    {paraAnsi(motor.ultimo)});
}

void TControlador::ServiceStartNoLaco() {
    motor.ultimo = CONF_SERVICO;
    Timer3.armar();
}

void TControlador::defineLultimo(const QString& legenda) {
    m_lultimo = legenda;
    if (m_janela)
        m_janela->mostraLultimo(legenda);
}

void TControlador::defineXx(const QString& texto) {
    // Setting the text it already holds is no change and runs no handler.
    if (texto == m_xx)
        return;
    m_xx = texto;
    if (m_janela)
        m_janela->mostraXx(texto);
    xxChange();
}
