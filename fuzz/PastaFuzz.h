#pragma once

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

/// One scratch program folder for the whole run; every input overwrites the
/// files it uses.
inline const QString& pastaFuzz() {
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        std::abort();
    }
    static const QString caminho = dir.path();
    return caminho;
}
