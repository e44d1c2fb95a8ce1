// Every caption of the four windows must fit its control at the windows'
// fixed geometry, in the fonts and the style the program really uses.
#include "Ambiente.h"
#include "ClienteHttp.h"
#include "Conexao.h"
#include "ContaAluguel.h"
#include "Falsos.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "uLogin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {
/// Where a control draws its caption, and the caption's size in its font.
struct Legenda {
    QString controle;
    QString texto;
    QRect area;
    QSize tamanho;
};

QSize tamanhoDoTexto(const QFont& fonte, const QString& texto) {
    const QFontMetrics fm(fonte);
    // Width: the pen advance (what a label or button lays out); height: the
    // ink, since a label centres a taller line box on its glyphs.
    const QString visivel = QString(texto).remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return {fm.horizontalAdvance(visivel), fm.tightBoundingRect(visivel).height()};
}

void legendasDe(QWidget* w, std::vector<Legenda>& saida) {
    QStyle* estilo = w->style();
    const QString nome = w->objectName();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().trimmed().isEmpty())
            return;
        // A wrapping label takes its lines' height within its width.
        const QSize tamanho =
            l->wordWrap() ? QFontMetrics(l->font())
                                .boundingRect(QRect(0, 0, l->contentsRect().width(), 1 << 20),
                                              Qt::TextWordWrap, l->text())
                                .size()
                          : tamanhoDoTexto(l->font(), l->text());
        saida.push_back({nome, l->text(), l->contentsRect(), tamanho});
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton op;
        op.initFrom(b);
        op.text = b->text();
        op.icon = b->icon();
        op.iconSize = b->iconSize();
        QRect area = estilo->subElementRect(QStyle::SE_PushButtonContents, &op, b);
        // The glyph sits left of the caption, with the style's gap of 4.
        if (!b->icon().isNull())
            area.setLeft(area.left() + b->iconSize().width() + 4);
        saida.push_back({nome, b->text(), area, tamanhoDoTexto(b->font(), b->text())});
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton op;
        op.initFrom(c);
        op.text = c->text();
        const QRect area = estilo->subElementRect(QStyle::SE_CheckBoxContents, &op, c);
        saida.push_back({nome, c->text(), area, tamanhoDoTexto(c->font(), c->text())});
    } else if (auto* t = qobject_cast<QToolButton*>(w)) {
        const int borda = estilo->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, t);
        saida.push_back({nome, t->text(), t->rect().adjusted(borda, borda, -borda, -borda),
                         tamanhoDoTexto(t->font(), t->text())});
    } else if (auto* g = qobject_cast<QTableWidget*>(w)) {
        const int margem = estilo->pixelMetric(QStyle::PM_HeaderMargin, nullptr, g);
        const QHeaderView* cabecalho = g->horizontalHeader();
        for (int i = 0; i < g->columnCount(); ++i) {
            const QString texto = g->horizontalHeaderItem(i)->text();
            const QRect area(0, 0, cabecalho->sectionSize(i) - 2 * margem, cabecalho->height());
            saida.push_back({nome + QStringLiteral(":") + texto, texto, area,
                             tamanhoDoTexto(cabecalho->font(), texto)});
        }
    }
}

struct Janela {
    const char* nome;
    /// Builds the window (never shown) and keeps what it needs alive.
    std::function<QWidget*(PastaTemp&)> cria;
    /// The captioned controls the walk must meet, so that it cannot pass by
    /// seeing nothing.
    std::set<QString> esperados;
};

void PrintTo(const Janela& j, std::ostream* os) {
    *os << j.nome;
}

class AparenciaLegendas : public ::testing::TestWithParam<Janela> {
protected:
    void SetUp() override { m_pastaAntes = QDir::currentPath(); }
    void TearDown() override {
        janela.reset();
        QDir::setCurrent(m_pastaAntes);
    }
    PastaTemp pasta;
    std::unique_ptr<QWidget> janela;

private:
    QString m_pastaAntes;
};

// What the windows need to exist; none of them reaches the database here.
AvisosDaJanela avisos;
RelogioFixo relogio;
HttpParado http;
TConexao conexao{QDir::tempPath()};

const Janela janelas[] = {
    {"Principal",
     [](PastaTemp& p) -> QWidget* {
         gravaCnfPortaFechada(p);
         return new TForm1(p.caminho(), http, avisos, relogio);
     },
     {"lultimo", "Label1", "BitBtn1", "Button1"}},
    {"Login",
     [](PastaTemp& p) -> QWidget* {
         return new TLogin(relogio, avisos, p.caminho(), QLatin1Char('P'), QLatin1Char('I'));
     },
     {"Label1", "Label3", "ok", "BitBtn3"}},
    {"Configuracoes",
     [](PastaTemp& p) -> QWidget* {
         static std::unique_ptr<TConsultasConfiguracao> consultas;
         consultas = std::make_unique<TConsultasConfiguracao>(conexao, p.caminho());
         return new TForm2(*consultas, avisos);
     },
     {"Label1", "Label2", "Label3", "Label4", "Label6", "CheckBox1", "SpeedButton1", "BitBtn1",
      "BitBtn2", "BitBtn3"}},
    {"BuscaDeContas",
     [](PastaTemp&) -> QWidget* {
         return new TForm3({{123, QStringLiteral("CENTRO => Cento SA"), "S", "S", "S"}});
     },
     {"DBGrid1:Código", "DBGrid1:Fantasia => Nome", "DBGrid1:S", "DBGrid1:W", "DBGrid1:A",
      "BitBtn1"}},
};

TEST_P(AparenciaLegendas, EachCaptionFitsItsControl) {
    janela.reset(GetParam().cria(pasta));
    std::vector<Legenda> legendas;
    for (QWidget* w : janela->findChildren<QWidget*>())
        legendasDe(w, legendas);

    std::set<QString> vistos;
    for (const Legenda& l : legendas) {
        SCOPED_TRACE(l.controle.toStdString() + " \"" + l.texto.toStdString() + "\" in " +
                     QFontInfo(janela->findChild<QWidget*>(l.controle.section(':', 0, 0))->font())
                         .family()
                         .toStdString());
        vistos.insert(l.controle);
        EXPECT_LE(l.tamanho.width(), l.area.width());
        EXPECT_LE(l.tamanho.height(), l.area.height());
    }
    for (const QString& nome : GetParam().esperados)
        EXPECT_TRUE(vistos.count(nome)) << "no caption found on " << nome.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Janelas, AparenciaLegendas, ::testing::ValuesIn(janelas),
                         [](const auto& info) { return std::string(info.param.nome); });

// The names the windows ask for resolve to the free fonts chosen for them.
TEST(Aparencia, TheFormsFontsBecomeTheChosenFreeOnes) {
    struct Caso {
        const char* pedida;
        const char* obtida;
    };
    const Caso casos[] = {{"MS Sans Serif", "Liberation Sans"},
                          {"Verdana", "DejaVu Sans"},
                          {"Times New Roman", "Liberation Serif"},
                          {"Courier New", "Liberation Mono"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pedida);
        EXPECT_EQ(QFontInfo(QFont(QLatin1String(c.pedida))).family().toStdString(), c.obtida);
    }
    EXPECT_EQ(QApplication::style()->name().toStdString(), "fusion");
}
} // namespace
