#include "Controlador.h"

#include "AbreConexao.h"
#include "Ansi.h"
#include "Erro.h"

#include <QDir>
#include <QFile>

namespace {
const QString MENSAGEM_CONEXAO = QStringLiteral(
    "NorvaleIP: não foi possível conectar no mysql para atualizar seu endereço de IP para NWS - "
    "Norvale Web Service");

// Arms Timer2 when the scope ends, also when the cycle raised an error.
struct ArmaAoSair {
    TTemporizador& timer;
    ~ArmaAoSair() { timer.armar(); }
};
} // namespace

TControlador::TControlador(QString pastaPrograma, IClienteHttp& http, IAvisos& avisos,
                           IJanela* janela, QObject* pai)
    : QObject(pai), TMotor(std::move(pastaPrograma), http), m_avisos(avisos), m_janela(janela) {
    connect(&Timer1, &TTemporizador::disparou, this, [this] { guarda([this] { Timer1Timer(); }); });
    connect(&Timer2, &TTemporizador::disparou, this, [this] { guarda([this] { Timer2Timer(); }); });
    connect(&Timer3, &TTemporizador::disparou, this, [this] { guarda([this] { Timer3Timer(); }); });
    connect(&Timer4, &TTemporizador::disparou, this, [this] { guarda([this] { Timer4Timer(); }); });
}

void relataErrosDe(IAvisos& avisos, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        avisos.relataErro(mensagemDe(e));
    } catch (...) {
        avisos.relataErro(QStringLiteral("Unknown error"));
    }
}

void TControlador::guarda(const std::function<void()>& handler) { relataErrosDe(m_avisos, handler); }

void TControlador::FormCreate() {
    SERVICO = false;
    QDir::setCurrent(pasta());
    const QString fundo = QDir(pasta()).filePath(QStringLiteral("nip.bmp"));
    if (m_janela && QFile::exists(fundo))
        m_janela->carregaFundo(fundo);

    QString erro;
    if (!abreComFechamento(Database1, logs(), QStringLiteral("Erro data3: "),
                           QStringLiteral("Erro data4: "), &erro)) {
        m_avisos.mensagem(MENSAGEM_CONEXAO + QLatin1Char('\r') + erro);
        Timer1.armar();
        return;
    }
    le_url();

    const QString arquivo = QDir(pasta()).filePath(QStringLiteral("ultimo_ip.cfg"));
    if (QFile::exists(arquivo)) {
        const QList<QByteArray> linhas = linhasDe(leArquivo(arquivo));
        ultimo = linhas.isEmpty() ? QString() : deAnsi(linhas.first());
    } else {
        ultimo = CONF;
    }
    ler_configuracoes();
    defineLultimo(ultimo);
    defineXx(m_lultimo);
    arruma(ultimo, 0);
}

void TControlador::le_url() {
    Quecon.abrir(QStringLiteral("select endereco_ip from endereco_ip"));
    url = Quecon.campo(QStringLiteral("endereco_ip"));
    Quecon.fechar();
    m_urlLida = true;
}

// A start whose connection failed left no echo URL and no settings; rather
// than waiting for a restart, every cycle completes those reads first.
void TControlador::completa_inicio() {
    if (m_urlLida)
        return;
    if (!Database1.estaAberta() &&
        !abreComFechamento(Database1, logs(), QStringLiteral("Erro data0: "),
                           QStringLiteral("Erro data1: ")))
        return;
    le_url();
    ler_configuracoes();
}

void TControlador::ciclo(quint8 forca) {
    completa_inicio();
    if (!m_urlLida)
        return; // the connection is still unreachable; logged above
    arruma(ultimo, forca);
}

void TControlador::FormShow() {
    if (SERVICO || Timer3Tag != 0)
        return;
    Timer3Tag = 1;
    Timer3.armar();
}

void TControlador::Timer1Timer() {
    Timer1.desarmar();
    if (m_janela && !SERVICO)
        m_janela->pedeFechar();
}

void TControlador::Timer2Timer() {
    Timer2.desarmar();
    ArmaAoSair arma{Timer2};
    ciclo(0);
}

void TControlador::Timer3Timer() {
    Timer3.desarmar();
    if (SERVICO) {
        // A marker that cannot be written ends here, before Timer2 is armed.
        gravaLinhas(QDir(pasta()).filePath(QStringLiteral("servico_iniciado.txt")), {"S"});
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
    Timer2.armar();
}

void TControlador::Timer4Timer() {
    Timer4.desarmar();
    defineLultimo(QStringLiteral("127.0.0.1"));
    ArmaAoSair arma{Timer2};
    ciclo(1);
}

void TControlador::Button1Click() {
    Timer2.desarmar();
    ArmaAoSair arma{Timer2};
    ciclo(1);
}

void TControlador::lultimoDblClick() {
    defineLultimo(QStringLiteral("off"));
    defineXx(m_lultimo);
}

void TControlador::xxChange() {
    if (m_xx != QStringLiteral("off"))
        return;
    Timer4.armar();
    Timer2.desarmar();
}

void TControlador::sai() {
    if (Database1.estaAberta())
        Database1.fechar();
    if (ultimo != CONF)
        gravaLinhas(QDir(pasta()).filePath(QStringLiteral("ultimo_ip.cfg")), {paraAnsi(ultimo)});
}

void TControlador::ServiceStartNoLaco() {
    ultimo = CONF_SERVICO;
    Timer3.armar();
}

void TControlador::mostra_ultimo(const QString& endereco) {
    defineLultimo(endereco);
    defineXx(m_lultimo);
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
