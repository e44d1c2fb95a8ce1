#pragma once

#include "PastaServico.h"

#include <QDir>
#include <QFileInfo>

/// Where a test may put a program folder that INSTALL accepts: a place the
/// unit's sandbox does not hide, so neither /tmp nor a home. The temporary
/// folder when it lies elsewhere, else the build tree; empty when neither does.
inline QString baseAoAlcance() {
    for (const QString& base : {QDir::tempPath(), QStringLiteral(NORVALEIP_BUILD_DIR)}) {
        const QString real = QFileInfo(base).canonicalFilePath();
        if (!real.isEmpty() && !lugarQueOculta(real))
            return real;
    }
    return {};
}
