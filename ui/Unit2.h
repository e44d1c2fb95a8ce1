#pragma once

#include "ConsultasConfiguracao.h"

#include <QDialog>
#include <functional>
#include <optional>

class IAvisos;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

/// The settings dialog: the account, a fixed address, the refresh interval,
/// the photo-path switch and the branches whose address the program keeps
/// up to date. It reads and saves them, and looks the account up, only
/// through the program's answers (IConsultasConfiguracao); "&Gravar" saves
/// the choice and hands it back (`escolha`), the other ways out save nothing.
///
/// The handlers below raise Erro like the code they run; the widgets' events
/// call them under a guard that sends an escaping error to the default error
/// report (IAvisos::relataErro).
class TForm2 : public QDialog {
    Q_OBJECT
public:
    /// `consultas` answers while the dialog runs.
    TForm2(IConsultasConfiguracao& consultas, IAvisos& avisos, QWidget* pai = nullptr);
    ~TForm2() override;

    void FormShow();
    /// Refresh: the branches of the account in Edit1, checked as bases.cfg says.
    void BitBtn1Click();
    /// Gravar.
    void BitBtn2Click();
    /// Pads the account to six digits and shows its name in Label5.
    void Edit1Exit();
    void Edit1KeyPress(int tecla);
    void Edit2KeyPress(int tecla);
    void SpinEdit1KeyDown(int tecla);
    /// The branch list gained the focus: refreshes a list that belongs to
    /// another account than the one typed.
    void ckEnter();
    void Label5Click();
    /// Account search.
    void SpeedButton1Click();

    /// Checks every line of ck whose key is one of the keys in bases.cfg;
    /// nothing when the file is missing.
    void marcaGravadas();

    /// What "&Gravar" saved; none when the dialog closed without a save.
    const std::optional<TConfiguracaoEscolhida>& escolha() const { return m_escolha; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* e) override;

private:
    int numeroDaConta() const;
    void guarda(const std::function<void()>& handler);

    IConsultasConfiguracao& m_consultas;
    IAvisos& m_avisos;
    std::optional<TConfiguracaoEscolhida> m_escolha;
    int fez = -1;
    QString m_contaDigitada; // the account as typed, before the lookup padded it
    bool m_mostrado = false;

    QLabel* Label1;
    QLineEdit* Edit1;
    QToolButton* SpeedButton1;
    QLabel* Label5;
    QLabel* Label2;
    QLineEdit* Edit2;
    QLabel* Label3;
    QSpinBox* SpinEdit1;
    QLabel* Label6;
    QCheckBox* CheckBox1;
    QFrame* Bevel1;
    QLabel* Label4;
    QListWidget* ck;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
};
