// eco_servidor --port N [--ip A.B.C.D] [--file PATH]
// A loopback stand-in for the public address echo service, for the demo and
// the fault tests. Every request gets 200 and an echo reply: 76 characters
// of HTML, the address from character 77, then "</body></html>". With
// --file the address is the file's first line, re-read on every request
// (500 when it cannot be read). Prints "listening on 127.0.0.1:N" when
// ready (N is the bound port, also with --port 0); exits on SIGTERM/SIGINT.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const std::string preambulo =
    "<html><head><title>Current IP Check</title></head><body>Current IP Address: ";

std::string resposta(int status, const std::string& razao, const std::string& corpo) {
    return "HTTP/1.1 " + std::to_string(status) + " " + razao +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(corpo.size()) +
           "\r\nConnection: close\r\n\r\n" + corpo;
}

std::string respostaPara(const std::string& ip, const std::string& arquivo) {
    std::string endereco = ip;
    if (!arquivo.empty()) {
        std::ifstream f(arquivo, std::ios::binary);
        if (!f)
            return resposta(500, "Internal Server Error", "cannot read " + arquivo + "\n");
        std::getline(f, endereco);
        if (!endereco.empty() && endereco.back() == '\r')
            endereco.pop_back();
    }
    return resposta(200, "OK", preambulo + endereco + "</body></html>");
}

// Reads the request head (2 s at most per read), then answers and closes.
void atende(int fd, const std::string& ip, const std::string& arquivo) {
    std::string pedido;
    char buf[2048];
    while (pedido.find("\r\n\r\n") == std::string::npos && pedido.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        pedido.append(buf, size_t(n));
    }
    if (pedido.find("\r\n\r\n") != std::string::npos) {
        const std::string r = respostaPara(ip, arquivo);
        for (size_t feito = 0; feito < r.size();) {
            ssize_t n = send(fd, r.data() + feito, r.size() - feito, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            feito += size_t(n);
        }
    }
    shutdown(fd, SHUT_WR);
    close(fd);
}

[[noreturn]] void uso() {
    std::fprintf(stderr, "usage: eco_servidor --port N [--ip A.B.C.D] [--file PATH]\n");
    std::exit(2);
}
} // namespace

int main(int argc, char** argv) {
    long porta = -1;
    std::string ip = "203.0.113.10", arquivo;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            uso();
        if (a == "--port") {
            char* fim = nullptr;
            porta = std::strtol(argv[++i], &fim, 10);
            if (*fim != '\0' || porta < 0 || porta > 65535)
                uso();
        } else if (a == "--ip") {
            ip = argv[++i];
        } else if (a == "--file") {
            arquivo = argv[++i];
        } else {
            uso();
        }
    }
    if (porta < 0)
        uso();

    // SIGTERM and SIGINT arrive through a descriptor polled with the socket.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    sigprocmask(SIG_BLOCK, &sinais, nullptr);
    const int fdSinal = signalfd(-1, &sinais, SFD_CLOEXEC);

    const int escuta = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int sim = 1;
    setsockopt(escuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tam = sizeof a;
    if (fdSinal < 0 || escuta < 0 || bind(escuta, reinterpret_cast<sockaddr*>(&a), tam) != 0 ||
        listen(escuta, 16) != 0 ||
        getsockname(escuta, reinterpret_cast<sockaddr*>(&a), &tam) != 0) {
        std::perror("eco_servidor");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", unsigned(ntohs(a.sin_port)));
    std::fflush(stdout);

    for (;;) {
        pollfd p[2] = {{escuta, POLLIN, 0}, {fdSinal, POLLIN, 0}};
        if (poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents & POLLIN)
            break;
        if (p[0].revents & POLLIN) {
            const int fd = accept4(escuta, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                atende(fd, ip, arquivo);
        }
    }
    close(escuta);
    return 0;
}
