// eco_servidor --port N [--ip A.B.C.D] [--file PATH] [--registro PATH]
// A loopback stand-in for the public address echo service, for the demo and
// the fault tests. Every request gets 200 and an echo reply: 76 characters
// of HTML, the address from character 77, then "</body></html>". With
// --file the address is the file's first line, re-read on every request
// (500 when it cannot be read). With --registro each request's first line
// is appended to that file, so a caller can count what a program asked.
// Prints "listening on 127.0.0.1:N" when
// ready (N is the bound port, also with --port 0); exits on SIGTERM/SIGINT.
#include "LacoHttp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {
const std::string preambulo =
    "<html><head><title>Current IP Check</title></head><body>Current IP Address: ";

std::string respostaPara(const std::string& ip, const std::string& arquivo) {
    std::string endereco = ip;
    if (!arquivo.empty()) {
        std::ifstream f(arquivo, std::ios::binary);
        if (!f)
            return laco_http::resposta(500, "Internal Server Error", "text/plain",
                                       "cannot read " + arquivo + "\n");
        std::getline(f, endereco);
        if (!endereco.empty() && endereco.back() == '\r')
            endereco.pop_back();
    }
    return laco_http::resposta(200, "OK", "text/html", preambulo + endereco + "</body></html>");
}

[[noreturn]] void uso() {
    std::fprintf(stderr,
                 "usage: eco_servidor --port N [--ip A.B.C.D] [--file PATH] [--registro PATH]\n");
    std::exit(2);
}
} // namespace

int main(int argc, char** argv) {
    long porta = -1;
    std::string ip = "203.0.113.10", arquivo, registro;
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
        } else if (a == "--registro") {
            registro = argv[++i];
        } else {
            uso();
        }
    }
    if (porta < 0)
        uso();

    // A request whose head never completes is closed without a reply.
    return laco_http::serve("eco_servidor", porta, [&](const std::string& pedido) {
        if (pedido.find("\r\n\r\n") == std::string::npos)
            return std::string();
        if (!registro.empty())
            std::ofstream(registro, std::ios::app) << pedido.substr(0, pedido.find("\r\n")) << '\n';
        return respostaPara(ip, arquivo);
    });
}
