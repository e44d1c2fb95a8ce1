#include "Unit3.h"

#include "BancoDados.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>

namespace {
struct Coluna {
    const char* campo;
    const char* titulo;
    int largura;
};
constexpr Coluna colunas[] = {{"codigo", "Código", 54},
                              {"nome", "Fantasia => Nome", 473},
                              {"ativo", "S", 36},
                              {"web", "W", 32},
                              {"atualiza", "A", 32}};
constexpr int colunaCodigo = 0;
} // namespace

TForm3::TForm3(TConsulta& consulta, QWidget* pai) : QDialog(pai) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Consulta de Clientes"));
    resize(673, 408);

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

    for (; !consulta.fim(); consulta.proximo()) {
        const int linha = DBGrid1->rowCount();
        DBGrid1->insertRow(linha);
        for (int c = 0; c < int(std::size(colunas)); ++c) {
            auto* item = new QTableWidgetItem;
            if (c == colunaCodigo) {
                item->setData(Qt::DisplayRole, consulta.campoInteiro(QLatin1String("codigo")));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else {
                item->setText(consulta.campo(QLatin1String(colunas[c].campo)));
            }
            DBGrid1->setItem(linha, c, item);
        }
    }
    if (DBGrid1->rowCount() > 0)
        DBGrid1->setCurrentCell(0, colunaCodigo);
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { DBGrid1DblClick(); });
    DBGrid1->installEventFilter(this);

    BitBtn1 = new QPushButton(QStringLiteral("&Sair"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(590, 376, 75, 25);
    // Enter chooses the current row; it must never press "&Sair".
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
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

bool TForm3::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == DBGrid1 && e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            DBGrid1KeyPress(tecla);
            return true;
        }
    }
    return QDialog::eventFilter(alvo, e);
}
