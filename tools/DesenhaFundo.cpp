// desenha_fundo FILE: writes the main window's background picture as BMP.
#include "Fundo.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: desenha_fundo FILE.bmp\n", stderr);
        return 2;
    }
    if (!desenhaFundoPrincipal().save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "desenha_fundo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
