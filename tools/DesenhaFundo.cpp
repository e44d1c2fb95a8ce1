// desenha_fundo FILE.bmp FONT.ttf...: writes the main window's background
// picture as BMP, lettered in the given font files only.
#include "Fundo.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: desenha_fundo FILE.bmp FONT.ttf...\n", stderr);
        return 2;
    }
    // The lettering must not depend on what the build machine happened to
    // have installed: the fonts come from the files the build names, and a
    // family that would still resolve to something else stops the drawing.
    for (int i = 2; i < argc; ++i) {
        if (QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[i])) < 0) {
            std::fprintf(stderr, "desenha_fundo: cannot load the font %s\n", argv[i]);
            return 1;
        }
    }
    const QString familia = familiaDoFundo();
    for (bool negrito : {false, true}) {
        QFont f(familia);
        f.setBold(negrito);
        if (!QFontDatabase::families().contains(familia) || QFontInfo(f).family() != familia ||
            QFontInfo(f).bold() != negrito) {
            std::fprintf(stderr, "desenha_fundo: %s%s is not among the given fonts\n",
                         familia.toLocal8Bit().constData(), negrito ? " Bold" : "");
            return 1;
        }
    }
    if (!desenhaFundoPrincipal().save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "desenha_fundo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
