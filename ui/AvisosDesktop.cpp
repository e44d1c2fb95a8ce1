#include "AvisosDesktop.h"

#include "InicioAutomatico.h"

#include <QMessageBox>

namespace {
const QString TITULO = QStringLiteral("NorvaleIP");

// The engine separates lines of a message with a lone CR, which a label
// would not break on.
QString paraTela(QString texto) {
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return texto;
}

void mostra(QMessageBox::Icon tipo, const QString& texto) {
    // No parent: the main window may be hidden in the notification area.
    QMessageBox caixa(tipo, TITULO, paraTela(texto), QMessageBox::Ok);
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}
} // namespace

void TAvisosDesktop::mensagem(const QString& texto) {
    mostra(QMessageBox::NoIcon, texto);
}

void TAvisosDesktop::relataErro(const QString& texto) {
    mostra(QMessageBox::Critical, texto);
}

void TAvisosDesktop::registra(const QString& texto) {
    registraNoSyslog(texto);
}

void TAvisosDesktop::mensagemDeErro(const QString& texto) {
    mostra(QMessageBox::Critical, texto);
}

QString TAvisosDesktop::textoDoErro(const std::exception& e) const {
    return textoNaJanela(e);
}
