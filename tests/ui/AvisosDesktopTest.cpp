/*
 * Opens real message boxes through TAvisosDesktop and checks their icon and text, then checks
 * which text of an Erro is chosen for display. One test body serves a table of rows, each pairing
 * a call with its expected icon. The call blocks while its box is open, so a timer queued
 * beforehand copies the box's state into a local and closes it.
 */
#include "AvisosDesktop.h"
#include "Erro.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
struct CasoCaixa {
    const char* nome;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*mostra)(TAvisosDesktop&, const QString&);
    QMessageBox::Icon icone;
};

// What the box shows, read from inside its modal loop, then closed.
struct Caixa {
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QString texto;
    // Needed because NoIcon is also the Message row's expected icon, so the icon alone cannot
    // prove a box opened.
    bool apareceu = false;
};

class AvisosDesktopCaixa : public ::testing::TestWithParam<CasoCaixa> {};

// An error is told with the error icon; a plain message ("Senha inválida.")
// has none.
TEST_P(AvisosDesktopCaixa, ErrorsCarryTheErrorIcon) {
    TAvisosDesktop avisos;
    Caixa vista;
    // Must be queued before the call: it fires inside the box's own event loop.
    QTimer::singleShot(0, [&vista] {
        if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            vista = {caixa->icon(), caixa->text(), true};
            caixa->accept();
        }
    });
    GetParam().mostra(avisos, QStringLiteral("linha 1\rlinha 2"));
    ASSERT_TRUE(vista.apareceu);
    EXPECT_EQ(vista.icone, GetParam().icone);
    EXPECT_EQ(vista.texto, QStringLiteral("linha 1\nlinha 2"));
}

INSTANTIATE_TEST_SUITE_P(
    Caixas, AvisosDesktopCaixa,
    ::testing::Values(CasoCaixa{"Message",
                                [](TAvisosDesktop& a, const QString& t) { a.mensagem(t); },
                                QMessageBox::NoIcon},
                      CasoCaixa{"ErrorReport",
                                [](TAvisosDesktop& a, const QString& t) { a.relataErro(t); },
                                QMessageBox::Critical},
                      CasoCaixa{"ConnectionFailure",
                                [](TAvisosDesktop& a, const QString& t) { a.mensagemDeErro(t); },
                                QMessageBox::Critical}),
    [](const auto& info) { return std::string(info.param.nome); });

// The journal keeps an error's own text; a window shows its Portuguese form.
TEST(AvisosDesktop, AnErrorIsShownInTheWindowsWording) {
    TAvisosDesktop avisos;
    EXPECT_EQ(avisos.textoDoErro(
                  Erro(QStringLiteral("Permission denied"), QStringLiteral("permissão negada"))),
              QStringLiteral("permissão negada"));
    // Without a second text, the first is shown.
    EXPECT_EQ(avisos.textoDoErro(Erro(QStringLiteral("only one text"))),
              QStringLiteral("only one text"));
}
} // namespace
