#pragma once

#include <QDialog>

class IAvisos;
class IRelogio;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

/// Supervisor login: the password is a code derived from the current date
/// and time, so there is no stored secret to leak. Accepts (1) on a right
/// code; three wrong codes, "&Sair" or the close box give 2.
class TLogin : public QDialog {
    Q_OBJECT
public:
    TLogin(const IRelogio& relogio, IAvisos& avisos, QString pastaPrograma, QChar letraPar,
           QChar letraImpar, QWidget* pai = nullptr);

    /// Loads the two pictures and puts the focus in the password field.
    void FormShow();
    /// The password field's key handler; acts on Enter only.
    void snKeyPress(int tecla);

    /// Refused codes so far.
    int Tag = 0;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* e) override;

private:
    void confereSenha();

    const IRelogio& m_relogio;
    IAvisos& m_avisos;
    QString m_pasta;
    QChar m_letraPar;
    QChar m_letraImpar;
    bool m_mostrado = false;

    QLabel* Image1;
    QFrame* Bevel1;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Image2;
    QLineEdit* user;
    QLineEdit* sn;
    QPushButton* ok;
    QPushButton* BitBtn3;
};
