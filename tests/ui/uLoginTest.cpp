/*
 * Exercises the login dialog with a clock fixed at a chosen moment, a temporary program folder and
 * a message object whose lists show what was raised. Tests on the Login fixture call abre first,
 * which creates the dialog and finds its password field; they then act on it and check its result,
 * its Tag or the messages. Tests that need picture files write them before abre. The position test
 * builds its own dialog, because it needs a parent window.
 */
#include "uLogin.h"
#include "Ambiente.h"
#include "Falsos.h"
#include "Relogio.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace {
QDateTime em(const char* dataHora) {
    return QDateTime::fromString(QLatin1String(dataHora), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// A line edit inserts the text carried by the event, not the key code, so texto must be given
// whenever a character is to be typed.
void tecla(QWidget* alvo, int codigo, const QString& texto = {}) {
    QKeyEvent aperta(QEvent::KeyPress, codigo, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(alvo, &aperta);
    QKeyEvent solta(QEvent::KeyRelease, codigo, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(alvo, &solta);
}

class Login : public ::testing::Test {
protected:
    void abre(const char* dataHora, QChar par = QLatin1Char('P'), QChar impar = QLatin1Char('I')) {
        relogio = std::make_unique<RelogioFixo>(em(dataHora));
        login = std::make_unique<TLogin>(*relogio, avisos, pasta.caminho(), par, impar);
        login->show();
        sn = login->findChild<QLineEdit*>(QStringLiteral("sn"));
        ASSERT_NE(sn, nullptr);
    }
    // setText replaces whatever the previous try left in the field, so each call is one complete
    // attempt, submitted by Return.
    void digita(const QString& senha) {
        sn->setText(senha);
        tecla(sn, Qt::Key_Return);
    }

    // Members are destroyed in reverse order, so the dialog goes before the clock, the messages
    // and the folder it was built with. sn belongs to the dialog and is only valid after abre.
    PastaTemp pasta;
    AvisosDaJanela avisos;
    std::unique_ptr<RelogioFixo> relogio;
    std::unique_ptr<TLogin> login;
    QLineEdit* sn = nullptr;
};

// Each value becomes a test of its own with a fresh dialog; porque is printed only when the result
// check fails.
struct CasoAceito {
    const char* dataHora;
    const char* senha;
    const char* porque;
};

class LoginAceita : public Login, public ::testing::WithParamInterface<CasoAceito> {};

TEST_P(LoginAceita, AcceptsTheDaysCodeAndClosesWithResult1) {
    abre(GetParam().dataHora);
    digita(QString::fromLatin1(GetParam().senha));
    EXPECT_EQ(login->result(), QDialog::Accepted) << GetParam().porque;
    EXPECT_FALSE(login->isVisible());
    EXPECT_TRUE(login->findChild<QPushButton*>(QStringLiteral("ok"))->isEnabled());
    EXPECT_TRUE(avisos.mensagens.isEmpty())
        << avisos.mensagens.join(QLatin1Char('|')).toStdString();
}

// The rule itself is table-tested in the engine; here, that the dialog asks
// it with the clock's date and time and admits on either code.
INSTANTIATE_TEST_SUITE_P(
    Codigos, LoginAceita,
    ::testing::Values(CasoAceito{"05/12/2026 14:37:10", "5i02d3", "the code, typed in lower case"},
                      CasoAceito{"31/01/2027 00:00:00", "312700", "second code at midnight"}));

TEST_F(Login, ThreeWrongCodesCloseWithResult2AfterTheThirdMessage) {
    abre("05/12/2026 14:37:10");
    digita(QStringLiteral("5P02D3")); // the even-day letter on an odd day
    EXPECT_TRUE(login->isVisible());
    // Tag counts the refused codes.
    EXPECT_EQ(login->Tag, 1);
    // The refused text stays in the field but selected, so the next key typed replaces it.
    EXPECT_EQ(sn->selectedText(), QStringLiteral("5P02D3"));
    EXPECT_FALSE(login->findChild<QPushButton*>(QStringLiteral("ok"))->isEnabled());

    // The clock still reads 14:37, when 052614 is the accepted code; the same digits ending in 13
    // are refused.
    digita(QStringLiteral("052613")); // an hour late
    EXPECT_TRUE(login->isVisible());
    digita(QStringLiteral("5I02D4"));
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(login->result(), QDialog::Rejected);
    // Three copies of the message: the last refusal is also announced, although it closes the
    // dialog.
    EXPECT_EQ(avisos.mensagens, QStringList(3, QStringLiteral("Senha inválida.")));
}

TEST_F(Login, ABlankPasswordAsksForOneWithoutCountingATry) {
    abre("05/12/2026 14:37:10");
    // Three blanks, as many as the wrong codes that close the dialog, so a blank counted as a try
    // would show here as a closed window.
    for (const QString& branco : {QString(), QStringLiteral("   "), QStringLiteral("\t")})
        digita(branco);
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(login->Tag, 0);
    EXPECT_EQ(avisos.mensagens, QStringList(3, QStringLiteral("Digite uma senha válida.")));

    digita(QStringLiteral("052614"));
    EXPECT_EQ(login->result(), QDialog::Accepted);
}

TEST_F(Login, ACodeWithASpaceIsNotTrimmed) {
    abre("05/12/2026 14:37:10");
    // The field holds six characters, so the leading space takes the place of the final 4 of
    // 052614. The message must be the one for a wrong code, not the one for a blank field.
    digita(QStringLiteral(" 05261"));
    EXPECT_EQ(avisos.mensagens, QStringList{QStringLiteral("Senha inválida.")});
}

TEST_F(Login, TheInstallationsLettersChangeTheCode) {
    // Day 10 is even, so the first letter, X, applies in place of the default P: 0P13M0 is refused
    // and counted, 0X13M0 is accepted.
    abre("10/03/2025 09:05:00", QLatin1Char('X'), QLatin1Char('Y'));
    digita(QStringLiteral("0P13M0"));
    EXPECT_EQ(login->Tag, 1);
    digita(QStringLiteral("0X13M0"));
    EXPECT_EQ(login->result(), QDialog::Accepted);
}

TEST_F(Login, TypedLettersBecomeCapitalsAndTheFieldHidesThePassword) {
    abre("05/12/2026 14:37:10");
    tecla(sn, Qt::Key_5, QStringLiteral("5"));
    tecla(sn, Qt::Key_I, QStringLiteral("i"));
    EXPECT_EQ(sn->text(), QStringLiteral("5I"));
    EXPECT_EQ(sn->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sn->maxLength(), 6);
}

TEST_F(Login, EnterAndEscPressNoButtonAndClosingTheWindowGives2) {
    abre("05/12/2026 14:37:10");
    EXPECT_EQ(login->focusWidget(), sn);
    // The keys go to the dialog itself, not to the field. By default a QDialog closes on Escape
    // and presses its default button on Return; here neither may happen, and no message may
    // appear.
    tecla(login.get(), Qt::Key_Escape);
    tecla(login.get(), Qt::Key_Return);
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(avisos.mensagens.isEmpty());

    login->close();
    EXPECT_EQ(login->result(), QDialog::Rejected);
}

TEST_F(Login, SairCancels) {
    abre("05/12/2026 14:37:10");
    login->findChild<QPushButton*>(QStringLiteral("BitBtn3"))->click();
    EXPECT_EQ(login->result(), QDialog::Rejected);
}

class LoginFiguras : public Login {
protected:
    // The helper returns void because ASSERT_TRUE needs that. The format is given explicitly, so
    // the content is BMP whatever the name.
    void grava(const char* nome, QColor cor, QSize tamanho) {
        QImage img(tamanho, QImage::Format_RGB32);
        img.fill(cor);
        ASSERT_TRUE(img.save(pasta.arquivo(QLatin1String(nome)), "BMP"));
    }
    QLabel* figura(const char* nome) { return login->findChild<QLabel*>(QLatin1String(nome)); }
};

TEST_F(LoginFiguras, LoadsBothPicturesFromTheProgramFolder) {
    grava("AccessKeySystem.bmp", Qt::blue, {212, 161});
    grava("user.bmp", Qt::red, {87, 88});
    abre("05/12/2026 14:37:10");
    EXPECT_EQ(figura("Image1")->pixmap().size(), QSize(212, 161));
    EXPECT_EQ(figura("Image2")->pixmap().size(), QSize(87, 88));
}

TEST_F(LoginFiguras, AnUnreadableBackgroundLeavesBothEmptyWithoutAMessage) {
    // Only the background is damaged; user.bmp is a valid picture. Image2 must stay empty all the
    // same, so a failed first picture also keeps the second from being shown.
    pasta.grava(QStringLiteral("AccessKeySystem.bmp"), "not a picture");
    grava("user.bmp", Qt::red, {87, 88});
    abre("05/12/2026 14:37:10");
    EXPECT_TRUE(figura("Image1")->pixmap().isNull());
    EXPECT_TRUE(figura("Image2")->pixmap().isNull());
    EXPECT_TRUE(avisos.mensagens.isEmpty());
    EXPECT_TRUE(avisos.erros.isEmpty());
}

// Centred on the screen, not on the window that opened it, wherever that stands.
TEST(LoginPosicao, CentredOnTheScreenEvenWithTheMainWindowInACorner) {
    PastaTemp pasta;
    AvisosDaJanela avisos;
    RelogioFixo relogio;
    QWidget principal;
    // The parent's centre is near (234, 190), far from the middle of an ordinary screen, so a
    // dialog centred on its parent would fail the check below.
    principal.setGeometry(10, 10, 449, 361);
    principal.show();
    // Declared after principal, so it is destroyed first; otherwise the parent would try to delete
    // a child that lives on the stack.
    TLogin login(relogio, avisos, pasta.caminho(), QLatin1Char('P'), QLatin1Char('I'), &principal);
    login.show();
    const QRect tela = login.screen()->availableGeometry();
    // One pixel of tolerance, adding both axes, absorbs the rounding when a size is halved.
    EXPECT_LE((login.frameGeometry().center() - tela.center()).manhattanLength(), 1);
}

} // namespace
