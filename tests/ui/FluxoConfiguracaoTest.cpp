/*
 * Drives the controller's configuration flow through its real login and settings dialogs, then
 * checks what reached the central tables, the settings files and the timers. An Operador polls for
 * the active modal dialog from inside the dialogs' own event loops and feeds each new one to the
 * next scripted action, so configura() can be called like a plain function. The fixture seeds one
 * account with two branches at the same address, which lets a test tell which branch a cycle
 * published. The last test leaves the dialogs out and runs failing cycles behind a real modal
 * error box.
 */
#include "FluxoConfiguracao.h"
#include "AcessoControlador.h"
#include "Ambiente.h"
#include "Ansi.h"
#include "AvisosDesktop.h"
#include "ClienteHttp.h"
#include "Configuracoes.h"
#include "Controlador.h"
#include "Erro.h"
#include "Falsos.h"
#include "Relogio.h"
#include "Unit2.h"
#include "uLogin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
/// Plays the person in front of the modal dialogs: each dialog that comes up
/// is handed to the next action, in order.
class Operador {
public:
    using Acao = std::function<void(QDialog*)>;
    explicit Operador(std::vector<Acao> acoes) : m_acoes(std::move(acoes)) {
        // The lambda keeps `this`. The timer is a member, so the connection ends with the object,
        // but an Operador must stay where it was built while in use.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { olha(); });
        // A zero interval fires on the passes of whichever event loop is running, including the
        // nested loop of a modal dialog. That is how the script gets to act while configura() is
        // still on the stack.
        m_timer.start(0);
    }
    QStringList vistos; // object names of the dialogs that came up

private:
    // One tick of the poll. A tick without a modal dialog, or with one already handled, does
    // nothing, so each dialog gets one action however long it stays open.
    void olha() {
        // The cast also gives null for a modal widget that is no QDialog; such a widget is
        // ignored.
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d == m_ultimo)
            return;
        // Noted before the action runs, so a later tick that still finds this dialog open does not
        // hand it a second action.
        m_ultimo = d;
        vistos << d->objectName();
        // The index moves on before the action is entered. With two actions, the third dialog
        // finds m_proxima at 2, equal to the size, and is rejected.
        if (m_proxima < m_acoes.size())
            m_acoes[m_proxima++](d);
        else
            d->reject(); // an unexpected dialog must not hang the test
    }

    std::vector<Acao> m_acoes;
    size_t m_proxima = 0;
    // The pointer clears itself when the dialog is destroyed, so a later dialog that happens to
    // get the same address still counts as new.
    QPointer<QDialog> m_ultimo;
    QTimer m_timer;
};

// The event goes straight to the widget and is handled before sendEvent returns. Neither focus nor
// an active window is needed.
void enter(QWidget* alvo) {
    QKeyEvent aperta(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(alvo, &aperta);
}

// The code is copied into the closure because the action runs later, once the dialog is up. A
// failed ASSERT leaves the action, not the test.
Operador::Acao digitaSenha(const QString& senha) {
    return [senha](QDialog* d) {
        auto* sn = d->findChild<QLineEdit*>(QStringLiteral("sn"));
        ASSERT_NE(sn, nullptr) << d->objectName().toStdString();
        sn->setText(senha);
        enter(sn);
    };
}

// The closure keeps the bare pointer, so `botao` must outlive the action; the callers pass string
// literals.
Operador::Acao aperta(const char* botao) {
    return [botao](QDialog* d) {
        auto* b = d->findChild<QPushButton*>(QLatin1String(botao));
        ASSERT_NE(b, nullptr) << botao;
        b->click();
    };
}

/// The window as far as the flow needs one: the real dialogs, nothing shown
/// besides them.
class JanelaFluxo : public IJanela {
public:
    JanelaFluxo(const IRelogio& relogio, IAvisos& avisos, QString pasta)
        : m_relogio(relogio), m_avisos(avisos), m_pasta(std::move(pasta)) {}
    // The display calls are empty because these tests read the address from the engine's own
    // fields and from the database, not from a label.
    void mostraLultimo(const QString&) override {}
    void mostraXx(const QString&) override {}
    void carregaFundo(const QString&) override {}
    void mostraIcone() override {}
    void escondeJanela() override {}
    void pedeFechar() override {}
    // The login gets the fixture's fixed clock, which makes the accepted codes predictable. The
    // letters for even and odd days come from the controller.
    bool pedeLogin(QChar par, QChar impar) override {
        return mostraLogin(m_relogio, m_avisos, m_pasta, par, impar, nullptr);
    }
    std::optional<TConfiguracaoEscolhida>
    mostraConfiguracoes(IConsultasConfiguracao& consultas) override {
        // The leading `::` is needed: without it the name would resolve to this member, which
        // takes a single argument.
        return ::mostraConfiguracoes(consultas, m_avisos, nullptr);
    }

private:
    const IRelogio& m_relogio;
    IAvisos& m_avisos;
    QString m_pasta;
};

/// Lets the event loop run for a while, as a person taking their time would.
void espera(int ms) {
    // Timers and other events that come due meanwhile are handled inside this local loop. The
    // single shot is tied to `laco`, so it cannot fire after the loop object is gone.
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec();
}

// The order of the members matters: the controller is declared after the folder, the HTTP stub,
// the notices and the window it is given, so it is destroyed before them.
class FluxoConfiguracao : public ::testing::Test {
protected:
    void SetUp() override {
        gravaCnf(pasta);
        sql.limpa();
        sql.exec("INSERT INTO aluguel (codigo, fantasia, nome) VALUES (123, 'CENTO', 'Cento SA')");
        // Both branches start at 1.1.1.1. After a cycle, the one that still has it was left alone.
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) VALUES "
                 "(123, 1, 'MATRIZ', '1.1.1.1'), (123, 2, 'LOJA', '1.1.1.1')");
        sql.exec("INSERT INTO export_produtos_notas_filiais (empresa, filial, cnpj, nome) VALUES "
                 "(123, 1, '11.111.111/0001-11', 'Matriz'), (123, 2, '11.111.111/0002-22', "
                 "'Loja')");
        controlador = std::make_unique<TControlador>(pasta.caminho(), http, avisos, &janela);
        // Failed cycles are counted as well, since the signal also comes with a failed outcome.
        QObject::connect(controlador.get(), &TControlador::cicloConcluido,
                         [this](const TDesfecho&) { ++ciclos; });
    }

    // Returns when the flow is over, then copies the names out of the local Operador. If
    // configura() throws, `vistos` is not filled in, so tests that expect an error build their own
    // Operador.
    void executa(std::vector<Operador::Acao> acoes) {
        Operador operador(std::move(acoes));
        controlador->configura();
        vistos = operador.vistos;
    }
    // Reads through the test's own connection, so it works after the engine has closed Database1.
    QString ipDa(int filial) {
        return sql.valor(
            QStringLiteral("SELECT ip FROM ips_filiais WHERE empresa = 123 AND filial = %1")
                .arg(filial));
    }

    PastaTemp pasta;
    SqlTeste sql;
    HttpParado http;
    AvisosDaJanela avisos;
    // Day 05 at 14:37 in 2026: the second code is "052614".
    RelogioFixo relogio{QDateTime(QDate(2026, 12, 5), QTime(14, 37, 10))};
    JanelaFluxo janela{relogio, avisos, pasta.caminho()};
    std::unique_ptr<TControlador> controlador;
    QStringList vistos;
    int ciclos = 0;
};

TEST_F(FluxoConfiguracao, ARefusedLoginDoesNotConnectAndRearmsTheTimer) {
    // Starts at the value that fails the test, so an action that did not run cannot pass for a
    // disarmed timer.
    bool armadoDuranteLogin = true;
    executa({[&](QDialog* d) {
        armadoDuranteLogin = timer(*controlador, TTimer::T2).armado();
        aperta("BitBtn3")(d);
    }});
    EXPECT_EQ(vistos, QStringList{QStringLiteral("Login")});
    EXPECT_FALSE(armadoDuranteLogin);
    EXPECT_TRUE(timer(*controlador, TTimer::T2).armado());
    EXPECT_FALSE(campos(motorDe(*controlador)).Database1.estaAberta());
    EXPECT_EQ(ciclos, 0);
    EXPECT_TRUE(avisos.mensagens.isEmpty());
    EXPECT_EQ(ipDa(2), QStringLiteral("1.1.1.1"));
}

TEST_F(FluxoConfiguracao, ACancelledDialogStillReloadsAndForcesACycle) {
    // Written after SetUp built the controller, so the account, address and interval checked below
    // must come from the reload that follows the dialog.
    grava_sistema(pasta.caminho(), QStringLiteral("000123"), QStringLiteral("10.9.8.7"), 60, false);
    // A key is account#branch#description, so this selects branch 2 and leaves branch 1 as the
    // control.
    grava_bases(pasta.caminho(), {QStringLiteral("123#2#LOJA")});
    bool conectadoNoDialogo = false;
    bool armadoNoDialogo = true;
    executa({digitaSenha(QStringLiteral("052614")), [&](QDialog* d) {
                 conectadoNoDialogo = campos(motorDe(*controlador)).Database1.estaAberta();
                 armadoNoDialogo = timer(*controlador, TTimer::T2).armado();
                 aperta("BitBtn3")(d);
             }});

    EXPECT_EQ(vistos, (QStringList{QStringLiteral("Login"), QStringLiteral("Form2")}));
    EXPECT_TRUE(conectadoNoDialogo);
    EXPECT_FALSE(armadoNoDialogo);
    // The account keeps its leading zeros as text, yet the cycle still finds the rows stored under
    // the number 123.
    EXPECT_EQ(campos(motorDe(*controlador)).aluguel, QStringLiteral("000123"));
    EXPECT_EQ(campos(motorDe(*controlador)).ip_fixo, QStringLiteral("10.9.8.7"));
    // The file holds seconds and the timer takes milliseconds: 60 becomes 60000.
    EXPECT_EQ(timer(*controlador, TTimer::T2).intervalo(), 60000);
    EXPECT_TRUE(timer(*controlador, TTimer::T2).armado());
    // The forced cycle published the fixed address to the stored branch only.
    EXPECT_EQ(ipDa(2), QStringLiteral("10.9.8.7"));
    EXPECT_EQ(ipDa(1), QStringLiteral("1.1.1.1"));
    EXPECT_EQ(campos(motorDe(*controlador)).ultimo.legenda(), QStringLiteral("10.9.8.7"));
    EXPECT_FALSE(campos(motorDe(*controlador)).Database1.estaAberta());
    EXPECT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join(QLatin1Char('|')).toStdString();
}

TEST_F(FluxoConfiguracao, BasesSavedInTheDialogArePublishedRightAfter) {
    executa(
        {digitaSenha(QStringLiteral("5i02d3")), [](QDialog* d) {
             d->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("123"));
             d->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("10.2.2.2"));
             // The click fills the list for the account just typed, so the fields are set before
             // it and the list is read after it.
             aperta("BitBtn1")(d);
             auto* ck = d->findChild<QListWidget*>(QStringLiteral("ck"));
             // One entry for each seeded branch. The check also protects item(1) below, which
             // would be null in a shorter list.
             ASSERT_EQ(ck->count(), 2);
             // Row 0 is LOJA and row 1 is MATRIZ, so ticking row 1 selects branch 1 and is saved
             // as "123#1#MATRIZ".
             ck->item(1)->setCheckState(Qt::Checked); // MATRIZ sorts after LOJA
             aperta("BitBtn2")(d);
         }});
    EXPECT_EQ(vistos, (QStringList{QStringLiteral("Login"), QStringLiteral("Form2")}));
    EXPECT_EQ(le_bases(pasta.caminho()), QStringList{QStringLiteral("123#1#MATRIZ")});
    EXPECT_EQ(campos(motorDe(*controlador)).aluguel, QStringLiteral("123"));
    EXPECT_EQ(ipDa(1), QStringLiteral("10.2.2.2"));
    EXPECT_EQ(ipDa(2), QStringLiteral("1.1.1.1"));
    EXPECT_TRUE(timer(*controlador, TTimer::T2).armado());
}

TEST_F(FluxoConfiguracao, AnUnreachableServerWarnsLogsAndRearms) {
    // Replaces the options SetUp wrote. The controller already exists, so the test relies on the
    // options being read when the connection is opened.
    gravaCnfPortaFechada(pasta);
    // One action is enough: the connection fails after the login, before the settings dialog could
    // open. Were it to open, its name would show up in `vistos`.
    executa({digitaSenha(QStringLiteral("052614"))});

    EXPECT_EQ(vistos, QStringList{QStringLiteral("Login")});
    ASSERT_EQ(avisos.mensagens.size(), 1);
    // The rest of the message is the driver's own text, which the test does not fix. It is cut off
    // here and compared with the log instead.
    const QString prefixo = QStringLiteral("NorvaleIP: não foi possível conectar no Mysql.\r");
    ASSERT_TRUE(avisos.mensagens[0].startsWith(prefixo));
    const QString erro = avisos.mensagens[0].mid(prefixo.size());
    EXPECT_FALSE(erro.isEmpty());
    // The comparison covers the whole file: one line with the same error text as the message,
    // ended by CR LF.
    EXPECT_EQ(pasta.le(QStringLiteral("salva.log")),
              paraAnsi(QStringLiteral("Erro data8: ") + erro) + "\r\n");
    EXPECT_FALSE(erro.contains(QStringLiteral("norvaleip-test"))); // never the password
    EXPECT_TRUE(timer(*controlador, TTimer::T2).armado());
    EXPECT_FALSE(campos(motorDe(*controlador)).Database1.estaAberta());
}

TEST_F(FluxoConfiguracao, TheOptionFilesLettersApplyToTheLoginAndDoNotHinderTheConnection) {
    QFile cnf(pasta.arquivo(QStringLiteral("norvaleip.cnf")));
    // Appending keeps the connection options already in the file, which the cycle at the end of
    // this flow still needs.
    ASSERT_TRUE(cnf.open(QIODevice::Append));
    cnf.write("\n[norvaleip]\nletra-par = K\nletra-impar = M\n");
    cnf.close();
    grava_sistema(pasta.caminho(), QStringLiteral("123"), QStringLiteral("10.3.3.3"), 60, false);
    // With no branch selected no row can change, so the result is read from the engine's last
    // address.
    grava_bases(pasta.caminho(), {});
    executa({[](QDialog* d) {
                 // Both codes go into one action because Operador hands a dialog over once. The
                 // first is refused with a message and leaves the login open; day 05 is odd, so
                 // the second, with the file's M, is accepted.
                 digitaSenha(QStringLiteral("5I02D3"))(d); // the built-in odd-day letter
                 digitaSenha(QStringLiteral("5M02D3"))(d);
             },
             aperta("BitBtn3")});
    EXPECT_EQ(vistos, (QStringList{QStringLiteral("Login"), QStringLiteral("Form2")}));
    EXPECT_EQ(avisos.mensagens, QStringList{QStringLiteral("Senha inválida.")});
    EXPECT_EQ(campos(motorDe(*controlador)).ultimo.legenda(), QStringLiteral("10.3.3.3"));
}

// An error in the flow (here a damaged system.cfg at the reload) still
// reaches the report, and periodic publication goes on afterwards.
TEST_F(FluxoConfiguracao, AnErrorInTheFlowReachesTheCallerAndTheTimerStaysArmed) {
    grava_sistema(pasta.caminho(), QStringLiteral("123"), QString(), 60, false);
    // Splitting at the line feed leaves each carriage return in place, so the replacement line
    // brings its own and the join restores the CR LF endings. Index 2 is the interval.
    QList<QByteArray> linhas = pasta.le(QStringLiteral("system.cfg")).split('\n');
    linhas[2] = "0sessenta\r"; // digit 0: stored as is
    pasta.grava(QStringLiteral("system.cfg"), linhas.join('\n'));

    // Built here and not through executa(), since `vistos` must be readable after configura() has
    // thrown.
    Operador operador({digitaSenha(QStringLiteral("052614")), aperta("BitBtn3")});
    EXPECT_THROW(controlador->configura(), Erro);
    EXPECT_EQ(operador.vistos, (QStringList{QStringLiteral("Login"), QStringLiteral("Form2")}));
    EXPECT_TRUE(timer(*controlador, TTimer::T2).armado());
    EXPECT_EQ(timer(*controlador, TTimer::T2).intervalo(),
              300000); // the damaged interval falls back
    EXPECT_FALSE(campos(motorDe(*controlador)).Database1.estaAberta());
    // The hold on cycles must be released on the way out by exception too, or later cycles would
    // stay blocked.
    EXPECT_FALSE(controlador->retido());
}

// A failed forced cycle after the dialog (bases.cfg gone) re-arms as well.
TEST_F(FluxoConfiguracao, AnErrorInTheFlowsForcedCycleLeavesTheTimerArmed) {
    // The reload succeeds with this file, hence the 60000 ms below and not the fallback of 300000.
    // The cycle then fails for want of bases.cfg.
    grava_sistema(pasta.caminho(), QStringLiteral("123"), QStringLiteral("10.4.4.4"), 60, false);
    Operador operador({digitaSenha(QStringLiteral("052614")), aperta("BitBtn3")});
    try {
        controlador->configura();
        ADD_FAILURE() << "the forced cycle without bases.cfg must fail";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("bases.cfg"))) << e.what();
    }
    EXPECT_TRUE(timer(*controlador, TTimer::T2).armado());
    EXPECT_EQ(timer(*controlador, TTimer::T2).intervalo(), 60000);
    EXPECT_EQ(ciclos, 1);
}

// No cycle runs while the flow's dialogs are open, not even an off retry
// that comes due meanwhile; that retry runs exactly once after the flow.
TEST_F(FluxoConfiguracao, ARetryDueDuringTheFlowRunsOnceAfterIt) {
    grava_sistema(pasta.caminho(), QStringLiteral("123"), QStringLiteral("10.5.5.5"), 60, false);
    grava_bases(pasta.caminho(), {QStringLiteral("123#2#LOJA")});
    // Loaded by hand, because the refused login below does not reach the reload and the retry
    // needs the account and its address.
    motorDe(*controlador).ler_configuracoes();
    timer(*controlador, TTimer::T4).defineIntervalo(100);
    controlador->tentaDeNovo(); // "off": the retry is armed
    ASSERT_TRUE(timer(*controlador, TTimer::T4).armado());

    // No count can be -1, so the check fails if the action did not run.
    int ciclosNoLogin = -1;
    executa({[&](QDialog* d) {
        // 600 ms are six retry intervals of 100 ms, so the retry is long overdue while the login
        // is open.
        espera(600); // several retry intervals inside the login's own loop
        ciclosNoLogin = ciclos;
        aperta("BitBtn3")(d);
    }});
    EXPECT_EQ(ciclosNoLogin, 0);
    EXPECT_EQ(ciclos, 0);
    // The refused login forces no cycle of its own, so the one counted after this wait is the
    // retry. Four more intervals pass, enough to expose a second one.
    espera(400);
    EXPECT_EQ(ciclos, 1);
    EXPECT_EQ(ipDa(2), QStringLiteral("10.5.5.5"));
    EXPECT_FALSE(timer(*controlador, TTimer::T4).armado());
    EXPECT_TRUE(timer(*controlador, TTimer::T2).armado());
}

/// The desktop's error box, counting how deep reports nest and how many
/// cycles run while one is open; each box is dismissed after `abertoMs`.
class AvisosContados : public IAvisos {
public:
    explicit AvisosContados(int abertoMs) : m_abertoMs(abertoMs) {}
    void mensagem(const QString& texto) override { m_desktop.mensagem(texto); }
    void registra(const QString& texto) override { m_desktop.registra(texto); }
    // The call blocks until the box is closed, so `abertos` is the current nesting depth. A report
    // opened from inside another would bring the maximum to 2.
    void relataErro(const QString& texto) override {
        ++abertos;
        ++relatos;
        profundidadeMaxima = std::max(profundidadeMaxima, abertos);
        // Scheduled before the box opens, because the next call does not return until something
        // closes it. The shot fires inside the box's own loop.
        QTimer::singleShot(m_abertoMs, [] {
            if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                caixa->accept();
        });
        m_desktop.relataErro(texto); // a real modal box with its nested loop
        --abertos;
    }
    int abertos = 0;
    int relatos = 0;
    int profundidadeMaxima = 0;

private:
    int m_abertoMs;
    TAvisosDesktop m_desktop;
};

// A cycle that fails every time, with a short interval: the report never
// stacks, no cycle runs inside it, and publication goes on after it.
TEST(ControladorRetencao, AnAlwaysFailingCycleOpensOneReportAtATime) {
    PastaTemp pasta;
    gravaCnf(pasta);
    grava_sistema(pasta.caminho(), QStringLiteral("123"), QStringLiteral("10.6.6.6"), 1, false);
    // no bases.cfg: every periodic cycle raises
    HttpParado http;
    // A box stays open for 700 ms, seven intervals of the 100 ms timer set below, so cycles would
    // come due behind it if nothing held them back.
    AvisosContados avisos(700);
    TControlador controlador(pasta.caminho(), http, avisos);
    motorDe(controlador).ler_configuracoes();
    campos(motorDe(controlador)).ultimo = TUltimoEndereco::endereco(QStringLiteral("1.1.1.1"));
    // Set directly, because the file's interval of one second would leave room for about two
    // cycles in the whole wait.
    timer(controlador, TTimer::T2).defineIntervalo(100);
    int ciclos = 0;
    int ciclosComRelatoAberto = 0;
    QObject::connect(&controlador, &TControlador::cicloConcluido, [&](const TDesfecho& d) {
        EXPECT_EQ(d.tipo, TDesfecho::Falhou);
        ++ciclos;
        if (avisos.abertos > 0)
            ++ciclosComRelatoAberto;
    });
    timer(controlador, TTimer::T2).armar();
    // A report takes about 800 ms with the interval before it, so two or three fit. If a box is
    // open when the time is up, its nested loop must end before this call returns, which keeps the
    // two counts equal.
    espera(2000); // about twenty intervals
    EXPECT_GE(avisos.relatos, 1);
    EXPECT_EQ(avisos.profundidadeMaxima, 1);
    EXPECT_EQ(ciclosComRelatoAberto, 0);
    EXPECT_EQ(ciclos, avisos.relatos); // one report per failed cycle, one after another
    EXPECT_TRUE(timer(controlador, TTimer::T2).armado());
}

} // namespace
