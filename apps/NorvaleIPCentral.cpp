/*
 * Hands the arguments after the program name to Central::principal and exits with its result.
 */
#include "Central.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream saida(stdout);
    QTextStream erros(stderr);
    return Central::principal(app.arguments().mid(1), saida, erros);
}
