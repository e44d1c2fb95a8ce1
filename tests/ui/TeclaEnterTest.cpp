/*
 * Sends Enter key presses straight to buttons of the program's dialogs and checks that the button
 * holding the focus is pressed although no button is a default. Dialogos builds a dialog by name
 * over a temporary folder, and the parametrised test goes through one button at a time. A second
 * test checks that a disabled button ignores the key.
 */
#include "Ambiente.h"
#include "Conexao.h"
#include "Falsos.h"
#include "Unit2.h"
#include "Unit3.h"
#include "uLogin.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Every dialog of the program, as the person meets it. The settings dialog
// opens on an empty folder, so it runs no statement.
struct Dialogos {
    // Declared first because `conexao` and `consultas` call on it in their own initialisers, which
    // run in declaration order.
    PastaTemp pasta;
    AvisosDaJanela avisos;
    RelogioFixo relogio;
    TConexao conexao{pasta.caminho()};
    TConsultasConfiguracao consultas{conexao, pasta.caminho()};

    // Any name other than Form2 and Form3 gives the login. The dialogs are built on this object's
    // members, so it must outlive them.
    std::unique_ptr<QDialog> cria(const char* qual) {
        const QByteArray nome(qual);
        if (nome == "Form2")
            return std::make_unique<TForm2>(consultas, avisos);
        if (nome == "Form3")
            return std::make_unique<TForm3>(
                std::vector<TContaAluguel>{{42, "LOJA42", "S", "N", "S"}});
        return std::make_unique<TLogin>(relogio, avisos, pasta.caminho(), QLatin1Char('P'),
                                        QLatin1Char('I'));
    }
};

struct CasoBotao {
    const char* dialogo;
    const char* botao;
};

void PrintTo(const CasoBotao& c, std::ostream* os) {
    *os << c.dialogo << "." << c.botao;
}

class TeclaEnterBotao : public ::testing::TestWithParam<CasoBotao> {};

TEST_P(TeclaEnterBotao, EnterPressesTheFocusedButtonThatIsNoDefault) {
    Dialogos d;
    std::unique_ptr<QDialog> dialogo = d.cria(GetParam().dialogo);
    dialogo->show();
    dialogo->activateWindow();
    auto* botao = dialogo->findChild<QPushButton*>(QLatin1String(GetParam().botao));
    ASSERT_NE(botao, nullptr);
    // No button is the dialog's default: Enter in a field never reaches one.
    for (QPushButton* b : dialogo->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        // Qt turns autoDefault on for push buttons inside a dialog, and such a button becomes the
        // default when it gets the focus, so it has to be off as well.
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
    int pressionado = 0;
    QObject::connect(botao, &QPushButton::clicked, [&pressionado] { ++pressionado; });
    botao->setFocus();
    // The main Return key and the keypad's Enter have different codes, and the second arrives with
    // the keypad modifier. One click for each makes the 2 expected below.
    for (int tecla : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent e(QEvent::KeyPress, tecla,
                    tecla == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(botao, &e);
    }
    EXPECT_EQ(pressionado, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Botoes, TeclaEnterBotao,
    ::testing::Values(CasoBotao{"Form2", "BitBtn1"}, CasoBotao{"Form2", "BitBtn2"},
                      CasoBotao{"Form2", "BitBtn3"}, CasoBotao{"Form3", "BitBtn1"},
                      CasoBotao{"Login", "BitBtn3"}),
    [](const auto& info) { return std::string(info.param.dialogo) + "_" + info.param.botao; });

// A disabled button ("&OK" before the code was accepted) stays deaf.
TEST(TeclaEnter, EnterNeverPressesADisabledButton) {
    Dialogos d;
    std::unique_ptr<QDialog> login = d.cria("Login");
    login->show();
    auto* ok = login->findChild<QPushButton*>(QStringLiteral("ok"));
    // Without this guard the test would prove nothing if the button started out enabled.
    ASSERT_FALSE(ok->isEnabled());
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(ok, &e);
    EXPECT_TRUE(login->isVisible());
    // A result of 0 means that the dialog was not accepted; the check above shows that it was not
    // closed either.
    EXPECT_EQ(login->result(), 0);
}
} // namespace
