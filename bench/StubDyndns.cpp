// stub_dyndns --registro FILE
// A loopback dynamic-DNS update endpoint (dyndns2 replies) for the one-shot
// comparison runs: answers every request "good ADDRESS" (the myip= value),
// appends the request line to FILE so the caller can count the updates that
// arrived. Prints "listening on 127.0.0.1:N"; ends on SIGTERM/SIGINT.
#include "LacoHttp.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {
std::string endereco(const std::string& linha) {
    const size_t i = linha.find("myip=");
    if (i == std::string::npos)
        return "0.0.0.0";
    const size_t f = linha.find_first_of("& ", i + 5);
    return linha.substr(i + 5, f == std::string::npos ? std::string::npos : f - i - 5);
}

std::string atende(const std::string& pedido, const std::string& registro) {
    const std::string linha = pedido.substr(0, pedido.find("\r\n"));
    std::ofstream(registro, std::ios::app) << linha << '\n';
    return laco_http::resposta(200, "OK", "text/plain", "good " + endereco(linha) + "\n");
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--registro") != 0) {
        std::fputs("usage: stub_dyndns --registro FILE\n", stderr);
        return 2;
    }
    const std::string registro = argv[2];
    return laco_http::serve("stub_dyndns", 0,
                            [&](const std::string& pedido) { return atende(pedido, registro); });
}
