// mede --nome FIGURA --vezes N [--apaga PATH]... [--pasta DIR] -- PROGRAMA [ARG...]
// Runs PROGRAMA N times, one after the other, and prints the median, min and
// max of its wall time, CPU time (user+sys) and peak RSS, taken from wait4()
// so that nothing else (no shell) is counted. Before each run every --apaga
// file is removed (for a folder: the files in it), so each run starts from
// the same state. The program runs in DIR with its output discarded.
#include "Estatistica.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
void apaga(const std::string& caminho) {
    struct stat st {};
    if (stat(caminho.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        unlink(caminho.c_str());
        return;
    }
    if (DIR* d = opendir(caminho.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                unlink((caminho + "/" + e->d_name).c_str());
        closedir(d);
    }
}

double ms(const timeval& t) {
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}
} // namespace

int main(int argc, char** argv) {
    std::string nome = "?", pasta;
    int vezes = 10;
    std::vector<std::string> apagar;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--")
            break;
        if (i + 1 >= argc)
            return 2;
        if (a == "--nome")
            nome = argv[++i];
        else if (a == "--vezes")
            vezes = std::atoi(argv[++i]);
        else if (a == "--apaga")
            apagar.push_back(argv[++i]);
        else if (a == "--pasta")
            pasta = argv[++i];
        else
            return 2;
    }
    if (i + 1 >= argc) {
        std::fputs("usage: mede --nome F --vezes N [--apaga P]... [--pasta D] -- CMD...\n", stderr);
        return 2;
    }
    char** comando = argv + i + 1;

    std::vector<double> parede, cpu, rss;
    std::map<int, int> saidas;
    for (int n = 0; n < vezes; ++n) {
        for (const auto& p : apagar)
            apaga(p);
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int nulo = open("/dev/null", O_RDWR);
            dup2(nulo, 0);
            dup2(nulo, 1);
            dup2(nulo, 2);
            if (!pasta.empty() && chdir(pasta.c_str()) != 0)
                _exit(126);
            execvp(comando[0], comando);
            _exit(127);
        }
        int status = 0;
        rusage uso{};
        while (wait4(pid, &status, 0, &uso) < 0 && errno == EINTR) {
        }
        const auto t1 = std::chrono::steady_clock::now();
        parede.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        cpu.push_back(ms(uso.ru_utime) + ms(uso.ru_stime));
        rss.push_back(double(uso.ru_maxrss) / 1024.0);
        ++saidas[WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)];
    }
    std::string nota;
    for (const auto& [codigo, quantas] : saidas)
        nota += (nota.empty() ? "exit " : ", exit ") + std::to_string(codigo) + " x" +
                std::to_string(quantas);
    const std::string sufixo = " (" + std::to_string(vezes) + " runs)";
    figura(nome + ": wall" + sufixo, resume(parede), "ms", nota);
    figura(nome + ": CPU user+sys", resume(cpu), "ms");
    figura(nome + ": peak RSS", resume(rss), "MiB");
    return 0;
}
