#pragma once

#include "ContaAluguel.h"

#include <QDialog>
#include <vector>

class QPushButton;
class QTableWidget;

/// Account search: a read-only list of the given accounts. A
/// choice (double-click or Enter on a row) leaves its code in Tag; "&Sair",
/// Esc or the close box leave -1.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    /// One row per account: codigo, nome, ativo, web, atualiza.
    TForm3(const std::vector<TContaAluguel>& contas, QWidget* pai = nullptr);

    void DBGrid1DblClick();
    /// The grid's key handler; acts on Enter only.
    void DBGrid1KeyPress(int tecla);

    int Tag = -1;

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QTableWidget* DBGrid1;
    QPushButton* BitBtn1;
    bool m_mostrado = false;
};
