// Windows drawn at fixed sizes stay within reach on a small screen or at a
// large scale: moved inside the screen, never made smaller than drawn, and
// a dialog that cannot fit scrolls.
#include "Tela.h"
#include "Ambiente.h"
#include "ConsultasConfiguracao.h"
#include "Falsos.h"
#include "Relogio.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "uLogin.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {
/// The screen of a 1024 x 768 display at scale 2, as the windows see it.
const QRect PEQUENA(0, 0, 512, 384);
const QRect GRANDE(0, 0, 1920, 1040);
const QMargins MOLDURA(4, 30, 4, 4); // what a never-shown window is given

/// A dialog's answers without a database: an account with nothing saved.
class ConsultasVazias : public IConsultasConfiguracao {
public:
    std::optional<TLinhasSistema> sistemaGravado() override { return std::nullopt; }
    QStringList chavesGravadas() override { return {}; }
    std::vector<TFilialConta> basesDaConta(int) override { return {}; }
    QString nomeDaConta(int) override { return {}; }
    std::vector<TContaAluguel> contas() override { return {}; }
    void grava(const TConfiguracaoEscolhida&) override {}
};

struct CasoPosicao {
    const char* nome;
    QRect janela; ///< where the window stands and its size
    QRect area;
    QPoint esperado; ///< where its frame's corner ends
};

void PrintTo(const CasoPosicao& c, std::ostream* os) {
    *os << c.nome;
}

class ColocaNaTela : public ::testing::TestWithParam<CasoPosicao> {};

TEST_P(ColocaNaTela, MovesTheWindowInsideTheAreaWithoutResizingIt) {
    const CasoPosicao& c = GetParam();
    QWidget janela;
    janela.setFixedSize(c.janela.size());
    janela.move(c.janela.topLeft());
    colocaNaTela(&janela, c.area);
    EXPECT_EQ(janela.size(), c.janela.size());
    EXPECT_EQ(janela.pos(), c.esperado);
}

const CasoPosicao posicoes[] = {
    // The main window's own place fits a common screen: it stays there.
    {"FitsStays", QRect(172, 95, 449, 361), GRANDE, QPoint(172, 95)},
    // Off the right and bottom edges: pulled back in, frame included.
    {"PulledBackIn", QRect(172, 95, 449, 300), PEQUENA, QPoint(55, 50)},
    // Larger than the area: its top left corner (title bar) stays inside.
    {"LargerKeepsItsCorner", QRect(172, 95, 449, 361), PEQUENA, QPoint(55, 0)},
    {"LargerBothWays", QRect(172, 95, 753, 481), PEQUENA, QPoint(0, 0)},
    {"LeftOfAScreenThatDoesNotStartAtZero", QRect(10, 10, 200, 100), QRect(1024, 0, 800, 600),
     QPoint(1024, 10)},
};

INSTANTIATE_TEST_SUITE_P(Casos, ColocaNaTela, ::testing::ValuesIn(posicoes),
                         [](const auto& info) { return std::string(info.param.nome); });

/// Every control of `dialogo` can be brought into view and then lies inside
/// the dialog; each keeps the place it is drawn at inside the content.
void todosAoAlcance(QDialog& dialogo, const QList<QWidget*>& controles) {
    auto* rolagem = dialogo.findChild<QScrollArea*>(QStringLiteral("rolagem"));
    ASSERT_NE(rolagem, nullptr);
    dialogo.show();
    QApplication::processEvents();
    for (QWidget* w : controles) {
        SCOPED_TRACE(w->objectName().toStdString());
        rolagem->ensureWidgetVisible(w);
        const QRect noDialogo(w->mapTo(&dialogo, QPoint(0, 0)), w->size());
        EXPECT_TRUE(rolagem->viewport()->geometry().contains(noDialogo))
            << noDialogo.x() << "," << noDialogo.y() << " " << noDialogo.width() << "x"
            << noDialogo.height() << " in " << rolagem->viewport()->width() << "x"
            << rolagem->viewport()->height();
        EXPECT_FALSE(w->isHidden());
    }
}

TEST(RolaSeNaoCouber, TheSettingsDialogScrollsOnASmallScreenOnly) {
    AvisosGravados avisos;
    ConsultasVazias consultas;
    {
        TForm2 grande(consultas, avisos);
        EXPECT_FALSE(rolaSeNaoCouber(&grande, GRANDE));
        EXPECT_EQ(grande.size(), QSize(753, 481));
        EXPECT_EQ(grande.findChild<QScrollArea*>(), nullptr);
    }
    TForm2 f(consultas, avisos);
    ASSERT_TRUE(rolaSeNaoCouber(&f, PEQUENA));
    EXPECT_EQ(f.size(), PEQUENA.size().shrunkBy(MOLDURA));
    auto* gravar = f.findChild<QPushButton*>(QStringLiteral("BitBtn2"));
    auto* cancelar = f.findChild<QPushButton*>(QStringLiteral("BitBtn3"));
    auto* refresh = f.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    ASSERT_TRUE(gravar && cancelar && refresh);
    EXPECT_EQ(gravar->geometry(), QRect(200, 438, 94, 31)) << "the drawing itself is kept";
    EXPECT_EQ(gravar->parentWidget()->size(), QSize(753, 481));
    todosAoAlcance(f, {refresh, gravar, cancelar, f.findChild<QWidget*>(QStringLiteral("Edit1"))});
}

TEST(RolaSeNaoCouber, TheAccountSearchScrollsOnASmallScreen) {
    TForm3 f({});
    ASSERT_TRUE(rolaSeNaoCouber(&f, PEQUENA));
    todosAoAlcance(f, {f.findChild<QPushButton*>(QStringLiteral("BitBtn1"))});
}

// The real screen: run by the test `ui_small_screen` on an offscreen
// 1024 x 768 display at QT_SCALE_FACTOR=2 (tests/ui/tela_1024x768.json).
class TelaPequena : public ::testing::Test {
protected:
    void SetUp() override {
        const QScreen* tela = QGuiApplication::primaryScreen();
        if (!tela || tela->availableGeometry().size() != QSize(512, 384)) {
            // Where the screen was asked for, a wrong one is a failure.
            if (qEnvironmentVariableIsSet("NORVALEIP_TELA_PEQUENA"))
                FAIL() << "the small screen did not come up";
            GTEST_SKIP() << "needs the 1024 x 768 screen at scale 2";
        }
        area = tela->availableGeometry();
        m_pastaAntes = QDir::currentPath();
    }
    void TearDown() override {
        if (!m_pastaAntes.isEmpty())
            QDir::setCurrent(m_pastaAntes);
    }

    QRect area;

private:
    QString m_pastaAntes;
};

TEST_F(TelaPequena, EveryWindowOpensInsideTheScreen) {
    PastaTemp pasta;
    // A background that cannot be loaded stops the start before any
    // connection: this test needs no network, not even the loopback.
    pasta.grava(QStringLiteral("nip.bmp"), "not a picture");
    AvisosDaJanela avisos;
    RelogioFixo relogio;
    HttpParado http;
    ConsultasVazias consultas;

    TForm1 principal(pasta.caminho(), http, avisos, relogio);
    TForm2 configuracoes(consultas, avisos, &principal);
    TForm3 busca({}, &configuracoes);
    TLogin login(relogio, avisos, pasta.caminho(), QLatin1Char('P'), QLatin1Char('I'), &principal);
    for (QWidget* janela :
         std::initializer_list<QWidget*>{&principal, &configuracoes, &busca, &login}) {
        SCOPED_TRACE(janela->objectName().toStdString());
        janela->show();
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(janela->frameGeometry().topLeft()));
        EXPECT_TRUE(area.contains(janela->geometry().topLeft()));
        janela->hide();
    }
    // The main window keeps the size it is drawn at; the settings dialog,
    // larger than the screen, scrolls instead.
    EXPECT_EQ(principal.size(), QSize(449, 361));
    EXPECT_NE(configuracoes.findChild<QScrollArea*>(QStringLiteral("rolagem")), nullptr);
    EXPECT_TRUE(area.contains(configuracoes.frameGeometry()));
    EXPECT_TRUE(area.contains(login.frameGeometry()));
}
} // namespace
