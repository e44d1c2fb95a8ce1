/*
 * Asks for the password of a fixed user and accepts only when it matches a code that depends on
 * the current date, the time and two letters given by the caller. Enter in the password field runs
 * from eventFilter through snKeyPress to confereSenha, which does the check. A match enables the
 * OK button and clicks it, which accepts the dialog; a mismatch adds one to Tag, and the dialog
 * rejects itself once Tag reaches 3.
 */
#include "uLogin.h"

#include "Ansi.h"
#include "Avisos.h"
#include "CodigoSupervisor.h"
#include "Erro.h"
#include "Guarda.h"
#include "Mensagens.h"
#include "NomesArquivos.h"
#include "Relogio.h"
#include "TeclaEnter.h"
#include "Tela.h"

#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace {
bool ehEnter(int tecla) {
    return tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
}
} // namespace

// CustomizeWindowHint drops the default title bar buttons, so only the title and the close box
// asked for here remain.
TLogin::TLogin(const IRelogio& relogio, IAvisos& avisos, QString pastaPrograma, QChar letraPar,
               QChar letraImpar, QWidget* pai)
    : QDialog(pai, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint),
      m_relogio(relogio), m_avisos(avisos), m_pasta(std::move(pastaPrograma)), m_letraPar(letraPar),
      m_letraImpar(letraImpar) {
    setObjectName(QStringLiteral("Login"));
    setWindowTitle(QStringLiteral("Acesso ao Sistema"));
    setFixedSize(212, 161);

    // Created first and as large as the dialog, so the widgets made after it are stacked above
    // this background.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 212, 161);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(4, 4, 204, 116);

    Label1 = new QLabel(QStringLiteral("Usuário:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 16, 100, 16);

    user = new QLineEdit(this);
    user->setObjectName(QStringLiteral("user"));
    user->setGeometry(12, 32, 100, 21);
    user->setMaxLength(50);
    user->setText(QStringLiteral("SUPERVISOR"));
    // The name is fixed and confereSenha does not read it; being disabled, the field also takes no
    // focus.
    user->setEnabled(false);

    Label3 = new QLabel(QStringLiteral("Senha:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(12, 64, 100, 16);

    sn = new QLineEdit(this);
    sn->setObjectName(QStringLiteral("sn"));
    sn->setGeometry(12, 80, 100, 21);
    sn->setMaxLength(6);
    sn->setEchoMode(QLineEdit::Password);
    // Character 42 is the asterisk, shown in place of each typed character.
    sn->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    // Turns typed letters into capitals. textEdited is not emitted by setText, so the handler does
    // not call itself.
    connect(sn, &QLineEdit::textEdited, this, [this](const QString& texto) {
        const QString maiusculas = texto.toUpper();
        if (maiusculas == texto)
            return;
        // setText moves the cursor to the end, so its position is put back: a "b" typed inside
        // "AC" leaves the cursor at 2, not at 3.
        const int cursor = sn->cursorPosition();
        sn->setText(maiusculas);
        sn->setCursorPosition(cursor);
    });
    sn->installEventFilter(this);

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(117, 24, 87, 88);

    ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(20, 128, 80, 25);
    // Stays disabled until confereSenha accepts the code, so a click cannot skip the check.
    ok->setEnabled(false);
    ok->setToolTip(
        QStringLiteral("Permite acesso ao Sistema se o Usuário e Senha estiverem corretos."));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    BitBtn3 = new QPushButton(QStringLiteral("&Sair"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setGeometry(112, 128, 80, 25);
    BitBtn3->setToolTip(QStringLiteral("Cancela o acesso ao Sistema."));
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);

    // Enter belongs to the password field and Esc does nothing here, so no
    // button may become the dialog's default; a focused button still
    // answers Enter.
    for (QPushButton* b : {ok, BitBtn3}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    TTeclaEnter::instalaEm(this);

    setTabOrder(user, sn);
    setTabOrder(sn, ok);
    setTabOrder(ok, BitBtn3);
}

void TLogin::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_mostrado)
        return;
    // Centring and loading the pictures happen on the first show only.
    m_mostrado = true;
    // Centred on the screen it opens on, wherever the main window stands.
    if (const QScreen* tela = screen()) {
        QRect quadro = frameGeometry();
        quadro.moveCenter(tela->availableGeometry().center());
        move(quadro.topLeft());
    }
    colocaNaTela(this);
    FormShow();
}

void TLogin::FormShow() {
    // Both pictures or neither: the user picture alone over a blank form
    // looks broken.
    const QDir pasta(m_pasta);
    // load returns false for a missing or unreadable file. The labels then stay empty and the
    // login works without pictures.
    QPixmap fundo;
    if (fundo.load(pasta.filePath(NomesArquivos::FUNDO_LOGIN))) {
        Image1->setPixmap(fundo);
        QPixmap usuario;
        if (usuario.load(pasta.filePath(NomesArquivos::FOTO_USUARIO)))
            Image2->setPixmap(usuario);
    }
    sn->setFocus();
}

void TLogin::keyPressEvent(QKeyEvent* e) {
    // Esc must not leave the dialog; only "&Sair" and the close box do.
    if (e->key() == Qt::Key_Escape) {
        // QDialog would turn Esc into a reject; accepting the event here stops that.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TLogin::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == sn && e->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(e);
        if (ehEnter(tecla->key())) {
            snKeyPress(tecla->key());
            // Enter is consumed, so the line edit and the dialog do not act on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(alvo, e);
}

void TLogin::snKeyPress(int tecla) {
    if (!ehEnter(tecla))
        return;
    // An exception must not escape into Qt's event loop, so an error during the check is reported
    // here and the dialog stays open.
    try {
        confereSenha();
    } catch (const std::exception& e) {
        m_avisos.relataErro(m_avisos.textoDoErro(e));
    }
}

void TLogin::confereSenha() {
    // A blank password only brings a reminder and does not count as an attempt.
    if (apara(sn->text()).isEmpty()) {
        m_avisos.mensagem(Mensagens::DIGITE_SENHA);
        return;
    }
    // A fixed form, whatever the regional settings: the supervisor computes
    // the code from the same digits.
    const QDateTime agora = m_relogio.agora();
    // Both texts come from a single clock reading, so they cannot fall on different sides of a
    // second or of midnight. 5 March 2024 at 9:07:03 gives "05/03/2024" and "09:07:03".
    const QString data = QLocale::c().toString(agora, QStringLiteral("dd/MM/yyyy"));
    const QString hora = QLocale::c().toString(agora, QStringLiteral("HH:mm:ss"));
    if (senhaAceita(sn->text(), data, hora, m_letraPar, m_letraImpar)) {
        // click does nothing on a disabled button, so enabling has to come first.
        ok->setEnabled(true);
        ok->click();
        return;
    }
    m_avisos.mensagem(Mensagens::SENHA_INVALIDA);
    sn->setFocus();
    sn->selectAll();
    // Counted after the message, so the person is told about the last wrong code too. Counting
    // from 0, the third one closes the dialog as rejected.
    Tag += 1;
    if (Tag >= 3)
        reject();
}
