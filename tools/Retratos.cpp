// retratos PROGRAM_FOLDER OUT_FOLDER
// Renders each window of the desktop program offscreen into a PNG file, for
// the README: the main window after its start-up cycle and after a cycle that
// could not reach the echo service, the login, the
// settings dialog with the folder's account and bases, the account search.
// PROGRAM_FOLDER holds norvaleip.cnf, system.cfg, bases.cfg, teste_ip.cfg and
// nip.bmp, and its central database the sample rows (scripts/retratos).
#include "Aparencia.h"
#include "ClienteCurl.h"
#include "Conexao.h"
#include "ConsultasConfiguracao.h"
#include "ContaAluguel.h"
#include "Controlador.h"
#include "Erro.h"
#include "Relogio.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "uLogin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {
/// Fails loudly: a picture of an error box would be a wrong picture.
class AvisosNaSaida : public IAvisos {
public:
    void mensagem(const QString& texto) override { throw Erro(texto); }
    void relataErro(const QString& texto) override { throw Erro(texto); }
    void registra(const QString& texto) override {
        std::fprintf(stderr, "%s\n", qPrintable(texto));
    }
};

void retrata(QWidget& janela, const QString& arquivo) {
    janela.show();
    QApplication::processEvents();
    if (!janela.grab().save(arquivo, "PNG"))
        throw Erro(QStringLiteral("Cannot write %1").arg(arquivo));
    std::printf("%s\n", qPrintable(arquivo));
    janela.hide();
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    aplicaAparencia();
    const QStringList a = app.arguments();
    if (a.size() != 3) {
        std::fputs("usage: retratos PROGRAM_FOLDER OUT_FOLDER\n", stderr);
        return 2;
    }
    const QString pasta = QDir(a[1]).absolutePath();
    const QDir saida(a[2]);
    try {
        AvisosNaSaida avisos;
        TRelogioSistema relogio;
        TClienteCurl http;
        TForm1 principal(pasta, http, avisos, relogio);
        retrata(principal, saida.filePath(QStringLiteral("principal.png")));

        // The echo service out of reach for one "Atualizar Agora": without
        // teste_ip.cfg the cycle asks the sample echo URL, where nobody
        // listens. The file is put back for the windows that follow.
        const QString teste = QDir(pasta).filePath(QStringLiteral("teste_ip.cfg"));
        const QString guardado = teste + QStringLiteral(".retrato");
        if (!QFile::rename(teste, guardado))
            throw Erro(QStringLiteral("Cannot move %1 aside").arg(teste));
        principal.Button1->click();
        if (!QFile::rename(guardado, teste))
            throw Erro(QStringLiteral("Cannot put %1 back").arg(teste));
        retrata(principal, saida.filePath(QStringLiteral("principal_falha.png")));

        TLogin login(relogio, avisos, pasta, QLatin1Char('P'), QLatin1Char('I'));
        login.findChild<QLineEdit*>(QStringLiteral("sn"))->setText(QStringLiteral("XXX"));
        retrata(login, saida.filePath(QStringLiteral("login.png")));

        TConexao conexao(pasta);
        conexao.abrir();
        TConsultasConfiguracao consultas(conexao, pasta);
        TForm2 configuracoes(consultas, avisos);
        retrata(configuracoes, saida.filePath(QStringLiteral("configuracoes.png")));

        TForm3 busca(consultas.contas());
        retrata(busca, saida.filePath(QStringLiteral("busca_contas.png")));
        conexao.fechar();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "retratos: %s\n", qPrintable(mensagemDe(e)));
        return 1;
    }
    return 0;
}
