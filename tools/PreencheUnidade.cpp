// Writes the systemd unit of the service program installed at PROGRAM into
// OUTPUT: the text INSTALL writes for that path (textoUnidade), so that the
// package's unit and a registered one never differ. The package's install
// rule runs it with the install prefix.
//   preenche_unidade PROGRAM OUTPUT
#include "UnidadeSystemd.h"
#include "UnitServico.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: preenche_unidade PROGRAM OUTPUT\n", stderr);
        return 2;
    }
    const QString programa = QFile::decodeName(argv[1]);
    const QByteArray texto =
        textoUnidade({TNorvaleIPServico::Name, TNorvaleIPServico::DisplayName, programa}).toUtf8();
    QSaveFile saida(QFile::decodeName(argv[2]));
    if (!saida.open(QIODevice::WriteOnly) || saida.write(texto) != texto.size() ||
        !saida.commit()) {
        std::fprintf(stderr, "preenche_unidade: cannot write %s: %s\n", argv[2],
                     saida.errorString().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
