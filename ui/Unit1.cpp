#include "Unit1.h"

#include "ConsultasConfiguracao.h"
#include "Erro.h"
#include "FluxoConfiguracao.h"
#include "Icones.h"
#include "InicioAutomatico.h"
#include "Mensagens.h"
#include "Tela.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
QFont fonte(const QString& familia, int pixels) {
    QFont f(familia);
    f.setPixelSize(pixels);
    return f;
}

template <class W> W* componente(QWidget* pai, const char* nome, const QRect& geometria) {
    auto* w = new W(pai);
    w->setObjectName(QLatin1String(nome));
    w->setGeometry(geometria);
    return w;
}
} // namespace

TForm1::TForm1(QString pastaPrograma, IClienteHttp& http, IAvisos& avisos, const IRelogio& relogio,
               QWidget* pai)
    : QWidget(pai), m_avisos(avisos), m_relogio(relogio),
      m_controlador(std::move(pastaPrograma), http, avisos, this) {
    criaComponentes();
    ligaComponentes();
    Cool1->show();
    m_bandejaVista = QSystemTrayIcon::isSystemTrayAvailable();
    m_vigiaBandeja = new QTimer(this);
    m_vigiaBandeja->setInterval(1000);
    connect(m_vigiaBandeja, &QTimer::timeout, this, [this] { acompanhaBandeja(); });
    m_vigiaBandeja->start();
    m_controlador.guarda([this] { m_controlador.inicia(); });
    // A start that reached no server ran no cycle, yet has an outcome to show.
    if (m_controlador.ultimoDesfecho().quando.isValid())
        mostraDesfecho(m_controlador.ultimoDesfecho());
    // Told once, at start, rather than at every "Fechar": without write
    // access to its folder the program cannot keep the last published
    // address, its settings or its logs, and the person should know the fix.
    if (!situacaoDa(m_controlador.pasta()).podeGravar) {
        const QString aviso = Mensagens::pastaSemGravacao(m_controlador.pasta());
        m_controlador.guarda([&aviso] { throw Erro(aviso); });
    }
}

TForm1::~TForm1() = default;

void TForm1::criaComponentes() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("NorvaleIP"));
    setFont(fonte(QStringLiteral("MS Sans Serif"), 11));
    // The layout is a picture with widgets placed on it: a larger window
    // would only show an empty margin.
    setFixedSize(449, 361);
    move(172, 95);
    const QIcon icone = iconeNorvale();
    setWindowIcon(icone);

    Image1 = componente<QLabel>(this, "Image1", QRect(-2, -2, 452, 364));
    Image1->setScaledContents(false);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lultimo = componente<QLabel>(this, "lultimo", QRect(20, 77, 138, 18));
    lultimo->setText(m_controlador.enderecoMostrado());
    lultimo->setFont(fonte(QStringLiteral("Verdana"), 16));
    lultimo->setAutoFillBackground(true);
    QPalette branco = lultimo->palette();
    branco.setColor(QPalette::Window, Qt::white);
    lultimo->setPalette(branco);

    Label1 = componente<QLabel>(this, "Label1", QRect(96, 348, 150, 12));
    Label1->setText(QStringLiteral("teste_ip.cfg c/ip para testes de alteração"));
    Label1->setFont(fonte(QStringLiteral("Times New Roman"), 9));
    QPalette cinza = Label1->palette();
    cinza.setColor(QPalette::WindowText, QColor(0x4E, 0x4E, 0x4E));
    Label1->setPalette(cinza);

    // In the free band between the picture's texts and the buttons: read at
    // a glance, and long reasons wrap instead of widening the window.
    ldesfecho = componente<QLabel>(this, "ldesfecho", QRect(10, 240, 427, 66));
    ldesfecho->setWordWrap(true);
    ldesfecho->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ldesfecho->setTextFormat(Qt::PlainText);
    ldesfecho->setFrameShape(QFrame::Box);
    ldesfecho->setContentsMargins(3, 1, 3, 1); // inside the frame: what the text may fill
    ldesfecho->setAutoFillBackground(true);
    QPalette fundoBranco = ldesfecho->palette();
    fundoBranco.setColor(QPalette::Window, Qt::white);
    ldesfecho->setPalette(fundoBranco);
    ldesfecho->hide();

    BitBtn1 = componente<QPushButton>(this, "BitBtn1", QRect(318, 313, 119, 39));
    BitBtn1->setText(QStringLiteral("&Configurações"));
    BitBtn1->setIcon(glifoConfiguracoes());
    BitBtn1->setIconSize(QSize(22, 22));

    Button1 = componente<QPushButton>(this, "Button1", QRect(19, 102, 83, 17));
    Button1->setText(QStringLiteral("&Atualizar Agora"));

    xx = componente<QLineEdit>(this, "xx", QRect(88, 192, 153, 21));
    xx->setText(m_controlador.xx());
    xx->hide();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Sobre1 = PopupMenu1->addAction(QStringLiteral("Abrir"));
    Sobre1->setObjectName(QStringLiteral("Sobre1"));
    QFont negrito = Sobre1->font();
    negrito.setBold(true);
    Sobre1->setFont(negrito);
    PopupMenu1->setDefaultAction(Sobre1);
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Sair1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Sair1->setObjectName(QStringLiteral("Sair1"));

    Cool1 = new QSystemTrayIcon(icone, this);
    Cool1->setObjectName(QStringLiteral("Cool1"));
    Cool1->setToolTip(QStringLiteral("NorvaleIP"));
    Cool1->setContextMenu(PopupMenu1);
}

void TForm1::ligaComponentes() {
    lultimo->installEventFilter(this);
    connect(&m_controlador, &TControlador::cicloConcluido, this,
            [this](const TDesfecho& desfecho) { mostraDesfecho(desfecho); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Sobre1, &QAction::triggered, this, [this] { Sobre1Click(); });
    connect(Sair1, &QAction::triggered, this, [this] { Sair1Click(); });
    connect(Cool1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason motivo) {
                if (motivo == QSystemTrayIcon::DoubleClick)
                    Cool1DblClick();
            });
}

void TForm1::Button1Click() {
    m_controlador.guarda([this] { m_controlador.atualizaAgora(); });
}

void TForm1::BitBtn1Click() {
    m_controlador.guarda([this] { m_controlador.configura(); });
}

void TForm1::lultimoDblClick() {
    m_controlador.guarda([this] { m_controlador.tentaDeNovo(); });
}

bool TForm1::eventFilter(QObject* alvo, QEvent* evento) {
    if (alvo == lultimo && evento->type() == QEvent::MouseButtonDblClick) {
        lultimoDblClick();
        return true;
    }
    return QWidget::eventFilter(alvo, evento);
}

void TForm1::mostraJanela() {
    Cool1->hide();
    showNormal(); // restores a minimised window as well
    raise();
    activateWindow();
}

void TForm1::Sobre1Click() {
    m_controlador.guarda([this] { mostraJanela(); });
}

void TForm1::Cool1DblClick() {
    m_controlador.guarda([this] { mostraJanela(); });
}

void TForm1::Sair1Click() {
    Tag = 1;
    close();
}

void TForm1::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Its place is fixed, the screen is not: a small screen or a large
    // scale would put part of it out of reach.
    colocaNaTela(this);
    m_controlador.guarda([this] { m_controlador.mostrado(); });
}

void TForm1::closeEvent(QCloseEvent* evento) {
    // Without a notification area the window could never be hidden nor
    // "Fechar" reached: the person's close box is then the way out. The
    // close after a failed start is the program's own and never ends it.
    if (Tag == 0 && !m_fechamentoProprio && !QSystemTrayIcon::isSystemTrayAvailable())
        Tag = 1;
    if (Tag == 0) {
        evento->ignore();
        m_controlador.guarda([this] { escondeNaBandeja(); });
        return;
    }
    // The exit steps run once (quitting closes the remaining windows again).
    // "Fechar" always ends the program: a person who cannot write the folder
    // would otherwise have no way out but kill. What could not be kept is
    // reported once; the next start publishes the current address anyway.
    passosDeSaida();
    evento->accept();
    Cool1->hide();
    QApplication::quit();
}

void TForm1::passosDeSaida() {
    if (m_saiu)
        return;
    m_saiu = true;
    m_controlador.guarda([this] {
        try {
            m_controlador.sai();
        } catch (const std::exception& e) {
            throw Erro(mensagemDe(e), Mensagens::fecharSemUltimo(textoNaJanela(e)));
        }
    });
}

void TForm1::sessaoTerminando() {
    Tag = 1;
    m_controlador.guarda([this] { m_controlador.sai(); });
}

void TForm1::escondeNaBandeja() {
    try {
        mostraIcone();
    } catch (const Erro&) {
        return;
    }
    hide();
}

// Minimising where the only way back is the notification area must not
// leave neither window nor icon: it hides into the area like the close box.
void TForm1::changeEvent(QEvent* evento) {
    QWidget::changeEvent(evento);
    if (evento->type() != QEvent::WindowStateChange || !isMinimized() ||
        !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Hiding from inside the state change would confuse the window manager.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized())
            m_controlador.guarda([this] { escondeNaBandeja(); });
    });
}

void TForm1::mostraLultimo(const QString& legenda) {
    lultimo->setText(legenda);
}

namespace {
// Whatever kept the cycle from knowing or publishing the address; nothing
// to publish is no failure.
bool falhou(const TDesfecho& d) {
    switch (d.tipo) {
    case TDesfecho::Adotado:
        return false;
    case TDesfecho::Nada:
        return !d.erro.isEmpty() || !d.erroNaJanela.isEmpty();
    case TDesfecho::Off:
    case TDesfecho::SemConexao:
    case TDesfecho::Falhou:
        break;
    }
    return true;
}
} // namespace

namespace {
// As much of `texto` as the word-wrapped `rotulo` shows in its box, cut at a
// word with "…" when it is longer: the box keeps its place in the fixed
// layout, and the tooltip holds the whole text.
QString cabeNoRotulo(const QLabel& rotulo, const QString& texto) {
    const QFontMetrics fm(rotulo.font());
    const QRect caixa = rotulo.contentsRect();
    const auto cabe = [&](const QString& t) {
        return fm.boundingRect(QRect(0, 0, caixa.width(), 1 << 20), Qt::TextWordWrap, t).height() <=
               caixa.height();
    };
    if (cabe(texto))
        return texto;
    QString corte = texto;
    while (!corte.isEmpty()) {
        const qsizetype espaco = corte.lastIndexOf(QLatin1Char(' '));
        corte.truncate(espaco < 0 ? corte.size() - 1 : espaco);
        if (cabe(corte + QChar(0x2026)))
            return corte + QChar(0x2026);
    }
    return QString(QChar(0x2026));
}
} // namespace

void TForm1::mostraDesfecho(const TDesfecho& desfecho) {
    const bool retry = m_controlador.agenda().armado[std::size_t(TTimer::T4)];
    const QString linha = Mensagens::desfechoDoCiclo(
        desfecho, m_controlador.motor().configuracoes().aluguel.isEmpty(),
        retry ? m_controlador.intervaloRetry() / 1000 : 0);
    const bool falha = falhou(desfecho);
    // The text and its frame: red while the latest cycle failed.
    QPalette cores = ldesfecho->palette();
    cores.setColor(QPalette::WindowText,
                   falha ? QColor(0xA0, 0x18, 0x18) : QColor(0x1A, 0x3A, 0x6A));
    ldesfecho->setPalette(cores);
    ldesfecho->setText(cabeNoRotulo(*ldesfecho, linha));
    ldesfecho->setToolTip(linha);
    ldesfecho->show();
    mostraDesfechoNaBandeja(linha, falha);
}

void TForm1::mostraDesfechoNaBandeja(const QString& linha, bool falhou) {
    Cool1->setToolTip(QStringLiteral("NorvaleIP\n") + linha);
    Cool1->setIcon(falhou ? iconeFalha() : iconeNorvale());
}

void TForm1::mostraXx(const QString& texto) {
    // The scheduler already ran its change handling; the widget only mirrors it.
    const QSignalBlocker bloqueio(xx);
    xx->setText(texto);
}

void TForm1::carregaFundo(const QString& arquivo) {
    QPixmap fundo;
    if (!fundo.load(arquivo))
        throw Erro(QStringLiteral("Cannot load the background picture %1").arg(arquivo),
                   Mensagens::fundoIlegivel(arquivo));
    Image1->setPixmap(fundo);
}

void TForm1::mostraIcone() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // The window stays; it goes into the area once one appears.
        m_esperaBandeja = true;
        throw Erro(QStringLiteral("No notification area is available to show the NorvaleIP icon"));
    }
    Cool1->show();
}

void TForm1::acompanhaBandeja() {
    const bool vista = QSystemTrayIcon::isSystemTrayAvailable();
    const bool antes = m_bandejaVista;
    m_bandejaVista = vista;
    if (vista)
        bandejaApareceu();
    else if (antes)
        bandejaSumiu();
}

void TForm1::bandejaApareceu() {
    // Asked at every tick, not only at the change: a dialog open then (the
    // configuration, a message) keeps the window until it closes.
    if (!m_esperaBandeja || Tag != 0 || !isVisible() || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget())
        return;
    m_esperaBandeja = false;
    m_controlador.guarda([this] { escondeNaBandeja(); });
}

void TForm1::bandejaSumiu() {
    // Only a window hidden in the area comes back; one a person opened
    // stays as it is.
    if (Tag != 0 || isVisible())
        return;
    m_esperaBandeja = true;
    m_controlador.guarda([this] { mostraJanela(); });
}

void TForm1::escondeJanela() {
    hide();
}

void TForm1::pedeFechar() {
    m_fechamentoProprio = true;
    close();
    m_fechamentoProprio = false;
}

bool TForm1::pedeLogin(QChar letraPar, QChar letraImpar) {
    return mostraLogin(m_relogio, m_avisos, m_controlador.pasta(), letraPar, letraImpar, this);
}

std::optional<TConfiguracaoEscolhida>
TForm1::mostraConfiguracoes(IConsultasConfiguracao& consultas) {
    return ::mostraConfiguracoes(consultas, m_avisos, this);
}

void TForm1::ocupado(bool sim) {
    if (sim)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
