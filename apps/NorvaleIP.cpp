// The desktop program: the main window, hidden into the notification area
// while it keeps the site's public address published.
#include "Aparencia.h"
#include "AvisosDesktop.h"
#include "ClienteCurl.h"
#include "CopiaUnica.h"
#include "FimPeloSistema.h"
#include "InicioAutomatico.h"
#include "Mensagens.h"
#include "Relogio.h"
#include "Unit1.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Hiding the window into the notification area must not end the program.
    app.setQuitOnLastWindowClosed(false);
    aplicaAparencia();
    const QString pasta = QCoreApplication::applicationDirPath();
    const QStringList argumentos = QCoreApplication::arguments();

    if (const auto motivo = motivoParaEncerrar(argumentos, situacaoDa(pasta), pasta)) {
        registraNoSyslog(*motivo);
        return 0;
    }
    TAvisosDesktop avisos;
    // Before anything that takes a while: a request to end that arrives
    // during the start-up waits for the event loop instead of killing.
    TFimPeloSistema fim;
    TCopiaUnica copia(pasta);
    if (!copia.primeira()) {
        if (!copia.pedeParaMostrar() && !argumentos.contains(ARGUMENTO_AUTOSTART))
            avisos.mensagem(Mensagens::jaAberto(pasta));
        return 0;
    }

    TClienteCurl http;
    TRelogioSistema relogio;
    TForm1 w(pasta, http, avisos, relogio);
    QObject::connect(&copia, &TCopiaUnica::pedidoParaMostrar, &w, [&w] { w.Sobre1Click(); });
    // Ending at the system's request is ending through "Fechar": the last
    // published address is kept and the folder's lock goes with `copia`.
    QObject::connect(&fim, &TFimPeloSistema::pedido, &w, [&w] { w.Sair1Click(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &w, [&w](QSessionManager& sessao) {
        // The autostart entry starts the next session's copy.
        sessao.setRestartHint(QSessionManager::RestartNever);
        w.sessaoTerminando();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &w, [&w] { w.passosDeSaida(); });
    w.show();
    return app.exec();
}
