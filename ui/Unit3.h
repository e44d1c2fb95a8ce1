#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;
class TConsulta;

/// Account search: a read-only list of the accounts a query fetched. A
/// choice (double-click or Enter on a row) leaves its code in Tag; "&Sair",
/// Esc or the close box leave -1.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    /// Copies every row of `consulta` from its current row on: columns
    /// codigo, nome, ativo, web, atualiza.
    TForm3(TConsulta& consulta, QWidget* pai = nullptr);

    void DBGrid1DblClick();
    /// The grid's key handler; acts on Enter only.
    void DBGrid1KeyPress(int tecla);

    int Tag = -1;

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override;

private:
    QTableWidget* DBGrid1;
    QPushButton* BitBtn1;
};
