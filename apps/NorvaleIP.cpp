// The desktop program: the main window, hidden into the notification area
// while it keeps the site's public address published.
#include "AvisosDesktop.h"
#include "ClienteHttp.h"
#include "Relogio.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Hiding the window into the notification area must not end the program.
    app.setQuitOnLastWindowClosed(false);
    TClienteCurl http;
    TAvisosDesktop avisos;
    TRelogioSistema relogio;
    TForm1 w(QCoreApplication::applicationDirPath(), http, avisos, relogio);
    w.show();
    return app.exec();
}
