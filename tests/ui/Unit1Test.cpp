/*
 * Builds the real main window over a temporary folder and checks its components, how it starts,
 * hides and closes, and what it shows after a publication. The start-up sequence runs inside the
 * constructor, so the option file, the settings and the rows must be in place before cria() is
 * called. Tests that need no database point the options at a closed port; the others seed the
 * tables and let a local HTTP server answer with a chosen address. Messages and errors are
 * collected in `avisos`, and timer handlers are called directly instead of being waited for.
 */
#include "Unit1.h"
#include "AcessoControlador.h"
#include "Ambiente.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "Falsos.h"
#include "Icones.h"
#include "Relogio.h"
#include "ServidorHttp.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {
// The part of the warning that does not change. A carriage return and the driver's own error text
// follow it.
const QString MENSAGEM_CONEXAO = QStringLiteral(
    "NorvaleIP: não foi possível conectar no mysql para atualizar seu endereço de IP para NWS - "
    "Norvale Web Service");

class Form1 : public ::testing::Test {
protected:
    void SetUp() override { m_pastaAntes = QDir::currentPath(); }
    // The start-up sequence moves into the program's folder, which the test removes.
    void TearDown() override { QDir::setCurrent(m_pastaAntes); }

    // When this returns the start has already published or failed, so its messages can be checked
    // at once.
    std::unique_ptr<TForm1> cria() {
        return std::make_unique<TForm1>(pasta.caminho(), http, avisos, relogio);
    }

    // The central rows of a site with one branch (empresa 123) and another
    // company's row, and the echo service answering `endereco`.
    void preparaBanco(const QByteArray& endereco) {
        // The answer is set before any window exists, because the start already asks for the
        // address.
        eco.responde(200, corpoEco(endereco));
        gravaCnf(pasta);
        SqlTeste sql;
        sql.limpa();
        // The program learns from this row which echo service to ask, so its requests stay with
        // the local server.
        sql.exec(QStringLiteral("INSERT INTO endereco_ip VALUES ('%1')").arg(eco.url()));
        sql.exec("INSERT INTO aluguel (codigo, PATH_FOTOS) VALUES (123, 'http://10.0.0.1/f/')");
        // The row of company 456 is the control: no publication for account 123 may touch it.
        sql.exec("INSERT INTO ips_filiais VALUES (123, 1, 'Loja', '10.0.0.1'),"
                 " (456, 1, 'Loja', '10.9.9.9')");
    }

    void configuraConta() {
        // The empty third value means no fixed address, which sends the program to the echo
        // service. With a fixed one the server's answer would not be used.
        grava_sistema(pasta.caminho(), QStringLiteral("123"), QString(), 300, false);
        grava_bases(pasta.caminho(), {QStringLiteral("123#1#Loja")});
    }

    // Opens a connection of its own on each call. Each company has one seeded branch, so the
    // company alone identifies the row.
    static QString ipDaFilial(int empresa) {
        SqlTeste sql;
        return sql.valor(
            QStringLiteral("SELECT ip FROM ips_filiais WHERE empresa = %1").arg(empresa));
    }

    PastaTemp pasta;
    AvisosDaJanela avisos;
    RelogioFixo relogio;
    TClienteCurl http{2000, 5000};
    ServidorHttp eco;

private:
    QString m_pastaAntes;
};

// The three widget classes share no text() of their own, so each is tried in turn. Image1 is a
// label without text and gives an empty string; any other class gives a marker that cannot match a
// caption.
QString textoDe(QObject* o) {
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return e->text();
    return QStringLiteral("<no text>");
}

// Delivers the double click alone, without the press and release that come with a real one. The
// global position is mapped from the same point (5, 5).
void duploClique(QWidget* w) {
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(Form1, ComponentsWithCaptionsPositionsAndMenu) {
    gravaCnfPortaFechada(pasta);
    auto w = cria();

    EXPECT_EQ(w->windowTitle(), QStringLiteral("NorvaleIP"));
    EXPECT_EQ(w->size(), QSize(449, 361));
    EXPECT_EQ(w->pos(), QPoint(172, 95));
    // QFont reports the family that was asked for, not the substitute in use, so this holds on
    // machines without the font.
    EXPECT_EQ(w->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(w->font().pixelSize(), 11);
    EXPECT_FALSE(w->windowIcon().isNull());

    struct Caso {
        const char* nome;
        QRect geometria;
        QString texto;
        bool visivel;
    };
    const Caso casos[] = {
        {"Image1", QRect(-2, -2, 452, 364), QString(), true},
        // A new install whose start could not connect: nothing was published.
        {"lultimo", QRect(20, 77, 138, 18), QStringLiteral("###Conf.###"), true},
        {"Label1", QRect(96, 348, 150, 12),
         QStringLiteral("teste_ip.cfg c/ip para testes de alteração"), true},
        {"BitBtn1", QRect(318, 313, 119, 39), QStringLiteral("&Configurações"), true},
        {"Button1", QRect(19, 102, 83, 17), QStringLiteral("&Atualizar Agora"), true},
        {"xx", QRect(88, 192, 153, 21), QStringLiteral("###Conf.###"), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto* comp = w->findChild<QWidget*>(QLatin1String(c.nome));
        ASSERT_NE(comp, nullptr);
        EXPECT_EQ(comp->geometry(), c.geometria);
        EXPECT_EQ(textoDe(comp), c.texto);
        // The window has not been shown, so isVisible() would be false for every child. isHidden()
        // tells whether the component itself was hidden.
        EXPECT_EQ(comp->isHidden(), !c.visivel);
    }
    EXPECT_EQ(w->lultimo->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(w->lultimo->font().pixelSize(), 16);
    EXPECT_TRUE(w->lultimo->autoFillBackground());
    EXPECT_EQ(w->lultimo->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(w->Label1->font().family(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(w->Label1->font().pixelSize(), 9);
    EXPECT_EQ(w->Label1->palette().color(QPalette::WindowText), QColor(0x4E, 0x4E, 0x4E));
    EXPECT_FALSE(w->BitBtn1->icon().isNull());

    // A start that reached no server says so in the icon's hint and picture
    // (DesfechoNaJanelaTest has every outcome).
    EXPECT_EQ(w->Cool1->toolTip(), QStringLiteral("NorvaleIP\n") + w->ldesfecho->toolTip());
    EXPECT_TRUE(w->ldesfecho->toolTip().startsWith(QStringLiteral("Falha de conexão em ")))
        << w->ldesfecho->toolTip().toStdString();
    // Icons cannot be compared directly, so both are drawn at 32 pixels and the images compared.
    // The notification icon shows the failure while the window keeps the program's own icon.
    EXPECT_EQ(w->Cool1->icon().pixmap(32).toImage(), iconeFalha().pixmap(32).toImage());
    EXPECT_EQ(w->windowIcon().pixmap(32).toImage(), iconeNorvale().pixmap(32).toImage());
    // The outcome's line takes free room: everything the design draws stays
    // in view.
    EXPECT_EQ(w->ldesfecho->geometry(), QRect(10, 240, 427, 66));
    EXPECT_TRUE(w->rect().contains(w->ldesfecho->geometry()));
    // Image1 is left out because it is the background and lies under everything; `xx` is left out
    // because it is hidden.
    for (const Caso& c : casos)
        if (c.visivel && QLatin1String(c.nome) != QLatin1String("Image1")) {
            EXPECT_FALSE(w->ldesfecho->geometry().intersects(c.geometria)) << c.nome;
        }
    ASSERT_EQ(w->Cool1->contextMenu(), w->PopupMenu1);
    const QList<QAction*> acoes = w->PopupMenu1->actions();
    // The separator counts as an action, hence three entries for two commands.
    ASSERT_EQ(acoes.size(), 3);
    EXPECT_EQ(acoes[0]->objectName(), QStringLiteral("Sobre1"));
    EXPECT_EQ(acoes[0]->text(), QStringLiteral("Abrir"));
    EXPECT_TRUE(acoes[0]->font().bold());
    EXPECT_EQ(w->PopupMenu1->defaultAction(), acoes[0]);
    EXPECT_TRUE(acoes[1]->isSeparator());
    EXPECT_EQ(acoes[2]->objectName(), QStringLiteral("Sair1"));
    EXPECT_EQ(acoes[2]->text(), QStringLiteral("Fechar"));
}

// Offscreen there is no notification area: the window must never hide,
// since nothing could bring it back, and its close box is the way out.
TEST_F(Form1, AStartWithoutTheDatabaseWarnsAndStaysVisibleWithoutANotificationArea) {
    // The test describes a desktop without a notification area; with one, hiding the window would
    // be allowed.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    gravaCnfPortaFechada(pasta);
    auto w = cria();

    const QByteArray log = pasta.le(QStringLiteral("salva.log"));
    ASSERT_TRUE(log.startsWith("Erro data4: "));
    ASSERT_TRUE(log.endsWith("\r\n"));
    // Cuts out the driver's text: "Erro data4: " is 12 bytes and the line ending 2. A log of 40
    // bytes would leave the 26 in between.
    const QString erroAbertura = QString::fromLatin1(log.mid(12, log.size() - 14));
    EXPECT_FALSE(erroAbertura.isEmpty());
    // The error text shown to the user must be the very one that was logged.
    EXPECT_EQ(avisos.mensagens, QStringList{MENSAGEM_CONEXAO + QLatin1Char('\r') + erroAbertura});
    EXPECT_TRUE(avisos.erros.isEmpty());
    EXPECT_TRUE(timer(w->controlador(), TTimer::T1).armado());

    w->show();
    EXPECT_TRUE(w->controlador().agenda().mostrado);
    EXPECT_TRUE(timer(w->controlador(), TTimer::T3).armado());

    // Runs the close that follows a failed start. Here it must leave the window up and Tag at 0,
    // which means that no exit was asked for.
    w->controlador().Timer1Timer();
    EXPECT_FALSE(timer(w->controlador(), TTimer::T1).armado());
    EXPECT_TRUE(w->isVisible()) << "the program's own close after a failed start only hides";
    EXPECT_EQ(w->Tag, 0);

    w->controlador().Timer3Timer();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(timer(w->controlador(), TTimer::T2).armado());
    EXPECT_TRUE(avisos.erros.isEmpty());

    // The close box runs the steps of "Fechar": nothing was ever published
    // and there was no ultimo_ip.cfg, so none is written.
    EXPECT_TRUE(w->close());
    // 1 marks a wanted exit, in contrast to the 0 checked after the program's own close above.
    EXPECT_EQ(w->Tag, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(pasta.existe(QStringLiteral("ultimo_ip.cfg")));
    EXPECT_TRUE(avisos.erros.isEmpty());
}

TEST_F(Form1, TheBackgroundIsLoadedFromTheProgramFolder) {
    gravaCnfPortaFechada(pasta);
    // Much smaller than Image1, so a picture scaled to fit would show up as a pixmap of another
    // size.
    QImage fundo(40, 30, QImage::Format_RGB32);
    fundo.fill(Qt::darkCyan);
    ASSERT_TRUE(fundo.save(pasta.arquivo(QStringLiteral("nip.bmp")), "BMP"));
    auto w = cria();
    EXPECT_EQ(w->Image1->pixmap().size(), QSize(40, 30));
    EXPECT_EQ(w->Image1->geometry().size(), QSize(452, 364)) << "never stretched";
}

// The picture the build draws beside the program covers Image1 exactly.
TEST_F(Form1, TheBackgroundTheProgramShipsCoversTheWindow) {
    gravaCnfPortaFechada(pasta);
    // The build supplies the path as a string literal, which QStringLiteral requires. The copy
    // gets the name that the start looks for.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(NORVALEIP_NIP_BMP), pasta.arquivo(QStringLiteral("nip.bmp"))));
    auto w = cria();
    EXPECT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join('|').toStdString();
    EXPECT_EQ(w->Image1->pixmap().size(), QSize(452, 364));
}

TEST_F(Form1, AnUnreadableBackgroundStopsTheStartButTheWindowIsCreated) {
    gravaCnfPortaFechada(pasta);
    // The file exists but is no picture, so the load fails and the start ends there, with one
    // error.
    pasta.grava(QStringLiteral("nip.bmp"), "not a picture");
    auto w = cria();
    ASSERT_EQ(avisos.erros.size(), 1);
    EXPECT_TRUE(avisos.erros[0].contains(QStringLiteral("nip.bmp")))
        << avisos.erros[0].toStdString();
    EXPECT_TRUE(avisos.mensagens.isEmpty()) << "the connection was never tried";
    EXPECT_FALSE(pasta.existe(QStringLiteral("salva.log")));
    // The label still has the text it was created with. A start that gets as far as the connection
    // and fails puts "###Conf.###" there.
    EXPECT_EQ(w->lultimo->text(), QStringLiteral("123.123.123.132"));
}

TEST_F(Form1, ADoubleClickOnTheLabelSetsOffAndArmsTimer4) {
    gravaCnfPortaFechada(pasta);
    auto w = cria();
    // Armed by hand, so that finding it disarmed after the double click means something.
    timer(w->controlador(), TTimer::T2).armar();

    duploClique(w->lultimo);
    EXPECT_EQ(w->lultimo->text(), QStringLiteral("off"));
    EXPECT_EQ(w->xx->text(), QStringLiteral("off"));
    EXPECT_TRUE(timer(w->controlador(), TTimer::T4).armado());
    EXPECT_FALSE(timer(w->controlador(), TTimer::T2).armado());

    w->controlador().Timer4Timer();
    EXPECT_EQ(w->lultimo->text(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(timer(w->controlador(), TTimer::T4).armado());
    EXPECT_TRUE(timer(w->controlador(), TTimer::T2).armado());
}

TEST_F(Form1, AbrirAndADoubleClickOnTheIconShowTheWindow) {
    gravaCnfPortaFechada(pasta);
    auto w = cria();
    // Both ways of opening the window go through the same checks, each from a fresh start.
    const std::function<void()> gatilhos[] = {
        [&] { w->Sobre1->trigger(); },
        [&] { emit w->Cool1->activated(QSystemTrayIcon::DoubleClick); },
    };
    for (const auto& gatilho : gatilhos) {
        // Minimised first and then hidden, so the trigger has two states to undo: showing the
        // window alone would leave it minimised.
        w->showMinimized();
        w->hide();
        // The icon is switched on so that finding it gone afterwards is the trigger's doing.
        w->Cool1->show();
        gatilho();
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isMinimized());
        EXPECT_FALSE(w->Cool1->isVisible());
    }
    w->hide();
    // The signal is emitted by hand, as there is no notification area offscreen to click in.
    emit w->Cool1->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(w->isVisible()) << "a single click only opens the menu";
}

TEST_F(Form1, TheLabelAndFieldXxFollowThePublication) {
    preparaBanco("203.0.113.9");
    configuraConta();
    auto w = cria();
    ASSERT_TRUE(avisos.mensagens.isEmpty()) << avisos.mensagens.join('|').toStdString();
    ASSERT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join('|').toStdString();
    EXPECT_EQ(w->lultimo->text(), QStringLiteral("203.0.113.9"));
    EXPECT_EQ(w->xx->text(), QStringLiteral("203.0.113.9"));
    EXPECT_EQ(ipDaFilial(123), QStringLiteral("203.0.113.9"));

    // A second address proves that the button starts a new request and does not repeat the
    // published one.
    eco.responde(200, corpoEco("198.51.100.4"));
    w->Button1->click();
    EXPECT_EQ(w->lultimo->text(), QStringLiteral("198.51.100.4"));
    EXPECT_EQ(w->xx->text(), w->controlador().xx());
    // The field is kept up to date though the user does not see it.
    EXPECT_TRUE(w->xx->isHidden());
    EXPECT_EQ(ipDaFilial(123), QStringLiteral("198.51.100.4"));
    EXPECT_EQ(ipDaFilial(456), QStringLiteral("10.9.9.9"));
    EXPECT_TRUE(timer(w->controlador(), TTimer::T2).armado());
}

struct CasoFechar {
    const char* nome;
    bool comConta;
    // No value means that the file must not exist, which is different from a file that exists and
    // is empty.
    std::optional<QByteArray> ultimoGravado;
    // The title-bar close box instead of "Fechar": the same exit while there
    // is no notification area.
    bool caixaDeFechar = false;
};

void PrintTo(const CasoFechar& caso, std::ostream* os) {
    *os << caso.nome;
}

// Form1 already derives from ::testing::Test, so the parameter comes through the interface class;
// TestWithParam would bring in a second Test base.
class Form1Fechar : public Form1, public ::testing::WithParamInterface<CasoFechar> {};

TEST_P(Form1Fechar, FecharEndsAndWritesTheLastKnownUltimo) {
    const CasoFechar& caso = GetParam();
    preparaBanco("203.0.113.9");
    if (caso.comConta)
        configuraConta();
    auto w = cria();
    // Shown first, so that finding it invisible at the end says something about the exit.
    w->show();
    ASSERT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join('|').toStdString();

    if (caso.caixaDeFechar)
        w->close();
    else
        w->Sair1->trigger();
    EXPECT_EQ(w->Tag, 1);
    EXPECT_FALSE(w->isVisible());
    // The exit must also give back the engine's database connection.
    EXPECT_FALSE(campos(motorDe(w->controlador())).Database1.estaAberta());
    EXPECT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join('|').toStdString();
    const QString ultimo = QStringLiteral("ultimo_ip.cfg");
    if (caso.ultimoGravado)
        EXPECT_EQ(pasta.le(ultimo), *caso.ultimoGravado);
    else
        EXPECT_FALSE(pasta.existe(ultimo));
}

// Rows that leave out the last value take the path through "Fechar". The two rows with an account
// expect the published address followed by CR LF.
INSTANTIATE_TEST_SUITE_P(Form1, Form1Fechar,
                         ::testing::Values(CasoFechar{"NadaPublicado", false, std::nullopt},
                                           CasoFechar{"DepoisDePublicar", true,
                                                      QByteArray("203.0.113.9\r\n")},
                                           CasoFechar{"CaixaDeFecharSemAreaDeNotificacao", true,
                                                      QByteArray("203.0.113.9\r\n"), true}),
                         [](const auto& info) { return std::string(info.param.nome); });

// "Fechar" is the way out even for a user who cannot write ultimo_ip.cfg:
// what could not be kept is said once, and the program ends.
TEST_F(Form1, FecharEndsTheProgramAfterOneReportWhenUltimoIpCfgCannotBeWritten) {
    preparaBanco("203.0.113.9");
    configuraConta();
    auto w = cria();
    w->show();
    ASSERT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join('|').toStdString();
    // A folder in its place cannot be written as a file, whoever runs the test.
    ASSERT_TRUE(QDir(pasta.caminho()).mkdir(QStringLiteral("ultimo_ip.cfg")));

    // Quitting has an effect only while a loop is running, so the command is queued and runs once
    // exec() has started. The window is the context, which cancels the call if it is gone by then.
    QTimer::singleShot(0, w.get(), [&w] { w->Sair1->trigger(); });
    // Only a safeguard against a program that never ends; no assertion on time.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
    // A normal quit gives 0, while the safeguard above ends the loop with 1.
    EXPECT_EQ(QApplication::exec(), 0) << "the event loop only ends when the program quits";

    ASSERT_EQ(avisos.erros.size(), 1);
    EXPECT_TRUE(avisos.erros[0].contains(pasta.arquivo(QStringLiteral("ultimo_ip.cfg"))))
        << avisos.erros[0].toStdString();
    EXPECT_TRUE(avisos.erros[0].contains(QStringLiteral("fecha assim mesmo")))
        << avisos.erros[0].toStdString();
    EXPECT_FALSE(w->isVisible());
    w->close(); // quitting closes the windows again: nothing more is said
    EXPECT_EQ(avisos.erros.size(), 1);
}

// Makes a folder unwritable for this process as the kernel sees it: the
// mode bits stop a user, the immutable flag stops root as well.
class PastaTrancada {
public:
    // The mode is changed before the flag is set, since an immutable folder refuses chmod even
    // from root. If chattr fails, m_imutavel stays false.
    explicit PastaTrancada(const QString& caminho) : m_caminho(caminho) {
        QFile::setPermissions(caminho, QFile::ReadOwner | QFile::ExeOwner);
        if (geteuid() == 0)
            m_imutavel =
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), caminho}) == 0;
    }
    // Undoes the steps in reverse order. It runs at the end of the test body, before the fixture's
    // folder is removed, which would fail on a locked one.
    ~PastaTrancada() {
        if (m_imutavel)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_caminho});
        QFile::setPermissions(m_caminho, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // False for root when chattr did not work. The folder is then still writable and the caller
    // has to skip.
    bool trancada() const { return geteuid() != 0 || m_imutavel; }

private:
    QString m_caminho;
    bool m_imutavel = false;
};

TEST_F(Form1, AUserWhoCannotWriteTheFolderIsToldOnceAtStartAndFecharStillEnds) {
    preparaBanco("203.0.113.9");
    configuraConta();
    // Locked after the settings are written and before the window is built, so the start can read
    // its files but write nothing.
    PastaTrancada trancada(pasta.caminho());
    if (!trancada.trancada())
        GTEST_SKIP() << "root without chattr on this file system: no folder is unwritable";

    auto w = cria();
    ASSERT_EQ(avisos.erros.size(), 1) << avisos.erros.join('|').toStdString();
    const QString aviso = avisos.erros[0];
    EXPECT_TRUE(aviso.contains(pasta.caminho())) << aviso.toStdString();
    // The folder is the user's own, without write for its owner; root writes
    // whatever the bits say, so only something else can stop it.
    const QString correcao = geteuid() == 0 ? QStringLiteral("listas de acesso")
                                            : QStringLiteral("chmod u+w ") + pasta.caminho();
    EXPECT_TRUE(aviso.contains(correcao)) << aviso.toStdString();
    EXPECT_TRUE(aviso.contains(QStringLiteral("peça ao administrador"))) << aviso.toStdString();
    // The address goes to the database, so publishing it needs no write access to the folder.
    EXPECT_EQ(w->lultimo->text(), QStringLiteral("203.0.113.9")) << "publication goes on";

    w->show();
    w->Sair1->trigger();
    // The total is two: the warning from the start and the one about ultimo_ip.cfg on leaving.
    ASSERT_EQ(avisos.erros.size(), 2);
    EXPECT_TRUE(avisos.erros[1].contains(QStringLiteral("ultimo_ip.cfg")))
        << avisos.erros[1].toStdString();
    EXPECT_FALSE(w->isVisible());
}

// Offscreen there is no notification area: a minimised window must stay a
// window, since a hidden one could never be brought back.
TEST_F(Form1, MinimisingWithoutANotificationAreaNeverHidesTheWindow) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    gravaCnfPortaFechada(pasta);
    auto w = cria();
    w->show();
    w->showMinimized();
    // Lets anything the window queued for after the change of state run before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isHidden());
    EXPECT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join('|').toStdString();
}

// The server's words alone do not say what was refused.
TEST_F(Form1, ARefusedUpdateSaysWhatTheProgramWasDoing) {
    preparaBanco("203.0.113.9");
    configuraConta();
    SqlTeste sql;
    // Drops the trigger when the test body ends, also when an ASSERT leaves it early. The trigger
    // lives in the database, so one left behind would make updates fail in other tests.
    struct Gatilho {
        SqlTeste& sql;
        ~Gatilho() { sql.exec("DROP TRIGGER IF EXISTS recusa_ip"); }
    } gatilho{sql};
    // A trigger left by an aborted run would make the CREATE below fail.
    sql.exec("DROP TRIGGER IF EXISTS recusa_ip");
    // The server refuses every update of the table with this text, while connecting and reading
    // still work. That isolates the failure to the write.
    sql.exec("CREATE TRIGGER recusa_ip BEFORE UPDATE ON ips_filiais FOR EACH ROW "
             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'");
    // The start publishes by itself, so the refusal happens in here and the trigger has to exist
    // already.
    auto w = cria();

    ASSERT_EQ(avisos.erros.size(), 1) << avisos.erros.join('|').toStdString();
    // The message opens with what was being done and with which address; the server's own words
    // come at the end.
    EXPECT_TRUE(avisos.erros[0].startsWith(
        QStringLiteral("Não foi possível gravar o endereço 203.0.113.9 nas bases escolhidas")))
        << avisos.erros[0].toStdString();
    EXPECT_TRUE(avisos.erros[0].endsWith(QStringLiteral("refused by the test")))
        << avisos.erros[0].toStdString();
}
} // namespace
