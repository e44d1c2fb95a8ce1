// bench_ocioso --programa PATH --intervalo S
// Starts the service as systemd would for its notify protocol (NOTIFY_SOCKET
// on a datagram socket of our own), waits for READY=1 and watches it idle for
// two refresh intervals of S seconds. A cycle runs at start and every S
// seconds; the windows [5 s, S-5 s] after each cycle count the wakeups (context
// switches of every thread) between cycles. Memory and CPU come from /proc.
#include "Argumentos.h"
#include "Estatistica.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
using Relogio = std::chrono::steady_clock;

// Reads one number out of a /proc status file by looking for the line that begins with the name
// and a colon. Matching from column 0 keeps "voluntary_ctxt_switches" from finding the
// "nonvoluntary_ctxt_switches" line. strtol skips the blanks after the colon and stops at a unit
// such as " kB". A file that is gone or a field that is not there gives 0.
long campoStatus(const std::string& arquivo, const std::string& nome) {
    std::ifstream f(arquivo);
    std::string linha;
    while (std::getline(f, linha))
        if (linha.rfind(nome + ":", 0) == 0)
            return std::strtol(linha.c_str() + nome.size() + 1, nullptr, 10);
    return 0;
}

// One reading of the process. trocas, porThread and cpuMs are running totals, so they mean
// something as the difference of two samples; the memory figures and the thread count hold for the
// moment of the reading.
struct TAmostra {
    long trocas = 0; // context switches, all threads
    // Keyed by "name (thread id)", so that two threads with the same name stay apart.
    std::map<std::string, long> porThread;
    double cpuMs = 0;
    double rssMiB = 0;
    double anonMiB = 0;
    long threads = 0;
};

// Walks /proc/PID/task for the counters of the individual threads, then reads memory and CPU time
// from the files of the whole process.
TAmostra amostra(pid_t pid) {
    TAmostra a;
    const std::string base = "/proc/" + std::to_string(pid);
    if (DIR* d = opendir((base + "/task").c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string t = base + "/task/" + e->d_name;
            // Voluntary switches come from a thread that blocks, the others from preemption; the
            // sum is what counts as a wakeup here.
            const long n = campoStatus(t + "/status", "voluntary_ctxt_switches") +
                           campoStatus(t + "/status", "nonvoluntary_ctxt_switches");
            std::string nome;
            std::getline(std::ifstream(t + "/comm"), nome);
            a.porThread[nome + " (" + e->d_name + ")"] = n;
            a.trocas += n;
        }
        closedir(d);
    }
    const std::string s = base + "/status";
    // The kernel gives these fields in kB, hence the division: 5120 kB is 5 MiB.
    a.rssMiB = double(campoStatus(s, "VmRSS")) / 1024;
    a.anonMiB = double(campoStatus(s, "RssAnon")) / 1024;
    a.threads = campoStatus(s, "Threads");
    std::string stat;
    std::getline(std::ifstream(base + "/stat"), stat);
    // Fields after the command name, which may hold blanks: utime is the 14th.
    std::istringstream resto(stat.substr(stat.rfind(')') + 2));
    std::string campo;
    long utime = 0, stime = 0;
    // The text left after the command name starts at field 3, the state letter, so the count
    // starts there too. For "12 (my prog) S 1 ..." the first word read is "S", and fields 14 and
    // 15 are utime and stime.
    for (int i = 3; i <= 15 && resto >> campo; ++i) {
        if (i == 14)
            utime = std::atol(campo.c_str());
        if (i == 15)
            stime = std::atol(campo.c_str());
    }
    // Both times are in clock ticks. At 100 ticks per second, 7 + 3 ticks give 100 ms, and one
    // tick, 10 ms, is the finest step this figure can show.
    a.cpuMs = double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    return a;
}
} // namespace

int main(int argc, char** argv) {
    const char* programa = opcao(argc, argv, "--programa", nullptr);
    const int intervalo = int(opcaoInteira(argc, argv, "--intervalo", 60));
    // The windows run from 5 s to S-5 s, so S must be above 10 for them to have any length; 12
    // leaves 2 s.
    if (!programa || intervalo < 12) {
        std::fputs("usage: bench_ocioso --programa PATH --intervalo S (S >= 12)\n", stderr);
        return 2;
    }
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char modelo[] = "/tmp/norvaleip-ocioso-XXXXXX";
    if (!mkdtemp(modelo))
        return 1;
    const std::string caminho = std::string(modelo) + "/notify";
    // The socket is bound before the fork, so a READY=1 sent early waits in its queue.
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un end{};
    end.sun_family = AF_UNIX;
    std::snprintf(end.sun_path, sizeof end.sun_path, "%s", caminho.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0) {
        std::perror("bench_ocioso");
        return 1;
    }
    // Set before the fork, so the child inherits it.
    setenv("NOTIFY_SOCKET", caminho.c_str(), 1);
    const auto partida = Relogio::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(programa, programa, static_cast<char*>(nullptr));
        _exit(127);
    }
    bool pronto = false;
    while (!pronto && Relogio::now() - partida < std::chrono::seconds(30)) {
        pollfd p{fd, POLLIN, 0};
        // When half a second passes without a message, check whether the service has ended, so
        // that a failed start does not use up the 30 s.
        if (poll(&p, 1, 500) <= 0) {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                break;
            continue;
        }
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
        // One datagram may carry several assignments, so READY=1 is searched for inside it.
        if (n > 0 && std::string(buf, size_t(n)).find("READY=1") != std::string::npos)
            pronto = true;
    }
    int rc = 0;
    if (!pronto) {
        std::fputs("bench_ocioso: the service did not send READY=1 within 30 s\n", stderr);
        rc = 1;
    } else {
        const auto t0 = Relogio::now();
        const TAmostra inicio = amostra(pid);
        // Sleeps until a moment counted from t0, not for a length of time, so the time spent
        // taking samples does not add up from one to the next.
        auto em = [&](int s) {
            std::this_thread::sleep_until(t0 + std::chrono::seconds(s));
            return amostra(pid);
        };
        std::vector<TAmostra> janelas;
        // With S = 60 the samples fall at 5, 55, 65 and 115 s: indexes 0-1 and 2-3 are the two
        // idle windows, and 1-2 enclose the cycle at 60 s. The fixed indexes further down rely on
        // these two turns.
        for (int c = 0; c < 2; ++c) {
            janelas.push_back(em(c * intervalo + 5));
            janelas.push_back(em((c + 1) * intervalo - 5));
        }
        const TAmostra final = em(2 * intervalo);
        std::vector<double> acordadas, rss, anon, cpuOcioso;
        for (size_t j = 0; j + 1 < janelas.size(); j += 2) {
            acordadas.push_back(double(janelas[j + 1].trocas - janelas[j].trocas));
            cpuOcioso.push_back(janelas[j + 1].cpuMs - janelas[j].cpuMs);
            for (const auto& [nome, n] : janelas[j + 1].porThread) {
                // A thread that started inside the window has no earlier count and is measured
                // from 0.
                const auto antes = janelas[j].porThread.find(nome);
                const long d = n - (antes == janelas[j].porThread.end() ? 0 : antes->second);
                if (d > 0)
                    informa("4: window " + std::to_string(j / 2 + 1) + ": thread " + nome +
                            " woke " + std::to_string(d) + " times");
            }
        }
        for (const TAmostra* a : std::initializer_list<const TAmostra*>{
                 &inicio, &janelas[0], &janelas[1], &janelas[2], &janelas[3], &final}) {
            rss.push_back(a->rssMiB);
            anon.push_back(a->anonMiB);
        }
        const std::string n = "4 idle service (" + std::to_string(2 * intervalo) + " s, " +
                              std::to_string(intervalo) + " s refresh)";
        figura(n + ": wakeups between cycles", resume(acordadas), "ctx sw",
               "per window [5 s, " + std::to_string(intervalo - 5) + " s]; target 0");
        figura(n + ": VmRSS", resume(rss), "MiB", "6 samples");
        figura(n + ": private RssAnon", resume(anon), "MiB", "6 samples; target <= 5");
        figura(n + ": CPU between cycles", resume(cpuOcioso), "ms", "per window");
        valor(n + ": CPU total after READY", final.cpuMs - inicio.cpuMs, "ms",
              "1 cycle; " + numero(inicio.cpuMs) + " ms up to READY");
        valor(n + ": wakeups around the cycle at " + std::to_string(intervalo) + " s",
              double(janelas[2].trocas - janelas[1].trocas), "ctx sw",
              "window [" + std::to_string(intervalo - 5) + " s, " + std::to_string(intervalo + 5) +
                  " s]: shows that the cycle ran");
        valor(n + ": threads", double(final.threads), "");
    }
    kill(pid, SIGTERM);
    // Waits at most 100 × 100 ms = 10 s for a normal end. Once the child is reaped here, the next
    // waitpid returns -1 rather than 0, so the SIGKILL below is skipped.
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The folder must be empty before rmdir can remove it.
    unlink(caminho.c_str());
    rmdir(modelo);
    return rc;
}
