#include "Aparencia.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

namespace {
struct Substituta {
    const char* nome;
    QStringList familias;
};

// First choice: a font metric-compatible with the named one or, for
// "MS Sans Serif" (a bitmap font of Windows) and "Verdana" (which has no
// free metric-compatible twin), the free font whose widths come closest
// without exceeding the captions' room. Later names are fallbacks for a
// machine without the first.
const Substituta substitutas[] = {
    {"MS Sans Serif", {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")}},
    {"Verdana", {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}},
    {"Times New Roman", {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos")}},
    {"Courier New",
     {QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"),
      QStringLiteral("DejaVu Sans Mono")}},
};
} // namespace

void aplicaAparencia() {
    for (const Substituta& s : substitutas)
        QFont::insertSubstitutions(QLatin1String(s.nome), s.familias);
    // The desktop's own style may give a button or a check box wider margins
    // than the fixed geometry leaves room for; Fusion is in every Qt.
    if (QStyle* estilo = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(estilo);
}
