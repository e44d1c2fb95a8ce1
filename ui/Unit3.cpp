/*
 * Shows a list of accounts as a table and hands the chosen account's code back through Tag. The
 * constructor copies the vector into table items, so the list is not needed once it returns. A
 * double-click and Enter in the grid both end in DBGrid1DblClick, which sets Tag and accepts; the
 * other ways out reject and leave Tag as the caller set it, so the caller reads Tag after exec.
 */
#include "Unit3.h"

#include "TeclaEnter.h"
#include "Tela.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>

namespace {
// codigo, nome, ativo, web, atualiza.
struct Coluna {
    const char* titulo;
    int largura;
};
// The order here is the order of the table's columns and must match the textos array in the
// constructor. The widths sum to 627 of the grid's 673 pixels, which leaves 46 for the frame and a
// scroll bar.
constexpr Coluna colunas[] = {
    {"Código", 54}, {"Fantasia => Nome", 473}, {"S", 36}, {"W", 32}, {"A", 32}};
constexpr int colunaCodigo = 0;
} // namespace

TForm3::TForm3(const std::vector<TContaAluguel>& contas, QWidget* pai) : QDialog(pai) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Consulta de Clientes"));
    // The grid and "&Sair" are placed for this size only.
    setFixedSize(673, 408);

    DBGrid1 = new QTableWidget(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(0, 0, 673, 368);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setColumnCount(int(std::size(colunas)));
    for (int c = 0; c < int(std::size(colunas)); ++c) {
        DBGrid1->setHorizontalHeaderItem(
            c, new QTableWidgetItem(QString::fromUtf8(colunas[c].titulo)));
        DBGrid1->setColumnWidth(c, colunas[c].largura);
    }

    // The rows must exist before setItem, which ignores a cell outside the table.
    DBGrid1->setRowCount(int(contas.size()));
    for (int linha = 0; linha < int(contas.size()); ++linha) {
        const TContaAluguel& conta = contas[size_t(linha)];
        auto* codigo = new QTableWidgetItem;
        codigo->setData(Qt::DisplayRole, conta.codigo);
        codigo->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        DBGrid1->setItem(linha, colunaCodigo, codigo);
        // Column c takes textos[c - 1]: column 1 shows nome and column 4 atualiza.
        const QString textos[] = {conta.nome, conta.ativo, conta.web, conta.atualiza};
        for (int c = 1; c < int(std::size(colunas)); ++c)
            DBGrid1->setItem(linha, c, new QTableWidgetItem(textos[c - 1]));
    }
    // A current row from the start lets Enter choose at once; with an empty list currentRow stays
    // -1, which DBGrid1DblClick ignores.
    if (DBGrid1->rowCount() > 0)
        DBGrid1->setCurrentCell(0, colunaCodigo);
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { DBGrid1DblClick(); });
    DBGrid1->installEventFilter(this);

    BitBtn1 = new QPushButton(QStringLiteral("&Sair"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(590, 376, 75, 25);
    // Enter in the grid chooses the current row; it must never press
    // "&Sair" unless the focus is on it.
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    TTeclaEnter::instalaEm(this);
}

void TForm3::DBGrid1DblClick() {
    const int linha = DBGrid1->currentRow();
    if (linha < 0 || linha >= DBGrid1->rowCount())
        return;
    Tag = DBGrid1->item(linha, colunaCodigo)->data(Qt::DisplayRole).toInt();
    accept();
}

void TForm3::DBGrid1KeyPress(int tecla) {
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter)
        DBGrid1DblClick();
}

void TForm3::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!m_mostrado) {
        // Fitting to a small screen is done once; the placement is repeated on each show.
        m_mostrado = true;
        rolaSeNaoCouber(this, areaDaTela(this));
    }
    colocaNaTela(this);
}

bool TForm3::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == DBGrid1 && e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            DBGrid1KeyPress(tecla);
            // Consumed here, so neither the table nor the dialog handles the same Enter again.
            return true;
        }
    }
    return QDialog::eventFilter(alvo, e);
}
