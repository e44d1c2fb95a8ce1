// The service program as systemd runs it: the real binary, copied into a
// fresh folder (the program's folder is the executable's), the test MariaDB
// and a notification socket the test reads.
#include "Ambiente.h"
#include "Ansi.h"
#include "Configuracoes.h"
#include "PastaAoAlcance.h"
#include "ServidorHttp.h"
#include "SocketNotificacao.h"
#include "UnidadeSystemd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {
const QString ENDERECO = QStringLiteral("203.0.113.7");
const QString PASTA_UNIDADES = QStringLiteral("/etc/systemd/system");
const QString UNIDADE = PASTA_UNIDADES + QStringLiteral("/NorvaleIPServico.service");

// A program folder holding a copy of the service binary, its output in files.
class Programa {
public:
    /// The binary in a folder of its own inside `base` (empty: the temporary folder).
    explicit Programa(const QString& base = QString()) : pasta(base) {
        binario = pasta.arquivo("NorvaleIPService");
        if (!QFile::copy(QStringLiteral(NORVALEIP_SERVICE_BIN), binario))
            throw std::runtime_error("cannot copy the service binary");
        binario = QFileInfo(binario).canonicalFilePath();
        ambiente = QProcessEnvironment::systemEnvironment();
        // Lines must reach stderr, as they do outside the journal.
        ambiente.remove(QStringLiteral("JOURNAL_STREAM"));
        ambiente.remove(QStringLiteral("NOTIFY_SOCKET"));
    }
    ~Programa() {
        if (processo.state() != QProcess::NotRunning) {
            processo.kill();
            processo.waitForFinished(10000);
        }
    }

    void inicia(const QStringList& argumentos = {}) {
        processo.setProcessEnvironment(ambiente);
        processo.setStandardOutputFile(m_saidas.arquivo("stdout"));
        processo.setStandardErrorFile(m_saidas.arquivo("stderr"));
        if (comoConta.isEmpty())
            processo.start(binario, argumentos);
        else
            processo.start(comoConta.first(), comoConta.mid(1) + QStringList{binario} + argumentos);
        if (!processo.waitForStarted(10000))
            throw std::runtime_error("the service binary did not start");
    }
    /// Runs to the end; the exit status, or -1 when it did not end by itself.
    int executa(const QStringList& argumentos = {}) {
        inicia(argumentos);
        if (!processo.waitForFinished(60000) || processo.exitStatus() != QProcess::NormalExit)
            return -1;
        return processo.exitCode();
    }
    QString saida() const { return texto("stdout"); }
    QString erros() const { return texto("stderr"); }
    /// A service manager's notification socket in the folder, named to the
    /// binary by NOTIFY_SOCKET; it lives as long as this object.
    SocketNotificacao& comGerenciador() {
        m_notificacao = std::make_unique<SocketNotificacao>(pasta.arquivo("notify.sock"));
        ambiente.insert(QStringLiteral("NOTIFY_SOCKET"),
                        QString::fromUtf8(m_notificacao->caminho()));
        return *m_notificacao;
    }

    PastaTemp pasta;
    QString binario;
    QProcessEnvironment ambiente;
    QProcess processo;
    /// A command that runs the binary under another account (setpriv ... --).
    QStringList comoConta;

private:
    QString texto(const char* nome) const {
        return m_saidas.existe(nome) ? QString::fromUtf8(m_saidas.le(nome)) : QString();
    }
    PastaTemp m_saidas;
    std::unique_ptr<SocketNotificacao> m_notificacao;
};

// One branch whose row the service keeps at its detected address.
class NorvaleIPService : public ::testing::Test {
protected:
    void SetUp() override {
        sql.limpa();
        sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) "
                 "VALUES (1, 1, 'LOJA', '198.51.100.1'), (1, 2, 'OUTRA', '198.51.100.2')");
        sql.exec("INSERT INTO endereco_ip (endereco_ip) VALUES ('http://127.0.0.1:1/ip')");
        const QString pasta = programa.pasta.caminho();
        gravaCnf(programa.pasta);
        grava_sistema(pasta, QStringLiteral("1"), QString(), 1, false);
        grava_bases(pasta, {QStringLiteral("1#1#LOJA")});
        programa.pasta.grava("teste_ip.cfg", ENDERECO.toLatin1() + "\r\n");
    }
    QString ipLoja() { return sql.valor("SELECT ip FROM ips_filiais WHERE filial = 1"); }

    SqlTeste sql;
    Programa programa;
};

TEST_F(NorvaleIPService, RunsUnderTheManagerRepublishesAndStopsOnSigterm) {
    SocketNotificacao& notificacao = programa.comGerenciador();
    programa.inicia();

    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    // The start-up sequence published before the service started, and the
    // manager shows it.
    EXPECT_EQ(ipLoja(), ENDERECO);
    ASSERT_TRUE(esperaAte([&] {
        return notificacao.estados().join('\n').contains(
            QStringLiteral("STATUS=Published %1 at ").arg(ENDERECO).toUtf8());
    })) << notificacao.estados().join('|').toStdString();
    EXPECT_EQ(sql.valor("SELECT ip FROM ips_filiais WHERE filial = 2"), "198.51.100.2");

    // The address does not change, yet the service's first periodic cycle
    // writes the row again.
    sql.exec("UPDATE ips_filiais SET ip = '0.0.0.0' WHERE filial = 1");
    ASSERT_TRUE(esperaAte([&] { return programa.pasta.existe("servico_iniciado.txt"); }));
    EXPECT_EQ(programa.pasta.le("servico_iniciado.txt"), "S\r\n");
    ASSERT_TRUE(esperaAte([&] { return ipLoja() == ENDERECO; }))
        << "no periodic cycle republished; stderr: " << programa.erros().toStdString();

    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
    EXPECT_EQ(programa.processo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programa.processo.exitCode(), 0);
    EXPECT_TRUE(notificacao.estados().contains("STOPPING=1"));
    EXPECT_FALSE(programa.pasta.existe("servico_iniciado.txt"));
    EXPECT_FALSE(programa.pasta.existe("ultimo_ip.cfg"));
}

TEST_F(NorvaleIPService, HangupAndUser1LeaveItRunningAndInterruptStopsItCleanly) {
    SocketNotificacao& notificacao = programa.comGerenciador();
    programa.inicia();
    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    ASSERT_TRUE(esperaAte([&] { return programa.pasta.existe("servico_iniciado.txt"); }));
    EXPECT_TRUE(programa.erros().contains("service started")) << programa.erros().toStdString();

    const qint64 pid = programa.processo.processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGHUP), 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGUSR1), 0);
    // Still publishing afterwards: the next periodic cycle rewrites the row.
    sql.exec("UPDATE ips_filiais SET ip = '0.0.0.0' WHERE filial = 1");
    ASSERT_TRUE(esperaAte([&] { return ipLoja() == ENDERECO; }))
        << "no cycle after SIGHUP and SIGUSR1; stderr: " << programa.erros().toStdString();
    EXPECT_EQ(programa.processo.state(), QProcess::Running);
    EXPECT_TRUE(programa.pasta.existe("servico_iniciado.txt"));

    ASSERT_EQ(::kill(pid_t(pid), SIGINT), 0);
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
    EXPECT_EQ(programa.processo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programa.processo.exitCode(), 0);
    EXPECT_TRUE(notificacao.estados().contains("STOPPING=1"));
    EXPECT_FALSE(programa.pasta.existe("servico_iniciado.txt"));
    EXPECT_TRUE(programa.erros().contains("service stopping")) << programa.erros().toStdString();
}

// SIGTERM while a periodic cycle is blocked on the network: the stop ends
// the cycle's wait instead of waiting out its limit (the echo request's 20 s,
// a statement's 28 s), removes the marker and ends the process. The bound is
// far under either limit.
struct CasoNorvaleIPServiceParada {
    const char* nome;
    /// Before the start: what the cycles ask.
    std::function<void(NorvaleIPService&, ServidorHttp&)> antes;
    /// After the start: make the next cycle block.
    std::function<void(NorvaleIPService&, ServidorHttp&, SqlTeste&)> bloqueia;
    /// True once a cycle is blocked.
    std::function<bool(NorvaleIPService&, ServidorHttp&)> bloqueado;
};

class NorvaleIPServiceParada : public NorvaleIPService,
                               public ::testing::WithParamInterface<CasoNorvaleIPServiceParada> {
public:
    static QString emCurso() {
        return SqlTeste().valor("SELECT count(*) FROM information_schema.PROCESSLIST "
                                "WHERE INFO LIKE 'UPDATE ips_filiais%'");
    }
    int pedidosAntes = 0;
    void escreveTeste(const QString& endereco) {
        programa.pasta.grava("teste_ip.cfg", endereco.toLatin1() + "\r\n");
    }
    void usaEco(const QString& url) {
        QFile::remove(programa.pasta.arquivo("teste_ip.cfg"));
        sql.exec("DELETE FROM endereco_ip");
        sql.exec(QStringLiteral("INSERT INTO endereco_ip (endereco_ip) VALUES ('%1')").arg(url));
    }
};

TEST_P(NorvaleIPServiceParada, SigtermEndsTheBlockedCycleAndRemovesTheMarker) {
    ServidorHttp eco;
    SqlTeste trava;
    GetParam().antes(*this, eco);
    SocketNotificacao& notificacao = programa.comGerenciador();
    programa.inicia();
    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    ASSERT_TRUE(esperaAte([&] { return programa.pasta.existe("servico_iniciado.txt"); }));

    GetParam().bloqueia(*this, eco, trava);
    ASSERT_TRUE(esperaAte([&] { return GetParam().bloqueado(*this, eco); }))
        << programa.erros().toStdString();
    QElapsedTimer t;
    t.start();
    programa.processo.terminate();
    const bool terminou = programa.processo.waitForFinished(60000);
    RecordProperty("stop_ms", int(t.elapsed()));
    for (const QString& id : sql.coluna("SELECT ID FROM information_schema.PROCESSLIST "
                                        "WHERE INFO LIKE 'UPDATE ips_filiais%'"))
        sql.exec("KILL QUERY " + id);
    trava.exec("ROLLBACK");
    ASSERT_TRUE(terminou);
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(programa.processo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programa.processo.exitCode(), 0) << programa.erros().toStdString();
    EXPECT_TRUE(notificacao.estados().contains("STOPPING=1"));
    EXPECT_FALSE(programa.pasta.existe("servico_iniciado.txt"));
    // A stop is no failure: nothing reported, nothing logged for it.
    EXPECT_FALSE(programa.erros().contains("the service is stopping"))
        << programa.erros().toStdString();
    EXPECT_FALSE(programa.pasta.existe("salva.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, NorvaleIPServiceParada,
    ::testing::Values(CasoNorvaleIPServiceParada{
                          "EchoServiceThatNeverAnswers",
                          [](NorvaleIPService& f, ServidorHttp& eco) {
                              eco.responde(200, corpoEco(ENDERECO.toLatin1()));
                              static_cast<NorvaleIPServiceParada&>(f).usaEco(eco.url());
                          },
                          [](NorvaleIPService& f, ServidorHttp& eco, SqlTeste&) {
                              static_cast<NorvaleIPServiceParada&>(f).pedidosAntes = eco.pedidos();
                              eco.naoResponde();
                          },
                          [](NorvaleIPService& f, ServidorHttp& eco) {
                              // A request after the change was read and is left unanswered.
                              return eco.pedidos() >
                                     static_cast<NorvaleIPServiceParada&>(f).pedidosAntes;
                          }},
                      CasoNorvaleIPServiceParada{
                          "RowLockedByAnotherSession", [](NorvaleIPService&, ServidorHttp&) {},
                          [](NorvaleIPService& f, ServidorHttp&, SqlTeste& trava) {
                              trava.exec("START TRANSACTION");
                              trava.exec("SELECT ip FROM ips_filiais WHERE filial = 1 FOR UPDATE");
                              static_cast<NorvaleIPServiceParada&>(f).escreveTeste(
                                  QStringLiteral("203.0.113.9"));
                          },
                          [](NorvaleIPService&, ServidorHttp&) {
                              return NorvaleIPServiceParada::emCurso() != "0";
                          }}),
    [](const auto& info) { return std::string(info.param.nome); });

// The manager's watchdog (WATCHDOG_USEC) is fed from the event loop at half
// its period, so a loop that is stuck stops feeding it: while a cycle blocks
// on an echo service that never answers, no WATCHDOG=1 arrives.
TEST_F(NorvaleIPService, FeedsTheWatchdogFromTheEventLoopOnlyWhileTheLoopTurns) {
    ServidorHttp eco;
    eco.responde(200, corpoEco(ENDERECO.toLatin1()));
    QFile::remove(programa.pasta.arquivo("teste_ip.cfg"));
    sql.exec("DELETE FROM endereco_ip");
    sql.exec(QStringLiteral("INSERT INTO endereco_ip (endereco_ip) VALUES ('%1')").arg(eco.url()));
    programa.ambiente.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("300000"));
    SocketNotificacao& notificacao = programa.comGerenciador();
    programa.inicia();
    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    ASSERT_TRUE(esperaAte([&] { return notificacao.estados().count("WATCHDOG=1") >= 3; }))
        << notificacao.estados().join('|').toStdString();

    const int antes = eco.pedidos();
    eco.naoResponde();
    ASSERT_TRUE(esperaAte([&] { return eco.pedidos() > antes; }));
    // Every feed sent before the cycle blocked is already queued here.
    const qsizetype alimentado = notificacao.estados().count("WATCHDOG=1");
    QThread::msleep(1500); // five periods of the feed
    EXPECT_EQ(notificacao.estados().count("WATCHDOG=1"), alimentado)
        << "fed while the event loop was blocked in a cycle";

    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
}

// A watchdog asked of another process (WATCHDOG_PID) is not this one's.
TEST_F(NorvaleIPService, LeavesAWatchdogOfAnotherProcessAlone) {
    programa.ambiente.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("300000"));
    programa.ambiente.insert(QStringLiteral("WATCHDOG_PID"), QStringLiteral("1"));
    SocketNotificacao& notificacao = programa.comGerenciador();
    programa.inicia();
    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    ASSERT_TRUE(esperaAte([&] { return programa.pasta.existe("servico_iniciado.txt"); }));
    QThread::msleep(1500);
    EXPECT_FALSE(notificacao.estados().contains("WATCHDOG=1"))
        << notificacao.estados().join('|').toStdString();

    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
}

TEST_F(NorvaleIPService, HangupAndUser1DuringTheStartUpCycleDoNotEndIt) {
    // The start-up cycle waits on an echo service that never answers, until
    // the request's time limit: signals sent meanwhile must not end it.
    ServidorHttp eco;
    eco.naoResponde();
    sql.exec(QStringLiteral("UPDATE endereco_ip SET endereco_ip = '%1'").arg(eco.url()));
    QFile::remove(programa.pasta.arquivo("teste_ip.cfg"));
    SocketNotificacao& notificacao = programa.comGerenciador();
    programa.inicia();
    ASSERT_TRUE(esperaAte([&] { return eco.pedidos() > 0; })) << programa.erros().toStdString();
    const pid_t pid = pid_t(programa.processo.processId());
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    ASSERT_EQ(::kill(pid, SIGUSR1), 0);

    ASSERT_TRUE(notificacao.espera("READY=1", 60000)) << programa.erros().toStdString();
    EXPECT_EQ(programa.processo.state(), QProcess::Running);
    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
    EXPECT_EQ(programa.processo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programa.processo.exitCode(), 0);
}

namespace {
// A numeric id no account or group uses, from `desde` on.
uid_t idLivre(uid_t desde) {
    for (uid_t id = desde;; ++id)
        if (!getpwuid(id) && !getgrgid(gid_t(id)))
            return id;
}

void daAoGrupo(const QString& caminho, gid_t grupo, mode_t modo) {
    const QByteArray nome = QFile::encodeName(caminho);
    if (chown(nome.constData(), uid_t(-1), grupo) != 0 || chmod(nome.constData(), modo) != 0)
        throw std::runtime_error("cannot give " + nome.toStdString() + " to the group");
}

QStringList setpriv(uid_t usuario, gid_t grupo) {
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(usuario),
            QStringLiteral("--regid=%1").arg(grupo), QStringLiteral("--clear-groups"),
            QStringLiteral("--")};
}
} // namespace

// The service under its own account, not root: the account norvaleip when the
// system has it, else ids nobody uses (a test run creates no account). A
// desktop user of the group wrote the settings; the service reads them,
// publishes, and writes its marker and logs group-writable.
TEST_F(NorvaleIPService, RunsAsTheServiceAccountSharingTheFolderWithTheGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "switching to the service account needs root (setpriv)";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv is not installed (package util-linux)";
    const passwd* conta = getpwnam("norvaleip");
    const uid_t usuario = conta ? conta->pw_uid : idLivre(61000);
    const gid_t grupo = conta ? conta->pw_gid : gid_t(usuario);
    const uid_t membro = idLivre(usuario + 1);

    const QString pasta = programa.pasta.caminho();
    daAoGrupo(pasta, grupo, 02770);
    daAoGrupo(programa.pasta.arquivo("norvaleip.cnf"), grupo, 0640);
    QFile::remove(programa.pasta.arquivo("system.cfg"));
    QFile::remove(programa.pasta.arquivo("bases.cfg"));
    // The writer as the desktop program has it, where the member can reach it.
    const QString gravaConfig = programa.pasta.arquivo("grava_config");
    ASSERT_TRUE(QFile::copy(QStringLiteral(NORVALEIP_GRAVA_CONFIG_BIN), gravaConfig));
    for (const QStringList& argumentos : {QStringList{"sistema", pasta, "1", "", "1", "N"},
                                          QStringList{"bases", pasta, "1#1#LOJA"}}) {
        QProcess grava;
        const QStringList comando = setpriv(membro, grupo);
        grava.start(comando.first(), comando.mid(1) + QStringList{gravaConfig} + argumentos);
        ASSERT_TRUE(grava.waitForFinished(30000));
        ASSERT_EQ(grava.exitCode(), 0) << grava.readAllStandardError().toStdString();
    }
    QFileInfo sistema(programa.pasta.arquivo("system.cfg"));
    ASSERT_EQ(sistema.ownerId(), membro);
    EXPECT_TRUE(sistema.permissions() & QFile::WriteGroup);

    SocketNotificacao& notificacao = programa.comGerenciador();
    daAoGrupo(programa.pasta.arquivo("notify.sock"), grupo, 0660);
    programa.comoConta = setpriv(usuario, grupo);
    programa.inicia();

    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    EXPECT_EQ(ipLoja(), ENDERECO) << programa.erros().toStdString();
    ASSERT_TRUE(esperaAte([&] { return programa.pasta.existe("servico_iniciado.txt"); }))
        << programa.erros().toStdString();
    // With no test file the next detection fails and is logged.
    QFile::remove(programa.pasta.arquivo("teste_ip.cfg"));
    ASSERT_TRUE(esperaAte([&] { return programa.pasta.existe("salva.log"); }))
        << programa.erros().toStdString();
    for (const char* nome : {"servico_iniciado.txt", "salva.log"}) {
        const QFileInfo f(programa.pasta.arquivo(nome));
        EXPECT_EQ(f.ownerId(), usuario) << nome;
        EXPECT_EQ(f.groupId(), grupo) << nome;
        EXPECT_TRUE(f.permissions() & QFile::WriteGroup) << nome;
    }
    EXPECT_TRUE(programa.pasta.le("salva.log").startsWith("Erro ip: "));

    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
    EXPECT_EQ(programa.processo.exitCode(), 0);
    EXPECT_FALSE(programa.pasta.existe("servico_iniciado.txt"));
}

// The service's syslog lines as the system's log daemon receives them: the
// binary runs in a private mount namespace whose /dev/log is a socket the
// test reads (the host's /dev stays as it is).
TEST_F(NorvaleIPService, SyslogCarriesErrorsAsErrorsAndStartAndStopAsNotices) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a private /dev/log needs root (unshare, mount)";
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "unshare is not installed (package util-linux)";
    PastaTemp raiz;
    SocketNotificacao syslog(raiz.arquivo("log.sock"));
    // A folder in the marker's place: an error the service reports.
    ASSERT_TRUE(QDir(programa.pasta.caminho()).mkdir("servico_iniciado.txt"));
    SocketNotificacao& notificacao = programa.comGerenciador();
    const QString roteiro = QStringLiteral("set -e\n"
                                           "mkdir -p \"$1/dev\"\n"
                                           "mount --bind /dev \"$1/dev\"\n"
                                           "mount -t tmpfs -o mode=755 tmpfs /dev\n"
                                           "for n in null zero full random urandom; do\n"
                                           "  touch /dev/$n; mount --bind \"$1/dev/$n\" /dev/$n\n"
                                           "done\n"
                                           "touch /dev/log\n"
                                           "mount --bind \"$2\" /dev/log\n"
                                           "exec \"$3\"\n");
    programa.comoConta = {QStringLiteral("unshare"),
                          QStringLiteral("--mount"),
                          QStringLiteral("--propagation"),
                          QStringLiteral("private"),
                          QStringLiteral("--"),
                          QStringLiteral("sh"),
                          QStringLiteral("-c"),
                          roteiro,
                          QStringLiteral("sh"),
                          raiz.caminho(),
                          QString::fromUtf8(syslog.caminho())};
    programa.inicia();
    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();

    // LOG_DAEMON is facility 3: <27> is daemon.err, <29> daemon.notice.
    auto linha = [&](const QByteArray& prioridade, const QByteArray& texto) {
        for (const QByteArray& l : syslog.estados())
            if (l.startsWith(prioridade) && l.contains(texto))
                return true;
        return false;
    };
    EXPECT_TRUE(esperaAte([&] { return linha("<29>", "service started"); }, 10000))
        << programa.erros().toStdString();
    EXPECT_TRUE(esperaAte([&] { return linha("<27>", "servico_iniciado.txt"); }, 10000))
        << programa.erros().toStdString();
    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
    EXPECT_EQ(programa.processo.exitCode(), 0) << programa.erros().toStdString();
    EXPECT_TRUE(esperaAte([&] { return linha("<29>", "service stopping"); }, 5000))
        << syslog.estados().join('\n').toStdString();
}

// The marker only tells people that the service runs: one that cannot be
// written is reported, naming it, and publication goes on.
TEST_F(NorvaleIPService, UnwritableMarkerIsReportedAndTheFirstPeriodicCyclePublishes) {
    // A folder in the marker's place cannot be written as a file.
    ASSERT_TRUE(QDir(programa.pasta.caminho()).mkdir("servico_iniciado.txt"));
    SocketNotificacao& notificacao = programa.comGerenciador();
    programa.inicia();

    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    sql.exec("UPDATE ips_filiais SET ip = '0.0.0.0' WHERE filial = 1");
    ASSERT_TRUE(esperaAte([&] { return programa.erros().contains("servico_iniciado.txt"); }))
        << programa.erros().toStdString();
    EXPECT_TRUE(programa.erros().contains("NorvaleIPService["));

    // The service start forces the next cycle: the first periodic one publishes.
    EXPECT_TRUE(esperaAte([&] { return ipLoja() == ENDERECO; })) << programa.erros().toStdString();

    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
    EXPECT_EQ(programa.processo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programa.processo.exitCode(), 0);
    EXPECT_TRUE(notificacao.estados().contains("STOPPING=1"));
}

TEST_F(NorvaleIPService, OutsideTheManagerPublishesOnceLogsAndFails) {
    const int status = programa.executa();
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "the program did not end by itself";
    EXPECT_EQ(ipLoja(), ENDERECO);
    const QString erros = programa.erros();
    EXPECT_TRUE(erros.contains("not started by the service manager")) << erros.toStdString();
    EXPECT_TRUE(erros.contains("systemctl start NorvaleIPServico")) << erros.toStdString();
    EXPECT_FALSE(programa.pasta.existe("servico_iniciado.txt"));
    EXPECT_FALSE(programa.pasta.existe("ultimo_ip.cfg"));
}

// A listed server that refused at start-up is named where a person looks:
// salva.log beside the server that took the start-up, and one journal notice
// with the publication that followed.
TEST_F(NorvaleIPService, AServerPassedOverAtStartUpIsReportedOnce) {
    const QByteArray porta = qgetenv("NORVALEIP_TEST_DBPORT");
    programa.pasta.grava("norvaleip.cnf",
                         cnfTeste() + "[norvaleip]\nservidores = 127.0.0.1:1, 127.0.0.1:" + porta +
                             "\n");
    QFile(programa.pasta.arquivo("norvaleip.cnf"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    SocketNotificacao& notificacao = programa.comGerenciador();
    programa.inicia();

    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    const QString servidor = QStringLiteral("127.0.0.1:") + QString::fromLatin1(porta);
    ASSERT_TRUE(esperaAte([&] {
        return notificacao.estados().join('\n').contains(
            QStringLiteral("STATUS=Published %1 at ").arg(ENDERECO).toUtf8());
    })) << notificacao.estados().join('|').toStdString();
    EXPECT_TRUE(notificacao.estados().join('\n').contains((" on " + servidor).toUtf8()));
    EXPECT_EQ(ipLoja(), ENDERECO);

    const QString log = deAnsi(programa.pasta.le("salva.log"));
    EXPECT_TRUE(log.startsWith("Erro data4: Servidor central 127.0.0.1:1: ")) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("(%1)").arg(ECONNREFUSED))) << log.toStdString();
    EXPECT_TRUE(log.contains("a conexão foi aberta em " + servidor)) << log.toStdString();
    ASSERT_TRUE(esperaAte([&] { return programa.erros().contains("passed over"); }))
        << programa.erros().toStdString();
    EXPECT_EQ(programa.erros().count("passed over: Servidor central 127.0.0.1:1: "), 1)
        << programa.erros().toStdString();

    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
}

// A start-up that reached no server says so in the status at once, in the
// words of a failed cycle, without a second journal line for it.
TEST(NorvaleIPServiceSemBanco, AStartUpThatReachedNoServerShowsInTheStatusAtOnce) {
    Programa programa;
    gravaCnfPortaFechada(programa.pasta);
    SocketNotificacao& notificacao = programa.comGerenciador();
    programa.inicia();

    ASSERT_TRUE(notificacao.espera("READY=1")) << programa.erros().toStdString();
    ASSERT_TRUE(esperaAte([&] {
        return notificacao.estados().join('\n').contains(
            "STATUS=Cannot connect to the central database at ");
    })) << notificacao.estados().join('|').toStdString();
    // The status is English, as the journal; the window's Portuguese stays in the box.
    EXPECT_FALSE(notificacao.estados().join('\n').contains("Sem conex"))
        << notificacao.estados().join('|').toStdString();
    EXPECT_EQ(programa.erros().count(QStringLiteral("não foi possível conectar no mysql")), 1)
        << programa.erros().toStdString();

    programa.processo.terminate();
    ASSERT_TRUE(programa.processo.waitForFinished(15000));
}

TEST(NorvaleIPServiceSemBanco, StartUpMessageGoesToTheLogWithoutWaiting) {
    Programa programa;
    gravaCnfPortaFechada(programa.pasta);
    const int status = programa.executa();
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "the program did not end by itself";
    const QString erros = programa.erros();
    EXPECT_TRUE(erros.contains(QStringLiteral("não foi possível conectar no mysql")))
        << erros.toStdString();
    EXPECT_EQ(programa.saida(), "");
}

// Registration through the real binary writes the system's unit folder, so
// it runs only where the host may be changed (CI=true, or asked for with
// NORVALEIP_TEST_SYSTEM=1), as root, and never over a unit that was already
// there.
class RegistroNoSistema : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("CI") != QLatin1String("true") &&
            qEnvironmentVariable("NORVALEIP_TEST_SYSTEM") != QLatin1String("1"))
            GTEST_SKIP()
                << "writes " << PASTA_UNIDADES.toStdString()
                << "; runs under CI=true or NORVALEIP_TEST_SYSTEM=1 (scripts/test --system)";
        if (geteuid() != 0 || !QFileInfo(PASTA_UNIDADES).isDir())
            GTEST_SKIP() << "needs root and " << PASTA_UNIDADES.toStdString();
        if (QFile::exists(UNIDADE))
            GTEST_SKIP() << UNIDADE.toStdString() << " exists; left untouched";
        if (lugarQueOculta(QFileInfo(programa.binario).absolutePath()))
            GTEST_SKIP() << "no folder at hand outside the places the unit hides "
                            "(the temporary folder and the build tree are both there)";
        m_limpar = true;
        gravaCnfPortaFechada(programa.pasta);
    }
    void TearDown() override {
        if (m_limpar)
            QFile::remove(UNIDADE);
    }

    // Stand-ins for systemctl and the account tools: the system's accounts
    // and the folder's group stay as they are.
    void systemctlFalso(int status) {
        gravaFerramentasFalsas(m_ferramentas, status);
        programa.ambiente.insert(QStringLiteral("PATH"),
                                 m_ferramentas.caminho() + QLatin1Char(':') +
                                     programa.ambiente.value(QStringLiteral("PATH")));
    }
    QString chamadas() const {
        return m_ferramentas.existe("chamadas.txt")
                   ? QString::fromUtf8(m_ferramentas.le("chamadas.txt"))
                   : QString();
    }

    // Registration refuses the places the unit hides, /tmp among them.
    Programa programa{baseAoAlcance()};

private:
    PastaTemp m_ferramentas;
    bool m_limpar = false;
};

struct CasoRegistro {
    const char* nome;
    QStringList argumentos;
    bool instalar;
    bool silencioso;
};

void PrintTo(const CasoRegistro& c, std::ostream* os) {
    *os << c.nome;
}

class NorvaleIPServiceRegistro : public RegistroNoSistema,
                                 public ::testing::WithParamInterface<CasoRegistro> {};

TEST_P(NorvaleIPServiceRegistro, SucceedsAndSaysSoUnlessSilent) {
    const CasoRegistro c = GetParam();
    if (!c.instalar) {
        ASSERT_TRUE(QFile(UNIDADE).open(QIODevice::WriteOnly));
    }
    systemctlFalso(0);

    EXPECT_EQ(programa.executa(c.argumentos), 0) << programa.erros().toStdString();

    const QString mensagem = c.instalar ? QStringLiteral("Service installed successfully\n")
                                        : QStringLiteral("Service uninstalled successfully\n");
    EXPECT_EQ(programa.saida(), c.silencioso ? QString() : mensagem);
    if (c.instalar) {
        EXPECT_TRUE(chamadas().startsWith("systemd-sysusers --inline u norvaleip "))
            << chamadas().toStdString();
        EXPECT_TRUE(chamadas().endsWith(
            "systemctl daemon-reload\nsystemctl enable NorvaleIPServico.service\n"))
            << chamadas().toStdString();
        QFile unidade(UNIDADE);
        ASSERT_TRUE(unidade.open(QIODevice::ReadOnly));
        const QString texto = QString::fromUtf8(unidade.readAll());
        EXPECT_EQ(texto,
                  textoUnidade({"NorvaleIPServico", "Norvale IP Service", programa.binario}));
        EXPECT_TRUE(texto.contains("\nExecStart=" + programa.binario + "\n"));
        EXPECT_TRUE(texto.contains("\nWorkingDirectory=" + programa.pasta.caminho() + "\n"));
    } else {
        EXPECT_EQ(chamadas(),
                  "systemctl disable NorvaleIPServico.service\nsystemctl daemon-reload\n");
        EXPECT_FALSE(QFile::exists(UNIDADE));
    }
    // Registration is all that happens: the service itself does not start.
    EXPECT_FALSE(programa.erros().contains("not started by the service manager"));
}

INSTANTIATE_TEST_SUITE_P(
    Linhas, NorvaleIPServiceRegistro,
    ::testing::Values(CasoRegistro{"INSTALL", {"/INSTALL"}, true, false},
                      CasoRegistro{"dash_install", {"-install"}, true, false},
                      CasoRegistro{"slash_Install_SILENT", {"/Install", "/SILENT"}, true, true},
                      CasoRegistro{"UNINSTALL", {"/UNINSTALL"}, false, false},
                      CasoRegistro{"uninstall_silent", {"-uninstall", "-silent"}, false, true}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoFalha {
    const char* nome;
    QStringList argumentos;
    const char* verbo; // nullptr: silent, nothing is said
};

void PrintTo(const CasoFalha& c, std::ostream* os) {
    *os << c.nome;
}

class NorvaleIPServiceRegistroFalho : public RegistroNoSistema,
                                      public ::testing::WithParamInterface<CasoFalha> {};

TEST_P(NorvaleIPServiceRegistroFalho, FailsWithNonZeroStatusNamingTheService) {
    const CasoFalha c = GetParam();
    systemctlFalso(1);

    const int status = programa.executa(c.argumentos);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "the program did not end by itself";
    EXPECT_EQ(programa.saida(), "");
    const QString erros = programa.erros();
    if (c.verbo) {
        EXPECT_TRUE(erros.contains(QStringLiteral("Service \"Norvale IP Service\" failed to %1")
                                       .arg(QLatin1String(c.verbo))))
            << erros.toStdString();
        EXPECT_TRUE(erros.contains("simulated refusal")) << erros.toStdString();
    } else {
        EXPECT_FALSE(erros.contains("failed to")) << erros.toStdString();
    }
    EXPECT_FALSE(QFile::exists(UNIDADE));
}

INSTANTIATE_TEST_SUITE_P(Linhas, NorvaleIPServiceRegistroFalho,
                         ::testing::Values(CasoFalha{"install", {"/install"}, "install"},
                                           CasoFalha{"uninstall", {"-UNINSTALL"}, "uninstall"},
                                           CasoFalha{
                                               "install_silent", {"-install", "/silent"}, nullptr}),
                         [](const auto& info) { return std::string(info.param.nome); });
} // namespace
