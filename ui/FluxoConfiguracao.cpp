#include "FluxoConfiguracao.h"

#include "AbreConexao.h"
#include "Controlador.h"
#include "OpcoesPrograma.h"
#include "Unit2.h"
#include "uLogin.h"

void executaFluxoConfiguracao(TControlador& controlador, IAvisos& avisos, const IRelogio& relogio,
                              QWidget* pai) {
    // No cycle may start while the settings are being changed.
    controlador.Timer2.desarmar();

    const TOpcoesPrograma opcoes = le_opcoes_programa(controlador.pasta());
    {
        TLogin login(relogio, avisos, controlador.pasta(), opcoes.letraPar, opcoes.letraImpar, pai);
        if (login.exec() != QDialog::Accepted) {
            controlador.Timer2.armar();
            return;
        }
    }

    QString erro;
    if (!abreComFechamento(controlador.Database1, controlador.logs(),
                           QStringLiteral("Erro data7: "), QStringLiteral("Erro data8: "), &erro)) {
        avisos.mensagem(QStringLiteral("NorvaleIP: não foi possível conectar no Mysql.") +
                        QLatin1Char('\r') + erro);
        controlador.Timer2.armar();
        return;
    }

    {
        TForm2 configuracoes(controlador.Database1, controlador.pasta(), avisos, pai);
        configuracoes.exec();
    }
    if (controlador.Database1.estaAberta())
        controlador.Database1.fechar();
    // Even a cancelled dialog reloads: the files may have been edited meanwhile.
    controlador.ler_configuracoes();
    controlador.ciclo(1);
    controlador.Timer2.armar();
}
