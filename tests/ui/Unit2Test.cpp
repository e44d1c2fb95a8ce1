/*
 * Drives the configuration dialog TForm2 through its own widgets, against a test database and a
 * temporary folder, and checks what it shows, saves and reports. The fixture writes the connection
 * settings, fills the tables and opens the connection; a test then prepares system.cfg and
 * bases.cfg and calls abre(), because the dialog reads them while opening. Much behaviour hangs on
 * focus: leaving the account field looks the account up, and entering the list reads its branches,
 * so the order of focus moves and clicks in a test matters. Widgets are found by object name, so a
 * renamed one fails at run time.
 */
#include "Unit2.h"
#include "Ambiente.h"
#include "Cifra.h"
#include "Configuracoes.h"
#include "Consulta.h"
#include "Erro.h"
#include "Falsos.h"
#include "LinhaBase.h"
#include "Unit3.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Sends the press and release straight to the widget and returns after both were handled, so the
// caller can check the result on its next line. Text fields insert texto and not the key code;
// keys such as Return or Escape need no text.
void tecla(QWidget* alvo, int codigo, const QString& texto = {}) {
    QKeyEvent aperta(QEvent::KeyPress, codigo, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(alvo, &aperta);
    QKeyEvent solta(QEvent::KeyRelease, codigo, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(alvo, &solta);
}

// A press and a release at a point just inside the widget, delivered synchronously. The release
// carries Qt::NoButton as the buttons still held, since Qt describes the state after the event.
// Tests click Label5 this way to make the dialog look the account up.
void clica(QWidget* alvo) {
    const QPointF p(2, 2);
    QMouseEvent aperta(QEvent::MouseButtonPress, p, alvo->mapToGlobal(p), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(alvo, &aperta);
    QMouseEvent solta(QEvent::MouseButtonRelease, p, alvo->mapToGlobal(p), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(alvo, &solta);
}

// Account 123 has three branches; 42 none; 1234567 shows a seven-digit code;
// 23 is another customer whose key is part of one of 123's keys.
void preencheBanco(SqlTeste& sql) {
    sql.limpa();
    sql.exec("INSERT INTO aluguel (codigo, fantasia, nome, ativo, web, atualiza) VALUES "
             "(42, 'LOJA42', 'Quarenta e Dois Ltda', 'S', 'N', 'S'), "
             "(123, 'CENTO', 'Cento Vinte e Tres SA', 'N', 'S', 'N'), "
             "(1234567, 'GRANDE', 'Codigo Longo ME', 'S', 'S', 'S')");
    // Branches 2 and 12 of account 123 share the description LOJA, so their order in the list
    // depends on the branch alone: 2 comes before 12 as numbers, while as text 12 would come
    // first. Account 77 has a branch here but no row in aluguel.
    sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao) VALUES "
             "(123, 1, 'MATRIZ CENTRAL'), (123, 2, 'LOJA'), (123, 12, 'LOJA'), (77, 1, 'OUTRA'), "
             "(23, 1, 'LOJA')");
    // The list line mixes both tables for the same empresa and filial: the description comes from
    // ips_filiais, the name and CNPJ from here. A branch missing from either table would change
    // the counts the tests expect.
    sql.exec("INSERT INTO export_produtos_notas_filiais (empresa, filial, cnpj, nome) VALUES "
             "(123, 1, '11.111.111/0001-11', 'Matriz Cento'), "
             "(123, 2, '11.111.111/0002-22', 'Loja Dois'), "
             "(123, 12, '11.111.111/0012-33', 'Loja Doze'), "
             "(77, 1, '77.777.777/0001-77', 'Outra Empresa'), "
             "(23, 1, '23.232.323/0001-23', 'Vinte e Tres')");
}

// Shows the layout of a line: branch padded to six digits, description in an eight-character
// column, name, CNPJ, and between the brackets the key empresa#filial#description. The key is what
// bases.cfg stores, so tests compare keys as well as whole lines.
const QString LINHA_LOJA2 =
    QStringLiteral("000002-LOJA     => Loja Dois                      Cnpj: 11.111.111/0002-22 "
                   "[Controle:123#2#LOJA]");

class Form2 : public ::testing::Test {
public:
    void SetUp() override {
        // The settings must be in the folder before the connection is built from it and opened.
        // Tests that need a dead server rewrite them later with gravaCnfPortaFechada().
        gravaCnf(pasta);
        preencheBanco(sql);
        conexao = std::make_unique<TConexao>(pasta.caminho());
        conexao->abrir();
        consultas = std::make_unique<TConsultasConfiguracao>(*conexao, pasta.caminho());
    }
    // The dialog is destroyed first, while the queries and avisos it was built with still exist.
    void TearDown() override { form.reset(); }

    // Shows the dialog without running it modally, so control comes back to the test. The window
    // has to be active for hasFocus() to be true, hence activateWindow() and a turn of the event
    // loop. Calling it again replaces the previous dialog, which the tests with loops use to start
    // afresh on the same folder.
    void abre() {
        form = std::make_unique<TForm2>(*consultas, avisos);
        form->show();
        form->activateWindow();
        QApplication::processEvents();
    }
    // gtest's ASSERT macros need a function returning void, so a wrong name or type is recorded
    // with EXPECT, which prints the name looked for.
    template <class T> T* w(const char* nome) {
        T* achado = form->findChild<T*>(QLatin1String(nome));
        EXPECT_NE(achado, nullptr) << nome;
        return achado;
    }
    QLineEdit* edit1() { return w<QLineEdit>("Edit1"); }
    QListWidget* ck() { return w<QListWidget>("ck"); }
    QLabel* label5() { return w<QLabel>("Label5"); }
    QStringList linhas() {
        QStringList r;
        for (int i = 0; i < ck()->count(); ++i)
            r << ck()->item(i)->text();
        return r;
    }
    // Gives the keys in list order, whatever the order in which the boxes were checked; expected
    // lists must be written in that order too.
    QStringList marcadas() {
        QStringList r;
        for (int i = 0; i < ck()->count(); ++i)
            if (ck()->item(i)->checkState() == Qt::Checked)
                r << chaveDaLinha(ck()->item(i)->text());
        return r;
    }
    // Neither setText() nor click() moves the focus, so the account is not looked up here and
    // keeps the text given: after refresh("123") the field still reads 123, not 000123.
    void refresh(const QString& conta) {
        edit1()->setText(conta);
        w<QPushButton>("BitBtn1")->click();
    }

    // Members are destroyed from last to first, so the order below keeps the folder, avisos and
    // the connection alive longer than the objects built on them. Keep form last.
    PastaTemp pasta;
    SqlTeste sql;
    // Collects what the dialog would tell the user: erros takes failures, among them an account
    // that is not a number, and mensagens takes requests to check the bases or correct the fixed
    // address. It lives as long as the test and abre() does not empty it, so counts add up.
    AvisosDaJanela avisos;
    std::unique_ptr<TConexao> conexao;
    std::unique_ptr<TConsultasConfiguracao> consultas;
    std::unique_ptr<TForm2> form;
};

TEST_F(Form2, OpensWithTheSavedFilesAndTheBasesChecked) {
    // The account is saved as 123 and appears as 000123 with its name, which shows that opening
    // runs the same lookup as leaving the field.
    grava_sistema(pasta.caminho(), QStringLiteral("123"), QStringLiteral("10.0.0.9"), 60, true);
    grava_bases(pasta.caminho(), {QStringLiteral("123#2#LOJA")});
    abre();

    EXPECT_EQ(edit1()->text(), QStringLiteral("000123"));
    EXPECT_EQ(label5()->text(), QStringLiteral("CENTO => Cento Vinte e Tres SA"));
    EXPECT_EQ(w<QLineEdit>("Edit2")->text(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(w<QSpinBox>("SpinEdit1")->value(), 60);
    EXPECT_TRUE(w<QCheckBox>("CheckBox1")->isChecked());
    // Ordered by description, then branch; a description is cut to 8 characters.
    EXPECT_EQ(linhas(),
              (QStringList{LINHA_LOJA2,
                           QStringLiteral("000012-LOJA     => Loja Doze                      "
                                          "Cnpj: 11.111.111/0012-33 [Controle:123#12#LOJA]"),
                           QStringLiteral("000001-MATRIZ C => Matriz Cento                   "
                                          "Cnpj: 11.111.111/0001-11 "
                                          "[Controle:123#1#MATRIZ CENTRAL]")}));
    EXPECT_EQ(marcadas(), QStringList{QStringLiteral("123#2#LOJA")});
    EXPECT_EQ(form->focusWidget(), ck());
    EXPECT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join(QLatin1Char('|')).toStdString();
}

// Gravar and Cancelar stand at fixed places: the dialog cannot be shrunk
// until they disappear.
TEST_F(Form2, TheDialogHasOneFixedSize) {
    abre();
    EXPECT_EQ(form->minimumSize(), QSize(753, 481));
    EXPECT_EQ(form->maximumSize(), QSize(753, 481));
}

// The first focus depends on the account: with one saved it goes to the list, with none it stays
// on the account field and the list is not filled.
TEST_F(Form2, WithoutFilesOpensEmptyWithTheFocusOnTheAccount) {
    abre();
    EXPECT_EQ(edit1()->text(), QString());
    EXPECT_EQ(label5()->text(), QString());
    EXPECT_EQ(w<QSpinBox>("SpinEdit1")->value(), 300);
    EXPECT_EQ(ck()->count(), 0);
    EXPECT_EQ(form->focusWidget(), edit1());
}

TEST_F(Form2, ARefreshOutOfRangeStaysAtTheLimit) {
    // A number outside the range is brought to the limit, 99999 becoming 9000, and the opening
    // goes on; text that is no number stops it, as the next test shows.
    grava_sistema(pasta.caminho(), QStringLiteral("123"), QString(), 99999, false);
    abre();
    EXPECT_EQ(w<QSpinBox>("SpinEdit1")->value(), 9000);
    EXPECT_FALSE(w<QCheckBox>("CheckBox1")->isChecked());
}

TEST_F(Form2, AnInvalidRefreshInTheFileStopsTheOpeningAndGoesToTheReport) {
    // Written by hand because grava_sistema() takes the refresh as an int and could not store
    // "6O", which ends in the letter O. The four lines are account, fixed address, refresh and the
    // HTTP flag; the first three go through cliptografa(), the flag is plain text.
    pasta.grava(QStringLiteral("system.cfg"), cliptografa("123") + "\r\n" + cliptografa("") +
                                                  "\r\n" + cliptografa("6O") + "\r\nN\r\n");
    abre();

    ASSERT_EQ(avisos.erros.size(), 1);
    EXPECT_TRUE(avisos.erros[0].contains(QStringLiteral("6O")));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(edit1()->text(), QStringLiteral("123")); // no lookup ran
    // The single space tells that the label was left alone: an opening that completes without an
    // account leaves it empty instead.
    EXPECT_EQ(label5()->text(), QStringLiteral(" "));
    // The focus still goes to the list, and entering it reads the branches.
    EXPECT_EQ(form->focusWidget(), ck());
    EXPECT_EQ(ck()->count(), 3);
}

TEST_F(Form2, SavesWhatIsOnScreenAndCloses) {
    abre();
    refresh(QStringLiteral("123"));
    clica(label5()); // the lookup pads the account after the list was read for 123
    ASSERT_EQ(edit1()->text(), QStringLiteral("000123"));
    // The third line is checked before the first on purpose. The saved keys still come out as
    // 123#2#LOJA and then 123#1#MATRIZ CENTRAL, which proves they follow the list and not the
    // order of the clicks.
    ck()->item(2)->setCheckState(Qt::Checked);
    ck()->item(0)->setCheckState(Qt::Checked);
    w<QLineEdit>("Edit2")->setText(QStringLiteral(" 1.2.3.4"));
    w<QSpinBox>("SpinEdit1")->setValue(45);
    w<QCheckBox>("CheckBox1")->setChecked(true);
    // The list was read for 123 and the field now holds 000123. Gravar must take both as the same
    // account; comparing them as text would ask to check the bases and save nothing.
    w<QPushButton>("BitBtn2")->click();

    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    const std::optional<TLinhasSistema> s = le_sistema(pasta.caminho());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->conta, QStringLiteral("000123"));
    EXPECT_EQ(s->ipFixo, QStringLiteral("1.2.3.4")); // the reader trims
    EXPECT_EQ(s->refresh, QStringLiteral("45"));
    EXPECT_EQ(s->trocaHttp, QStringLiteral("S"));
    // The whole description is kept in the key, in list order.
    EXPECT_EQ(le_bases(pasta.caminho()),
              (QStringList{QStringLiteral("123#2#LOJA"), QStringLiteral("123#1#MATRIZ CENTRAL")}));
    EXPECT_TRUE(avisos.mensagens.isEmpty());
}

TEST_F(Form2, AChangedAccountWithoutRefreshAsksToCheckAndDoesNotSave) {
    abre();
    refresh(QStringLiteral("123"));
    // This mark belongs to account 123 and must not survive the change to 77: the list is read
    // again, its one line is unchecked, and the second Gravar saves an empty choice.
    ck()->item(0)->setCheckState(Qt::Checked);
    edit1()->setText(QStringLiteral("77"));
    w<QPushButton>("BitBtn2")->click();

    EXPECT_EQ(avisos.mensagens, QStringList{QStringLiteral("Confira as bases.")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(pasta.existe(QStringLiteral("system.cfg")));
    EXPECT_FALSE(pasta.existe(QStringLiteral("bases.cfg")));
    ASSERT_EQ(ck()->count(), 1); // refreshed for the account now typed
    EXPECT_TRUE(linhas()[0].endsWith(QStringLiteral("[Controle:77#1#OUTRA]")));
    EXPECT_EQ(form->focusWidget(), ck());

    w<QPushButton>("BitBtn2")->click(); // the list now matches: saved
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Moving the focus to the list was leaving the account: it was padded.
    EXPECT_EQ(le_sistema(pasta.caminho())->conta, QStringLiteral("000077"));
    EXPECT_EQ(le_bases(pasta.caminho()), QStringList{});
}

TEST_F(Form2, AnEmptyAccountOnGravarReportsTheConversionErrorAndDoesNotSave) {
    abre();
    w<QPushButton>("BitBtn2")->click();
    ASSERT_EQ(avisos.erros.size(), 1);
    // The box names the field, for the person who left it empty.
    EXPECT_EQ(avisos.erros[0], QStringLiteral("O número da conta (0-Número Aluguel) precisa ser um "
                                              "número inteiro; \"\" não é."));
    EXPECT_TRUE(avisos.mensagens.isEmpty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(pasta.existe(QStringLiteral("system.cfg")));
    EXPECT_FALSE(pasta.existe(QStringLiteral("bases.cfg")));
}

TEST_F(Form2, AnErrorWhenSavingKeepsTheDialogOnScreen) {
    abre();
    refresh(QStringLiteral("123"));
    // A directory holding the file's name makes the save fail without relying on file permissions,
    // which some accounts bypass.
    ASSERT_TRUE(QDir(pasta.caminho()).mkdir(QStringLiteral("system.cfg")));
    w<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(avisos.erros.size(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(pasta.existe(QStringLiteral("bases.cfg")));
}

// Another customer's branch must never look chosen: its key is part of a
// stored key, and saving it would publish this site's address into its row.
TEST_F(Form2, OnlyAWholeSavedKeyChecksTheLine) {
    grava_sistema(pasta.caminho(), QStringLiteral("123"), QString(), 60, false);
    // The first two stored keys contain a real key with extra text after or before it: a search
    // for part of the text would check three lines, while comparing whole keys checks just branch
    // 12.
    grava_bases(pasta.caminho(), {QStringLiteral("123#1#MATRIZ CENTRAL x"),
                                  QStringLiteral("x123#2#LOJA"), QStringLiteral("123#12#LOJA")});
    abre();
    EXPECT_EQ(marcadas(), QStringList{QStringLiteral("123#12#LOJA")});

    // From its second character this key reads 23#1#LOJA, the exact key of account 23's branch,
    // followed by more text. The line must stay unchecked, and Gravar then replaces the stored key
    // with an empty choice.
    grava_bases(pasta.caminho(), {QStringLiteral("123#1#LOJA CENTRO")});
    refresh(QStringLiteral("23"));
    ASSERT_EQ(linhas().size(), 1);
    EXPECT_TRUE(linhas()[0].endsWith(QStringLiteral("[Controle:23#1#LOJA]")));
    EXPECT_EQ(marcadas(), QStringList{});
    w<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(le_bases(pasta.caminho()), QStringList{});
}

// The account and its bases are one choice: when bases.cfg cannot be
// replaced, system.cfg keeps the previous account too.
TEST_F(Form2, BasesThatCannotBeSavedLeaveThePreviousPair) {
    grava_sistema(pasta.caminho(), QStringLiteral("000077"), QString(), 60, false);
    const QByteArray sistemaAnterior = pasta.le(QStringLiteral("system.cfg"));
    abre();
    refresh(QStringLiteral("123"));
    ASSERT_EQ(ck()->count(), 3);
    ck()->item(0)->setCheckState(Qt::Checked);
    // Taken after the refresh, which reads bases.cfg.
    ASSERT_TRUE(QDir(pasta.caminho()).mkdir(QStringLiteral("bases.cfg")));
    // The file inside keeps the directory from being removed as an empty one to make room for the
    // new bases.cfg.
    pasta.grava(QStringLiteral("bases.cfg/ocupado"), "x");
    w<QPushButton>("BitBtn2")->click();

    ASSERT_EQ(avisos.erros.size(), 1);
    EXPECT_TRUE(avisos.erros[0].contains(QStringLiteral("bases.cfg")));
    EXPECT_TRUE(form->isVisible());
    // The bytes are compared, so even a rewrite with the same account would show if it changed the
    // contents. Together with the test where system.cfg cannot be written, this holds both
    // directions: if either file fails, the other stays as it was.
    EXPECT_EQ(pasta.le(QStringLiteral("system.cfg")), sistemaAnterior);
}

TEST_F(Form2, ALineWithoutAKeyIsNeverChecked) {
    grava_bases(pasta.caminho(), {QStringLiteral("123#2#LOJA")});
    abre();
    // An item built with the list as its parent adds itself to the list, which then owns it. The
    // empty key is the risky case, since an empty text is contained in every text. The second
    // item, whose key is saved, proves that marcaGravadas() did mark something.
    auto* vazia = new QListWidgetItem(QStringLiteral("000009-X => Y Cnpj: [Controle:]"), ck());
    vazia->setCheckState(Qt::Unchecked);
    auto* cheia = new QListWidgetItem(LINHA_LOJA2, ck());
    cheia->setCheckState(Qt::Unchecked);
    form->marcaGravadas();
    EXPECT_EQ(vazia->checkState(), Qt::Unchecked);
    EXPECT_EQ(cheia->checkState(), Qt::Checked);
}

TEST_F(Form2, RefreshWithoutAnAccountEmptiesTheList) {
    abre();
    refresh(QStringLiteral("123"));
    ASSERT_EQ(ck()->count(), 3);
    // An empty account is a valid request here and clears the list in silence, whereas Gravar
    // reports it as an error.
    refresh(QString());
    EXPECT_EQ(ck()->count(), 0);
    EXPECT_TRUE(avisos.erros.isEmpty());
    EXPECT_TRUE(avisos.mensagens.isEmpty());
}

// How a refresh can fail while the dialog is open.
struct CasoFalhaRefresh {
    // Also ends the name of the generated test, so it must be unique and use ASCII letters, digits
    // or underscores.
    const char* nome;
    // Runs once the dialog is open and its list is filled, so the failure hits the refresh and not
    // the opening.
    void (*provoca)(Form2&);
    const char* relato; // how the report begins: what the dialog was doing
};

// gtest finds this through the parameter's namespace and prints the case by name in place of its
// raw bytes. It has to stay in the same namespace as the struct.
void PrintTo(const CasoFalhaRefresh& c, std::ostream* os) {
    *os << c.nome;
}

void mataConexao(Form2& t);
void estragaBases(Form2& t);

class Form2FalhaRefresh : public Form2, public ::testing::WithParamInterface<CasoFalhaRefresh> {};

// The chosen bases are the one thing the dialog must not lose: a failed
// refresh keeps what the person saw and checked, says why once, and Gravar
// then asks to check the bases instead of saving a list that lost them.
TEST_P(Form2FalhaRefresh, AFailedRefreshKeepsTheCheckedBasesAndGravarAsksToCheckThem) {
    grava_sistema(pasta.caminho(), QStringLiteral("123"), QString(), 60, false);
    // Written in list order, branches 2, 12 and then 1, because it is compared with what
    // marcadas() returns.
    const QStringList escolhidas{QStringLiteral("123#2#LOJA"), QStringLiteral("123#12#LOJA"),
                                 QStringLiteral("123#1#MATRIZ CENTRAL")};
    grava_bases(pasta.caminho(), escolhidas);
    const QByteArray sistema = pasta.le(QStringLiteral("system.cfg"));
    const QByteArray bases = pasta.le(QStringLiteral("bases.cfg"));
    abre();
    const QStringList antes = linhas();
    ASSERT_EQ(marcadas(), escolhidas);

    GetParam().provoca(*this);
    w<QPushButton>("BitBtn1")->click();

    EXPECT_EQ(linhas(), antes);
    EXPECT_EQ(marcadas(), escolhidas);
    ASSERT_EQ(avisos.erros.size(), 1) << avisos.erros.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(avisos.erros[0].startsWith(QString::fromUtf8(GetParam().relato)))
        << avisos.erros[0].toStdString();
    EXPECT_TRUE(avisos.mensagens.isEmpty());

    // The account was not touched, so the failed refresh alone must make Gravar ask. Text on
    // screen that still looks right is not enough for it to save.
    w<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(avisos.mensagens, QStringList{QStringLiteral("Confira as bases.")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(marcadas(), escolhidas);
    // In the BasesUnreadable case bases.cfg has become a directory and has no bytes to compare.
    if (QFileInfo(pasta.arquivo(QStringLiteral("bases.cfg"))).isFile()) {
        EXPECT_EQ(pasta.le(QStringLiteral("bases.cfg")), bases);
    }
    EXPECT_EQ(pasta.le(QStringLiteral("system.cfg")), sistema);
}

// The server ends the dialog's session, and no new one can be opened.
void mataConexao(Form2& t) {
    TConsulta q(*t.conexao);
    // The id has to be asked on the dialog's own connection, and the KILL goes out through the
    // test's separate one. Pointing the settings at a closed port afterwards keeps a reconnection
    // from succeeding and hiding the failure.
    q.abrir(QStringLiteral("SELECT CONNECTION_ID() AS id"));
    t.sql.exec(QStringLiteral("KILL %1").arg(q.campo(QStringLiteral("id"))));
    gravaCnfPortaFechada(t.pasta);
}

void estragaBases(Form2& t) {
    // The file goes first, since mkdir() fails while the name is taken.
    ASSERT_TRUE(QFile::remove(t.pasta.arquivo(QStringLiteral("bases.cfg"))));
    ASSERT_TRUE(QDir(t.pasta.caminho()).mkdir(QStringLiteral("bases.cfg")));
}

INSTANTIATE_TEST_SUITE_P(Falhas, Form2FalhaRefresh,
                         ::testing::Values(CasoFalhaRefresh{"ConnectionKilled", &mataConexao,
                                                            "Não foi possível ler as bases da "
                                                            "conta 123 no banco central"},
                                           CasoFalhaRefresh{"BasesUnreadable", &estragaBases,
                                                            "Não foi possível ler "}),
                         [](const auto& info) { return std::string(info.param.nome); });

// One account typed, the text the field must end with and the text of the label. The label is read
// as UTF-8 because it can hold accents.
struct CasoConta {
    const char* digitado;
    const char* mostrado;
    const char* nome;
};

class Form2Conta : public Form2, public ::testing::WithParamInterface<CasoConta> {};

TEST_P(Form2Conta, LeavingTheAccountPadsItWithZerosAndShowsTheName) {
    abre();
    edit1()->setFocus();
    ASSERT_TRUE(edit1()->hasFocus()) << "the window must be active for focus moves";
    edit1()->setText(QLatin1String(GetParam().digitado));
    tecla(edit1(), Qt::Key_Return); // Enter moves to Edit2: leaving Edit1 runs the lookup
    EXPECT_TRUE(w<QLineEdit>("Edit2")->hasFocus());
    EXPECT_EQ(edit1()->text(), QLatin1String(GetParam().mostrado));
    EXPECT_EQ(label5()->text(), QString::fromUtf8(GetParam().nome));
    EXPECT_TRUE(avisos.erros.isEmpty());
}

// Padding fills up to six characters and does not cut: 42 and 0042 both become 000042, 1234567
// stays whole. Account 55 has no row but is padded all the same, and an empty field stays empty
// with an empty label.
INSTANTIATE_TEST_SUITE_P(
    Contas, Form2Conta,
    ::testing::Values(CasoConta{"42", "000042", "LOJA42 => Quarenta e Dois Ltda"},
                      CasoConta{"0042", "000042", "LOJA42 => Quarenta e Dois Ltda"},
                      CasoConta{"1234567", "1234567", "GRANDE => Codigo Longo ME"},
                      CasoConta{"55", "000055", "Conta não encontrada"}, CasoConta{"", "", ""}));

TEST_F(Form2, AnAccountThatIsNoNumberReportsAndKeepsTheName) {
    abre();
    refresh(QStringLiteral("42"));
    clica(label5());
    ASSERT_EQ(label5()->text(), QStringLiteral("LOJA42 => Quarenta e Dois Ltda"));
    edit1()->setText(QStringLiteral("4a"));
    clica(label5());
    // Padding works on the text, before the number is read: two characters gain four zeros even
    // though "4a" then fails to convert.
    EXPECT_EQ(edit1()->text(), QStringLiteral("00004a"));
    EXPECT_EQ(label5()->text(), QStringLiteral("LOJA42 => Quarenta e Dois Ltda"));
    // The box quotes what was typed, not the zeros the lookup added.
    EXPECT_EQ(avisos.erros, QStringList{QStringLiteral("O número da conta (0-Número Aluguel) "
                                                       "precisa ser um número inteiro; \"4a\" "
                                                       "não é.")});
    // Gravar says the same of the padded field.
    w<QPushButton>("BitBtn2")->click();
    ASSERT_EQ(avisos.erros.size(), 2);
    EXPECT_EQ(avisos.erros[1], avisos.erros[0]);
}

// A name longer than the label is cut on screen and shows whole in the
// label's tooltip; an account without a row says so.
TEST_F(Form2, ALongNameShowsWholeInTheTooltip) {
    const QString longo =
        QStringLiteral("Comércio de Peças e Acessórios Automotivos São João Ltda");
    sql.exec(
        QStringLiteral("INSERT INTO aluguel (codigo, fantasia, nome, ativo, web, atualiza) "
                       "VALUES (900, 'AUTOPEÇAS JOÃO DA BOA VISTA LTDA ME', '%1', 'S', 'N', 'S')")
            .arg(longo));
    abre();
    edit1()->setText(QStringLiteral("900"));
    clica(label5());
    const QString esperado = QStringLiteral("AUTOPEÇAS JOÃO DA BOA VISTA LTDA ME => ") + longo;
    EXPECT_EQ(label5()->text(), esperado);
    EXPECT_EQ(label5()->toolTip(), esperado);
    // Proves that the name really is wider than the label in the font in use; otherwise the
    // tooltip would not be tested on a cut text.
    EXPECT_GT(label5()->fontMetrics().horizontalAdvance(esperado), label5()->width());

    // The next account must also clear the tooltip, or the long name of account 900 would stay
    // behind the new text.
    edit1()->setText(QStringLiteral("55"));
    clica(label5());
    EXPECT_EQ(label5()->text(), QStringLiteral("Conta não encontrada"));
    EXPECT_EQ(label5()->toolTip(), QString());
}

// Gravar keeps a fixed address that no cycle could use from reaching
// system.cfg: the box names it and the rule, the dialog stays open on the
// field. An empty one leaves detection to the echo services.
TEST_F(Form2, GravarRefusesAFixedAddressTheAddressRuleRefuses) {
    struct Caso {
        const char* ip;
        const char* motivo; // empty: saved
    } casos[] = {
        {"200.1.1", "são precisos quatro números separados por pontos"},
        {"01.2.3.4", "'01' tem zero à esquerda"},
        {"1.2.3.300", "'300' passa de 255"},
        {"abc", "são precisos quatro números separados por pontos"},
        {"", ""},
        {" 200.1.1.10 ", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ip);
        // The cases share one folder and one avisos, so a file saved or a message left by the
        // previous case would spoil the checks below.
        QFile::remove(pasta.caminho() + QStringLiteral("/system.cfg"));
        avisos.mensagens.clear();
        abre();
        // Gravar needs a valid account and a list read for it; without them it would stop on those
        // before the address could decide the result.
        refresh(QStringLiteral("123"));
        auto* edit2 = w<QLineEdit>("Edit2");
        edit2->setText(QString::fromUtf8(c.ip));
        w<QPushButton>("BitBtn2")->click();
        if (*c.motivo) {
            const QString ip = QString::fromUtf8(c.ip);
            EXPECT_EQ(avisos.mensagens,
                      QStringList{QStringLiteral(
                                      "O IP fixo '%1' não foi gravado: não é um endereço IPv4 "
                                      "(%2). Um IP fixo são quatro números de 0 a 255 separados "
                                      "por pontos, sem zeros à esquerda, como 200.1.1.10. Deixe o "
                                      "campo vazio para que o NorvaleIP descubra o endereço "
                                      "sozinho.")
                                      .arg(ip, QString::fromUtf8(c.motivo))});
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(form->focusWidget(), edit2);
            EXPECT_EQ(edit2->text(), ip); // what was typed stays to be corrected
            EXPECT_FALSE(pasta.existe(QStringLiteral("system.cfg")));
            EXPECT_FALSE(form->escolha().has_value());
        } else {
            EXPECT_TRUE(avisos.mensagens.isEmpty());
            EXPECT_EQ(form->result(), QDialog::Accepted);
            ASSERT_TRUE(pasta.existe(QStringLiteral("system.cfg")));
            EXPECT_EQ(le_sistema(pasta.caminho())->ipFixo, QString::fromUtf8(c.ip).trimmed());
        }
        EXPECT_TRUE(avisos.erros.isEmpty());
    }
}

TEST_F(Form2, EnterMovesFromFieldToFieldAndUpdatesTheBasesAtTheEnd) {
    abre();
    edit1()->setText(QStringLiteral("123"));
    // BitBtn1 is not pressed in this test. The three branches checked for below come from the
    // focus reaching the list with an account it was not yet read for.
    w<QLineEdit>("Edit2")->setFocus();
    tecla(w<QLineEdit>("Edit2"), Qt::Key_Return);
    auto* spin = w<QSpinBox>("SpinEdit1");
    EXPECT_TRUE(spin->hasFocus());
    tecla(spin, Qt::Key_Return);
    EXPECT_TRUE(ck()->hasFocus());
    EXPECT_EQ(ck()->count(), 3);
    EXPECT_TRUE(form->isVisible()); // Enter never presses Gravar
    EXPECT_FALSE(pasta.existe(QStringLiteral("system.cfg")));
}

TEST_F(Form2, EnteringTheListForAnotherAccountUpdatesIt) {
    abre();
    refresh(QStringLiteral("123"));
    // The focus has to be away from the list first: setFocus() on a widget that already has it
    // sends no focus event, and the list would not be read again.
    edit1()->setFocus();
    edit1()->setText(QStringLiteral("77"));
    ck()->setFocus();
    ASSERT_EQ(ck()->count(), 1);
    EXPECT_TRUE(linhas()[0].endsWith(QStringLiteral("[Controle:77#1#OUTRA]")));
}

struct CasoSpin {
    const char* digitado;
    const char* aceito; // what the field holds: at most four characters
    int valor;
};

class Form2Spin : public Form2, public ::testing::WithParamInterface<CasoSpin> {};

TEST_P(Form2Spin, TypedTextBecomesANumberInRangeOnLeaving) {
    abre();
    auto* spin = w<QSpinBox>("SpinEdit1");
    spin->setFocus();
    ASSERT_TRUE(spin->hasFocus());
    spin->selectAll();
    tecla(spin, Qt::Key_Delete);
    // The characters go in one by one, as from a keyboard, so the four-character limit acts during
    // typing. The key code is irrelevant, since the field takes the text.
    for (QChar c : QString::fromLatin1(GetParam().digitado))
        tecla(spin, Qt::Key_unknown, QString(c));
    // Letters and out-of-range numbers are accepted while typing; the correction waits until the
    // focus leaves the field.
    ASSERT_EQ(spin->text(), QLatin1String(GetParam().aceito));
    w<QLineEdit>("Edit2")->setFocus();
    EXPECT_EQ(spin->value(), GetParam().valor);
    EXPECT_EQ(spin->text(), QString::number(GetParam().valor));
}

// Leaving the field brings the value into 1 to 9000: text without a number, 0 and -5 give 1, and
// 9999 gives 9000. For 12345 the fifth digit is refused while typing, so 1234 is what gets read.
INSTANTIATE_TEST_SUITE_P(Textos, Form2Spin,
                         ::testing::Values(CasoSpin{"abc", "abc", 1}, CasoSpin{"", "", 1},
                                           CasoSpin{"0", "0", 1}, CasoSpin{"9999", "9999", 9000},
                                           CasoSpin{"12345", "1234", 1234}, CasoSpin{"-5", "-5", 1},
                                           CasoSpin{"75", "75", 75}));

TEST_F(Form2, CancelarAndEscDoNotSave) {
    for (bool porEsc : {false, true}) {
        abre();
        refresh(QStringLiteral("123"));
        // Esc is sent to the list, not to the dialog: Qt passes a key the list ignores up to its
        // parents, so this covers Esc pressed with the focus on a child widget.
        if (porEsc)
            tecla(ck(), Qt::Key_Escape);
        else
            w<QPushButton>("BitBtn3")->click();
        EXPECT_EQ(form->result(), QDialog::Rejected) << porEsc;
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_FALSE(pasta.existe(QStringLiteral("system.cfg")));
    EXPECT_FALSE(pasta.existe(QStringLiteral("bases.cfg")));
}

// Acts on the search dialog once it runs modally.
void naBusca(std::function<void(TForm3*)> acao, bool* apareceu = nullptr) {
    // Must be called before the click that opens the search, because that click does not return
    // until the search closes; the timer fires inside its event loop. The action has to close the
    // dialog or the test would hang. What it captures by reference must outlive the timer.
    QTimer::singleShot(0, [acao, apareceu] {
        auto* busca = qobject_cast<TForm3*>(QApplication::activeModalWidget());
        if (apareceu)
            *apareceu = busca != nullptr;
        if (busca)
            acao(busca);
    });
}

TEST_F(Form2, TheSearchGivesBackTheChosenCode) {
    abre();
    edit1()->setFocus();
    edit1()->setText(QStringLiteral("123"));
    QString titulo;
    naBusca([&](TForm3* busca) {
        titulo = busca->windowTitle();
        auto* grade = busca->findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
        // The row is searched by its code in the first column, so the test does not depend on how
        // the search orders the customers.
        for (int i = 0; i < grade->rowCount(); ++i)
            if (grade->item(i, 0)->text() == QStringLiteral("42"))
                grade->setCurrentCell(i, 1);
        tecla(grade, Qt::Key_Return);
    });
    w<QToolButton>("SpeedButton1")->click();

    EXPECT_EQ(titulo, QStringLiteral("Consulta de Clientes"));
    EXPECT_EQ(edit1()->text(), QStringLiteral("000042"));
    EXPECT_EQ(label5()->text(), QStringLiteral("LOJA42 => Quarenta e Dois Ltda"));
    EXPECT_EQ(edit1()->selectedText(), QStringLiteral("000042"));
    EXPECT_EQ(form->focusWidget(), edit1());
}

TEST_F(Form2, AnAbandonedSearchKeepsTheAccount) {
    abre();
    edit1()->setText(QStringLiteral("123"));
    // This BitBtn1 belongs to the search dialog; the button of the same name in TForm2 refreshes
    // the bases. The account stays 123 without zeros, so giving up the search does not run the
    // lookup.
    naBusca(
        [](TForm3* busca) { busca->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click(); });
    w<QToolButton>("SpeedButton1")->click();
    EXPECT_EQ(edit1()->text(), QStringLiteral("123"));
    EXPECT_EQ(edit1()->selectedText(), QStringLiteral("123"));
}

TEST_F(Form2, AFailingSearchReportsWithoutOpeningTheList) {
    abre();
    edit1()->setText(QStringLiteral("123"));
    conexao->fechar();
    gravaCnfPortaFechada(pasta); // the server cannot be reached again
    // Starts true so that the false expected below can come only from the timer having run and
    // found no search dialog. If one did open, the action rejects it and the test fails instead of
    // hanging.
    bool apareceu = true;
    naBusca([](TForm3* busca) { busca->reject(); }, &apareceu);
    w<QToolButton>("SpeedButton1")->click();
    // With no modal loop the timer may still be waiting after the click; this lets it run while
    // apareceu exists.
    QApplication::processEvents();
    EXPECT_FALSE(apareceu);
    EXPECT_EQ(avisos.erros.size(), 1);
    EXPECT_EQ(edit1()->text(), QStringLiteral("123"));
}

} // namespace
