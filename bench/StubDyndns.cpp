// stub_dyndns --registro FILE
// A loopback dynamic-DNS update endpoint (dyndns2 replies) for the one-shot
// comparison runs: answers every request "good ADDRESS" (the myip= value),
// appends the request line to FILE so the caller can count the updates that
// arrived. Prints "listening on 127.0.0.1:N"; ends on SIGTERM/SIGINT.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
std::string endereco(const std::string& linha) {
    const size_t i = linha.find("myip=");
    if (i == std::string::npos)
        return "0.0.0.0";
    const size_t f = linha.find_first_of("& ", i + 5);
    return linha.substr(i + 5, f == std::string::npos ? std::string::npos : f - i - 5);
}

void atende(int fd, const std::string& registro) {
    std::string pedido;
    char buf[2048];
    while (pedido.find("\r\n\r\n") == std::string::npos && pedido.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        pedido.append(buf, size_t(n));
    }
    const std::string linha = pedido.substr(0, pedido.find("\r\n"));
    std::ofstream(registro, std::ios::app) << linha << '\n';
    const std::string corpo = "good " + endereco(linha) + "\n";
    const std::string r = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          std::to_string(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo;
    send(fd, r.data(), r.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    close(fd);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--registro") != 0) {
        std::fputs("usage: stub_dyndns --registro FILE\n", stderr);
        return 2;
    }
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
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tam = sizeof a;
    if (fdSinal < 0 || escuta < 0 || bind(escuta, reinterpret_cast<sockaddr*>(&a), tam) != 0 ||
        listen(escuta, 16) != 0 || getsockname(escuta, reinterpret_cast<sockaddr*>(&a), &tam)) {
        std::perror("stub_dyndns");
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
                atende(fd, argv[2]);
        }
    }
    close(escuta);
    return 0;
}
