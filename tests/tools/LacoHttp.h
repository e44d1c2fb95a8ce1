#pragma once

// The accept loop shared by the small loopback HTTP tools: one connection at
// a time, the request head read with a bounded wait, one reply, then close.
// SIGTERM and SIGINT arrive through a descriptor polled with the socket, so
// the loop ends cleanly between requests.

#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace laco_http {

/// "HTTP/1.1 <status> <razao>" with the body and Connection: close.
inline std::string resposta(int status, const std::string& razao, const std::string& tipo,
                            const std::string& corpo) {
    return "HTTP/1.1 " + std::to_string(status) + " " + razao + "\r\nContent-Type: " + tipo +
           "\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\nConnection: close\r\n\r\n" +
           corpo;
}

/// Reads up to the end of the request head (2 s at most per read).
inline std::string lePedido(int fd) {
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
    return pedido;
}

/// Serves 127.0.0.1:`porta` (0: any free port) until SIGTERM or SIGINT.
/// `responde` gets the request head and returns the whole reply; an empty
/// reply closes the connection without answering. Prints
/// "listening on 127.0.0.1:N" once ready; returns the exit status.
inline int serve(const char* nome, int porta,
                 const std::function<std::string(const std::string&)>& responde) {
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
        std::perror(nome);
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
        if (!(p[0].revents & POLLIN))
            continue;
        const int fd = accept4(escuta, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const std::string r = responde(lePedido(fd));
        for (size_t feito = 0; feito < r.size();) {
            const ssize_t n = send(fd, r.data() + feito, r.size() - feito, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            feito += size_t(n);
        }
        shutdown(fd, SHUT_WR);
        close(fd);
    }
    close(escuta);
    return 0;
}

} // namespace laco_http
