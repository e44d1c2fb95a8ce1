#include "UnidadeSystemd.h"

#include <QFileInfo>

const char* const MODELO_UNIDADE = "[Unit]\n"
                                   "Description=@NORVALEIP_DESCRICAO@\n"
                                   "After=network-online.target\n"
                                   "Wants=network-online.target\n"
                                   "\n"
                                   "[Service]\n"
                                   "Type=notify\n"
                                   "ExecStart=@NORVALEIP_EXEC_START@\n"
                                   "WorkingDirectory=@NORVALEIP_PASTA@\n"
                                   // Logs and the marker stay writable by the desktop
                                   // program's users, who share the folder through its group.
                                   "UMask=0002\n"
                                   "\n"
                                   "[Install]\n"
                                   "WantedBy=multi-user.target\n";

QString caminhoUnidade(const QString& caminho) {
    // "%" starts a specifier in every unit setting.
    QString s = caminho;
    return s.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QString execStart(const QString& executavel) {
    // "$" would start a variable in a command line.
    QString s = caminhoUnidade(executavel).replace(QLatin1Char('$'), QStringLiteral("$$"));
    const bool aspas = s.contains(QLatin1Char(' ')) || s.contains(QLatin1Char('\t')) ||
                       s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\'')) ||
                       s.contains(QLatin1Char('\\'));
    if (!aspas)
        return s;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString textoUnidade(const TDefinicaoServico& servico) {
    QString texto = QString::fromUtf8(MODELO_UNIDADE);
    texto.replace(QStringLiteral("@NORVALEIP_DESCRICAO@"), servico.nomeExibicao);
    texto.replace(QStringLiteral("@NORVALEIP_EXEC_START@"), execStart(servico.executavel));
    texto.replace(QStringLiteral("@NORVALEIP_PASTA@"),
                  caminhoUnidade(QFileInfo(servico.executavel).absolutePath()));
    return texto;
}
