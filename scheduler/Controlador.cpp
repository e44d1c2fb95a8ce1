#include "Controlador.h"
#include "ConsultasConfiguracao.h"
#include "NomesArquivos.h"
#include "PegaIp.h"

#include "AbreConexao.h"
#include "Ansi.h"
#include "ArquivosPasta.h"
#include "Erro.h"
#include "Guarda.h"
#include "Mensagens.h"
#include "OpcoesPrograma.h"
#include "Parada.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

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
                           IJanela* janela, const TOpcoesControlador& opcoes, QObject* pai)
    : QObject(pai), m_motor(std::move(pastaPrograma), http), m_avisos(avisos), m_janela(janela),
      m_relataFalhasDeCiclo(opcoes.relataFalhasDeCiclo) {
    m_agenda.servico = opcoes.servico;
    m_motor.defineParada(opcoes.parada);
    connect(&Timer1, &TTemporizador::disparou, this, [this] { guarda([this] { Timer1Timer(); }); });
    connect(&Timer2, &TTemporizador::disparou, this, [this] { guarda([this] { Timer2Timer(); }); });
    connect(&Timer3, &TTemporizador::disparou, this, [this] { guarda([this] { Timer3Timer(); }); });
    connect(&Timer4, &TTemporizador::disparou, this, [this] { guarda([this] { Timer4Timer(); }); });
    connect(&m_vigiaRede, &TVigiaRede::mudou, this, [this] { guarda([this] { redeMudou(); }); });
    QString motivo;
    if (!m_vigiaRede.inicia(&motivo))
        m_avisos.registra(QStringLiteral("Network changes are not watched (%1); the address is "
                                         "checked at each refresh interval only")
                              .arg(motivo));
}

TControlador::~TControlador() {
    m_motor.defineParada(nullptr);
}

// ---------------------------------------------------------------------------
// The policy, applied

TTemporizador& TControlador::timer(TTimer t) {
    switch (t) {
    case TTimer::T1:
        return Timer1;
    case TTimer::T2:
        return Timer2;
    case TTimer::T3:
        return Timer3;
    case TTimer::T4:
        break;
    }
    return Timer4;
}

TAgenda TControlador::agenda() const {
    TAgenda a = m_agenda;
    a.armado = {Timer1.armado(), Timer2.armado(), Timer3.armado(), Timer4.armado()};
    return a;
}

// The one place that acts on the policy: timers first, then what runs later
// from the event loop, then the cycle the event starts. A cycle reports its
// end as an event of its own, so nothing here runs after it.
void TControlador::sinaliza(const TFato& fato) {
    const TDecisao d = decide(agenda(), fato);
    m_agenda = d.agenda;
    for (TTimer t : {TTimer::T1, TTimer::T2, TTimer::T3, TTimer::T4}) {
        TTemporizador& alvo = timer(t);
        switch (d.timers[static_cast<std::size_t>(t)]) {
        case TPasso::Nada:
            break;
        case TPasso::Arma:
            alvo.armar();
            break;
        case TPasso::Desarma:
            alvo.desarmar();
            break;
        case TPasso::Reinicia:
            alvo.desarmar();
            alvo.armar();
            break;
        }
    }
    if (d.adiaRetry)
        QTimer::singleShot(0, this, [this] { guarda([this] { Timer4Timer(); }); });
    if (d.adiaRede)
        QTimer::singleShot(0, this, [this] { guarda([this] { redeMudou(); }); });
    if (d.ciclo != TCiclo::Nenhum)
        executa(d.ciclo);
}

// Every cycle goes through here: the cycle reports what it did, an error
// included; the window shows it (an adopted "off" reaches xx, whose change
// is an event of the policy), and only then does the cycle's end reach the
// policy, so nothing is armed while an error is still on its way to the
// report.
void TControlador::executa(TCiclo tipo) {
    TDesfecho desfecho;
    std::exception_ptr erro;
    // Whether a publication cycle ran (the flow may end before its cycle),
    // also when it ended in an error.
    bool houveCiclo = false;
    try {
        desfecho = corpo(tipo, houveCiclo);
    } catch (const TParadaPedida&) {
        // The program is stopping: the cycle ends with no outcome to show.
        sinaliza({TEvento::CicloTermina, tipo});
        return;
    } catch (...) {
        desfecho = {
            TDesfecho::Falhou, {}, comExcecaoAtual(mensagemDe), comExcecaoAtual(textoNaJanela), {}};
        erro = std::current_exception();
    }
    mostra(desfecho);
    sinaliza({TEvento::CicloTermina, tipo});
    if (houveCiclo) {
        desfecho.quando = QDateTime::currentDateTime();
        // Servers passed over since the previous cycle, the start-up's included.
        desfecho.pulados = m_motor.tomaPulados();
        desfecho.notas = m_motor.tomaNotas();
        m_ultimoDesfecho = desfecho;
        emit cicloConcluido(desfecho);
    }
    // An error that ended no cycle (the flow before its cycle) always goes
    // to the report: nobody else heard of it.
    if (erro && (m_relataFalhasDeCiclo || !houveCiclo))
        std::rethrow_exception(erro);
}

TDesfecho TControlador::corpo(TCiclo tipo, bool& houveCiclo) {
    switch (tipo) {
    case TCiclo::Retry:
        // While the retry runs the label shows the loopback address.
        defineLultimo(QStringLiteral("127.0.0.1"));
        return ciclo(1, houveCiclo);
    case TCiclo::Manual:
        return ciclo(1, houveCiclo);
    case TCiclo::Fluxo:
        return fluxo(houveCiclo);
    case TCiclo::Inicio:
        // The start-up has just tried every step itself: no second attempt.
        houveCiclo = true;
        return m_motor.arruma(m_motor.ultimoIp(), 0);
    case TCiclo::Periodico:
    case TCiclo::Rede:
    case TCiclo::Nenhum:
        break;
    }
    return ciclo(0, houveCiclo);
}

// What the window shows of a cycle.
void TControlador::mostra(const TDesfecho& desfecho) {
    if (desfecho.tipo != TDesfecho::Adotado && desfecho.tipo != TDesfecho::Off)
        return;
    defineLultimo(desfecho.endereco);
    defineXx(m_lultimo);
}

void TControlador::guarda(const std::function<void()>& handler) {
    relataErrosDe(m_avisos, handler, [this](const QString& texto) { relata(texto); });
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
    sinaliza({TEvento::RelatoAbre});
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
    sinaliza({TEvento::RelatoFecha});
}

// ---------------------------------------------------------------------------
// Start-up

void TControlador::inicia() {
    QDir::setCurrent(pasta());
    const QString fundo = arquivoDaPasta(pasta(), NomesArquivos::FUNDO);
    QStringList erros;
    const auto passo = [this, &erros](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            erros << m_avisos.textoDoErro(e);
        }
    };
    // A background that cannot be loaded stops the start before it reaches
    // anything else, as any error before the connection does.
    if (m_janela && QFile::exists(fundo))
        m_janela->carregaFundo(fundo);

    // Every step fails on its own: the local files need no connection and no
    // echo URL, so the configured interval always applies, the window shows
    // the address last published, and the periodic cycles complete what is
    // missing (the echo URLs, the settings) once per interval. The echo URLs
    // are read on whichever listed server takes them, as a cycle would.
    QString erro;
    QString erroNaJanela;
    bool conectou = true;
    passo(
        [&] { conectou = leUrlsNoServidor(Prefixo::DATA3, Prefixo::DATA4, &erro, &erroNaJanela); });
    if (!conectou) {
        m_avisos.mensagemDeErro(Mensagens::CONEXAO_INICIO + QLatin1Char('\r') + erroNaJanela);
        // Nothing reached a server: what the service shows says so at once.
        m_ultimoDesfecho = {
            TDesfecho::SemConexao, {}, erro, erroNaJanela, QDateTime::currentDateTime()};
    }
    passo([this] { le_ultimo(); });
    passo([this] { carrega_configuracoes(); });
    defineLultimo(m_motor.ultimoIp());
    defineXx(m_lultimo);
    for (const QString& e : erros)
        relata(e);
    sinaliza({TEvento::Criado, TCiclo::Nenhum, false, conectou && m_urlLida});
}

// The one way the scheduler opens the connection: with the wait cursor, and
// the fallback close and log lines of abreComFechamento.
bool TControlador::abre(const QString& prefixoFechamento, const QString& prefixoAbertura,
                        QString* erro, QString* erroNaJanela) {
    Ocupado ocupado(m_janela);
    return abreComFechamento(m_motor.conexao(), m_motor.logs(), prefixoFechamento, prefixoAbertura,
                             erro, erroNaJanela);
}

// Opens the connection when it is closed and reads the echo URLs, moving on
// through the listed servers as a cycle does.
bool TControlador::leUrlsNoServidor(const QString& prefixoFechamento,
                                    const QString& prefixoAbertura, QString* erro,
                                    QString* erroNaJanela) {
    Ocupado ocupado(m_janela);
    if (!m_motor.noServidorCentral([this] { m_motor.leUrls(); }, prefixoFechamento, prefixoAbertura,
                                   erro, Mensagens::conectadoEmOutroServidor, erroNaJanela))
        return false;
    m_urlLida = true;
    return true;
}

// An ultimo_ip.cfg that cannot be read leaves `ultimo` empty, as after a
// start that never got that far: the first address detected is published.
void TControlador::le_ultimo() {
    const QString arquivo = arquivoDaPasta(pasta(), NomesArquivos::ULTIMO_IP);
    if (QFile::exists(arquivo)) {
        m_motor.adotaUltimo(QString());
        m_motor.adotaUltimo(primeiraLinhaDe(leArquivo(arquivo, LimitesArquivos::ULTIMO_IP)));
    } else {
        m_motor.adotaUltimo(CONF);
    }
}

// The periodic timer takes the interval the settings give, also the 300 s
// that a damaged or unreadable system.cfg falls back to before its error is
// reported.
void TControlador::carrega_configuracoes() {
    try {
        m_motor.ler_configuracoes();
    } catch (...) {
        Timer2.defineIntervalo(m_motor.configuracoes().intervaloMs);
        m_configuracoesLidas = m_motor.configuracoes().lidas;
        throw;
    }
    Timer2.defineIntervalo(m_motor.configuracoes().intervaloMs);
    m_configuracoesLidas = true;
}

void TControlador::adota(const TConfiguracoes& c) {
    m_motor.adotaConfiguracoes(c);
    Timer2.defineIntervalo(c.intervaloMs);
    m_configuracoesLidas = true;
}

// A start that did not complete (no connection, no echo URL, no settings)
// is completed by the cycles, one attempt each: the settings first, since
// they need no server, then the connection and the echo URL.
bool TControlador::completaInicio(QString* erro, QString* erroNaJanela) {
    if (!m_configuracoesLidas)
        carrega_configuracoes();
    return m_urlLida || leUrlsNoServidor(Prefixo::DATA0, Prefixo::DATA1, erro, erroNaJanela);
}

TDesfecho TControlador::ciclo(quint8 forca, bool& houveCiclo) {
    houveCiclo = true;
    Ocupado ocupado(m_janela);
    QString erro, erroNaJanela;
    if (!completaInicio(&erro, &erroNaJanela))
        return {TDesfecho::SemConexao, {}, erro, erroNaJanela, {}}; // logged by the open
    return m_motor.arruma(m_motor.ultimoIp(), forca);
}

void TControlador::mostrado() {
    sinaliza({TEvento::Mostrado});
}

// ---------------------------------------------------------------------------
// Timers and buttons

void TControlador::Timer1Timer() {
    sinaliza({TEvento::Expirou1});
    if (m_janela && !servico())
        m_janela->pedeFechar();
}

void TControlador::Timer2Timer() {
    sinaliza({TEvento::Expirou2});
}

void TControlador::Timer3Timer() {
    sinaliza({TEvento::Expirou3});
    QString erroMarcador;
    if (servico()) {
        const QString marcador = arquivoDaPasta(pasta(), NomesArquivos::MARCADOR_SERVICO);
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
    if (!erroMarcador.isEmpty())
        relata(erroMarcador);
}

void TControlador::Timer4Timer() {
    sinaliza({TEvento::Expirou4});
}

void TControlador::atualizaAgora() {
    sinaliza({TEvento::Atualizar});
}

void TControlador::redeMudou() {
    sinaliza({TEvento::RedeMudou});
}

void TControlador::configura() {
    if (!m_janela)
        return;
    try {
        sinaliza({TEvento::FluxoComeca});
    } catch (...) {
        sinaliza({TEvento::FluxoTermina});
        throw;
    }
    sinaliza({TEvento::FluxoTermina});
}

// Login, connection, dialog, reload, forced cycle. Every exit, an error
// included, ends the flow's cycle, so publication goes on after the flow.
TDesfecho TControlador::fluxo(bool& houveCiclo) {
    const TOpcoesPrograma opcoes = leOpcoesPrograma(pasta());
    if (!m_janela->pedeLogin(opcoes.letraPar, opcoes.letraImpar))
        return {};

    QString erro;
    QString erroNaJanela;
    if (!abre(Prefixo::DATA7, Prefixo::DATA8, &erro, &erroNaJanela)) {
        m_avisos.mensagemDeErro(Mensagens::CONEXAO_FLUXO + QLatin1Char('\r') + erroNaJanela);
        return {TDesfecho::SemConexao, {}, erro, erroNaJanela, {}};
    }
    std::optional<TConfiguracaoEscolhida> escolha;
    try {
        TConsultasConfiguracao consultas(m_motor.conexao(), pasta());
        escolha = m_janela->mostraConfiguracoes(consultas);
    } catch (...) {
        m_motor.conexao().fechar();
        throw;
    }
    if (m_motor.conexao().estaAberta())
        m_motor.conexao().fechar();
    if (escolha)
        adota(configuracoesDe(*escolha)); // just saved: no need to read it back
    else
        carrega_configuracoes(); // the files may have been edited meanwhile
    return ciclo(1, houveCiclo);
}

void TControlador::tentaDeNovo() {
    defineLultimo(OFF);
    defineXx(m_lultimo);
}

void TControlador::sai() {
    if (m_motor.conexao().estaAberta())
        m_motor.conexao().fechar();
    if (m_motor.ultimoIp() != CONF)
        gravaLinhas(arquivoDaPasta(pasta(), NomesArquivos::ULTIMO_IP),
                    {paraAnsi(m_motor.ultimoIp())});
}

void TControlador::iniciaServico() {
    m_motor.adotaUltimo(CONF_SERVICO);
    sinaliza({TEvento::ServicoIniciado});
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
    sinaliza({TEvento::XxChange, TCiclo::Nenhum, m_xx == OFF});
}
