// grava_config sistema DIR CONTA IP_FIXO SEGUNDOS S|N
// grava_config bases DIR [CHAVE...]
// Writes a program folder's system.cfg or bases.cfg the way the
// configuration dialog does, for the demo and manual tests.
#include "Configuracoes.h"
#include "Erro.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {
int uso() {
    std::fputs("usage: grava_config sistema DIR CONTA IP_FIXO SEGUNDOS S|N\n"
               "       grava_config bases DIR [CHAVE...]\n",
               stderr);
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    try {
        if (a.size() == 6 && a[0] == QStringLiteral("sistema") &&
            (a[5] == QStringLiteral("S") || a[5] == QStringLiteral("N"))) {
            bool ok = false;
            const int segundos = a[4].toInt(&ok);
            if (!ok)
                return uso();
            grava_sistema(a[1], a[2], a[3], segundos, a[5] == QStringLiteral("S"));
            return 0;
        }
        if (a.size() >= 2 && a[0] == QStringLiteral("bases")) {
            grava_bases(a[1], a.mid(2));
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "grava_config: %s\n", qPrintable(mensagemDe(e)));
        return 1;
    }
    return uso();
}
