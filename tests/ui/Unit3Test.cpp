/*
 * Drives the account search dialog without a user: each test builds TForm3 from a list of
 * accounts, and most then send it a key, a button click or a direct double-click call. The outcome
 * is read from the public Tag, which ends as the chosen account's code, or -1 when the dialog is
 * left without a choice.
 */
#include "Unit3.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {
// sendEvent delivers straight to alvo and returns once the event is handled, so the event can live
// on the stack and its effect can be checked on the next line.
void tecla(QWidget* alvo, int codigo) {
    QKeyEvent aperta(QEvent::KeyPress, codigo, Qt::NoModifier);
    QCoreApplication::sendEvent(alvo, &aperta);
}

const std::vector<TContaAluguel> contas = {
    {42, "LOJA42 => Quarenta e Dois Ltda", "S", "N", "S"},
    {123, "CENTO => Cento Vinte e Tres SA", "N", "S", "N"},
    {1234567, "GRANDE => Codigo Longo ME", "S", "S", "S"},
};

class Form3 : public ::testing::Test {
protected:
    std::unique_ptr<TForm3> busca(const std::vector<TContaAluguel>& linhas) {
        return std::make_unique<TForm3>(linhas);
    }
};

TEST_F(Form3, TheGridShowsTheAccountsAndChoosesByDoubleClick) {
    auto f = busca(contas);
    f->show();
    auto* grade = f->findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
    // A wrong count must stop the test here: item() returns null for a missing row, and the checks
    // below dereference it.
    ASSERT_EQ(grade->rowCount(), 3);
    const QStringList titulos = {"Código", "Fantasia => Nome", "S", "W", "A"};
    const int larguras[] = {54, 473, 36, 32, 32};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(grade->horizontalHeaderItem(c)->text(), titulos[c]);
        EXPECT_EQ(grade->columnWidth(c), larguras[c]);
    }
    EXPECT_EQ(grade->item(1, 1)->text(), QStringLiteral("CENTO => Cento Vinte e Tres SA"));
    EXPECT_EQ(grade->item(1, 2)->text(), QStringLiteral("N"));
    EXPECT_TRUE(grade->item(1, 0)->textAlignment() & Qt::AlignRight);
    EXPECT_EQ(grade->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Column 3 is current, yet Tag takes the code of the row: row 2 is the third account, hence
    // 1234567.
    grade->setCurrentCell(2, 3);
    f->DBGrid1DblClick();
    EXPECT_EQ(f->Tag, 1234567);
    EXPECT_FALSE(f->isVisible());
}

TEST_F(Form3, WithoutRowsChoosingDoesNothingAndSairLeavesMinusOne) {
    auto f = busca({});
    f->show();
    auto* grade = f->findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
    // An empty grid has no row to choose, so Return and the double click both leave the dialog
    // open.
    tecla(grade, Qt::Key_Return);
    f->DBGrid1DblClick();
    EXPECT_EQ(f->Tag, -1);
    EXPECT_TRUE(f->isVisible());
    tecla(grade, Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->Tag, -1);
}

TEST_F(Form3, TheDialogHasOneFixedSize) {
    auto f = busca(contas);
    EXPECT_EQ(f->minimumSize(), QSize(673, 408));
    EXPECT_EQ(f->maximumSize(), QSize(673, 408));
}

TEST_F(Form3, SairLeavesMinusOneEvenWithRows) {
    auto f = busca(contas);
    f->show();
    f->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->Tag, -1);
}

} // namespace
