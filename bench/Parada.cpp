// bench_parada --programa PATH --porta-banco N [--vezes K] [--nome TEXTO]
// How long SIGTERM takes to end the service while its periodic cycle is
// blocked: on an echo service that reads the request and never answers, and
// on a central row another session holds. The service runs as systemd runs
// it (NOTIFY_SOCKET on a datagram socket of our own) from a fresh folder,
// against the MariaDB on 127.0.0.1:N (schema of tests/schema.sql; it writes
// account 9100's rows and replaces the echo URLs of endereco_ip). Each run
// waits for READY=1 and the marker, blocks the next cycle, sends SIGTERM and
// times the exit; whether the marker was left behind is counted.
#include "Argumentos.h"
#include "Configuracoes.h"
#include "Estatistica.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mysql.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Relogio = std::chrono::steady_clock;
// The address the echo service reports. It differs from the one first stored in the row and from
// the one written to teste_ip.cfg.
const char* const A = "203.0.113.7";

// Uses the steady clock, so a change of the system time during a run does not alter the result.
double msDesde(Relogio::time_point t) {
    return std::chrono::duration<double, std::milli>(Relogio::now() - t).count();
}

// Polls the condition every 20 ms until the time is up. The last call after the loop catches a
// condition that came true during the final sleep, and makes sure it is tested at least once even
// with ms = 0.
bool espera(const std::function<bool()>& condicao, int ms) {
    const auto fim = Relogio::now() + std::chrono::milliseconds(ms);
    while (Relogio::now() < fim) {
        if (condicao())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condicao();
}

// A loopback echo service: answers with the address until told to hang,
// then reads each request and holds the connection unanswered.
class Eco {
public:
    // Binds to port 0, so the kernel picks a free port and getsockname reads it back. The thread
    // starts last, when the socket and porta are already set; porta does not change afterwards and
    // needs no lock.
    Eco() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in end{};
        end.sin_family = AF_INET;
        end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof end;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&end), n) != 0 || listen(m_fd, 16) != 0)
            throw std::runtime_error("echo: cannot listen");
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&end), &n);
        porta = ntohs(end.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: raise the flag, then shut the socket down so that the accept blocked in
    // serve() returns and the loop sees the flag. The held connections are closed after the join,
    // when no other thread touches m_presos.
    ~Eco() {
        m_fim = true;
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
        for (int c : m_presos)
            close(c);
    }
    // Set by the measuring thread while serve() runs, hence atomic. From then on requests are read
    // but left unanswered.
    std::atomic<bool> pendura{false};
    // Counts accepted connections, including those left hanging; umaParada waits for it to rise to
    // know that the service has come back.
    std::atomic<int> pedidos{0};
    int porta = 0;

private:
    void serve() {
        while (!m_fim) {
            const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            // Also taken when the destructor shuts the socket down; the loop condition then ends
            // the thread.
            if (c < 0)
                continue;
            char b[4096];
            // One thread serves the connections in turn, so a client that connects and sends
            // nothing may hold it for 5 s at most.
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 5000) > 0)
                (void)!read(c, b, sizeof b);
            ++pedidos;
            if (pendura) {
                // The descriptor is kept open on purpose: closing it would end the client's wait
                // instead of blocking it.
                m_presos.push_back(c);
                continue;
            }
            // The body is 76 filler characters, the 11 of the address and 14 of closing tags, so
            // Content-Length is 101.
            std::string corpo(76, 'x');
            corpo += A;
            corpo += "</body></html>";
            const std::string r =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(corpo.size()) +
                "\r\nConnection: close\r\n\r\n" + corpo;
            (void)!write(c, r.data(), r.size());
            close(c);
        }
    }
    int m_fd = -1;
    std::atomic<bool> m_fim{false};
    // Belongs to the serve() thread while that runs, and to the destructor after the join.
    std::vector<int> m_presos;
    std::thread m_thread;
};

// One connection to the test database, closed with the object. A failed connection or statement
// becomes an exception that carries the server's message.
class Sql {
public:
    explicit Sql(unsigned porta) {
        m = mysql_init(nullptr);
        if (!mysql_real_connect(m, "127.0.0.1", "norvaleip", "norvaleip-test", "norvale", porta,
                                nullptr, 0))
            throw std::runtime_error(std::string("database: ") + mysql_error(m));
    }
    ~Sql() { mysql_close(m); }
    void exec(const std::string& s) {
        if (mysql_query(m, s.c_str()) != 0)
            throw std::runtime_error(s + ": " + mysql_error(m));
        // A result set must be fetched and freed before the connection accepts the next statement.
        // Statements without rows give null here.
        if (MYSQL_RES* r = mysql_store_result(m))
            mysql_free_result(r);
    }
    // Returns the first column of the first row. No row and a NULL both give "", which the
    // clean-up loop of umaParada uses as its end.
    std::string valor(const std::string& s) {
        exec_sem_resultado(s);
        MYSQL_RES* r = mysql_store_result(m);
        std::string v;
        if (MYSQL_ROW l = r ? mysql_fetch_row(r) : nullptr)
            v = l[0] ? l[0] : "";
        if (r)
            mysql_free_result(r);
        return v;
    }

private:
    void exec_sem_resultado(const std::string& s) {
        if (mysql_query(m, s.c_str()) != 0)
            throw std::runtime_error(s + ": " + mysql_error(m));
    }
    MYSQL* m;
};

struct TMedida {
    // Stays -1 when the run gave no measurement; umaParada also takes that to mean that the child
    // has not been reaped yet.
    double ms = -1;
    bool marcador = false;
};

// One run: start, wait until ready, block the next cycle, SIGTERM, time the exit.
TMedida umaParada(const char* programa, unsigned portaBanco, bool travaLinha) {
    // Declared first and so destroyed last: the folder goes after the database connection and the
    // echo service are closed.
    QTemporaryDir pasta;
    const QString dir = pasta.path();
    const QString bin = dir + QStringLiteral("/NorvaleIPService");
    // The service runs from a copy inside the fresh folder, next to the option file and settings
    // written below, so nothing is left over from an earlier run.
    QFile::copy(QString::fromLocal8Bit(programa), bin);
    QFile cnf(dir + QStringLiteral("/norvaleip.cnf"));
    cnf.open(QIODevice::WriteOnly);
    cnf.write("[client]\nhost=127.0.0.1\nport=" + QByteArray::number(portaBanco) +
              "\ndatabase=norvale\nuser=norvaleip\npassword=norvaleip-test\n");
    cnf.close();
    cnf.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    grava_sistema(dir, QStringLiteral("9100"), QString(), 1, false);
    grava_bases(dir, {QStringLiteral("9100#1#LOJA")});

    Eco eco;
    // This session prepares the rows and watches the server. The row lock is taken on a second
    // connection, because this one must stay free for queries while the lock is held.
    Sql sql(portaBanco);
    sql.exec("DELETE FROM ips_filiais WHERE empresa = 9100");
    sql.exec("DELETE FROM endereco_ip");
    sql.exec("INSERT INTO ips_filiais (empresa, filial, descricao, ip) "
             "VALUES (9100, 1, 'LOJA', '198.51.100.1')");
    // Eco must exist by now, since its port is known only after its constructor has run.
    sql.exec("INSERT INTO endereco_ip (endereco_ip) VALUES ('http://127.0.0.1:" +
             std::to_string(eco.porta) + "/ip')");

    const std::string sock = dir.toStdString() + "/notify.sock";
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un end{};
    end.sun_family = AF_UNIX;
    std::snprintf(end.sun_path, sizeof end.sun_path, "%s", sock.c_str());
    bind(fd, reinterpret_cast<sockaddr*>(&end), sizeof end);
    const pid_t pid = fork();
    if (pid == 0) {
        // Set in the child, so the environment of the benchmark itself stays as it was from one
        // run to the next.
        setenv("NOTIFY_SOCKET", sock.c_str(), 1);
        const int nulo = open("/dev/null", O_WRONLY);
        dup2(nulo, 1);
        dup2(nulo, 2);
        const std::string b = bin.toStdString();
        execl(b.c_str(), b.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    bool pronto = false;
    std::string estados;
    const auto limite = Relogio::now() + std::chrono::seconds(60);
    while (!pronto && Relogio::now() < limite) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char b[512];
            const ssize_t n = recv(fd, b, sizeof b, 0);
            if (n > 0)
                pronto = std::string(b, size_t(n)).find("READY=1") != std::string::npos;
        }
    }
    const QString marcador = dir + QStringLiteral("/servico_iniciado.txt");
    TMedida medida;
    // The marker must be there before the stop, or its absence afterwards would say nothing.
    if (pronto && espera([&] { return QFile::exists(marcador); }, 10000)) {
        std::unique_ptr<Sql> trava;
        bool bloqueado = false;
        if (travaLinha) {
            trava = std::make_unique<Sql>(portaBanco);
            // Without the transaction, autocommit would release the row as soon as the SELECT
            // ended. The lock lasts until the ROLLBACK below.
            trava->exec("START TRANSACTION");
            trava->exec(
                "SELECT ip FROM ips_filiais WHERE empresa = 9100 AND filial = 1 FOR UPDATE");
            QFile t(dir + QStringLiteral("/teste_ip.cfg"));
            t.open(QIODevice::WriteOnly);
            t.write("203.0.113.9\r\n");
            t.close();
            bloqueado = espera(
                [&] {
                    // INFO is the statement a session is running at this moment. The UPDATE stays
                    // visible because it waits for the locked row, and this query does not find
                    // itself, as its own text begins with SELECT. The service logs in as the same
                    // user, so its sessions are visible without the PROCESS privilege.
                    return sql.valor("SELECT count(*) FROM information_schema.PROCESSLIST "
                                     "WHERE INFO LIKE 'UPDATE ips_filiais%'") != "0";
                },
                20000);
        } else {
            // The count is taken before the switch to hanging, so a later rise means that a new
            // request has arrived.
            const int antes = eco.pedidos;
            eco.pendura = true;
            bloqueado = espera([&] { return eco.pedidos > antes; }, 20000);
        }
        if (bloqueado) {
            // A short pause, so that the signal finds the service inside the blocked call and not
            // just entering it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto t = Relogio::now();
            kill(pid, SIGTERM);
            int status = 0;
            // Blocks until the exit instead of polling, so no polling step is added to the
            // measured time.
            waitpid(pid, &status, 0);
            medida.ms = msDesde(t);
            medida.marcador = QFile::exists(marcador);
        }
        // The server may still be running the UPDATE of a client that has gone. It is killed
        // before the ROLLBACK, which would otherwise free the row and let the late UPDATE write to
        // it. The loop takes one id at a time and ends when the query finds none.
        if (trava) {
            const std::string ids = "SELECT ID FROM information_schema.PROCESSLIST "
                                    "WHERE INFO LIKE 'UPDATE ips_filiais%'";
            for (std::string id = sql.valor(ids); !id.empty(); id = sql.valor(ids)) {
                sql.exec("KILL QUERY " + id);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            trava->exec("ROLLBACK");
        }
    }
    // Not ready, no marker or no blocked cycle: the service was not stopped above, so it is killed
    // and reaped here.
    if (medida.ms < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(fd);
    return medida;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* programa = opcao(argc, argv, "--programa", nullptr);
    const long portaBanco = opcaoInteira(argc, argv, "--porta-banco", 0);
    const long vezes = opcaoInteira(argc, argv, "--vezes", 3);
    const std::string nome = opcao(argc, argv, "--nome", "");
    if (!programa || portaBanco <= 0) {
        std::fputs("usage: bench_parada --programa PATH --porta-banco N [--vezes K] [--nome T]\n",
                   stderr);
        return 2;
    }
    // Two rounds of runs: first the hung echo service, then the locked row.
    for (const bool trava : {false, true}) {
        std::vector<double> tempos;
        int marcadores = 0;
        for (long i = 0; i < vezes; ++i) {
            const TMedida m = umaParada(programa, unsigned(portaBanco), trava);
            // A run without a measurement stays out of the times but still counts in the total, so
            // one failure in three reads "2 of 3 runs".
            if (m.ms >= 0)
                tempos.push_back(m.ms);
            marcadores += m.marcador ? 1 : 0;
        }
        figura("7 stop" + (nome.empty() ? std::string() : " " + nome) +
                   (trava ? ", row locked" : ", echo hung"),
               resume(tempos), "ms",
               std::to_string(tempos.size()) + " of " + std::to_string(vezes) + " runs, " +
                   std::to_string(marcadores) + " left the marker");
    }
    return 0;
}
