#include "Mensagens.h"
#include "Citacao.h"
#include "Motor.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace Mensagens {

namespace {
QString usuario() {
    if (const passwd* p = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(p->pw_name);
    return QString::number(::geteuid());
}

// A permission refused in the shared folder is nearly always a user outside
// the program's group; the package creates that group for this.
QString correcaoGrupo() {
    return QStringLiteral("Para corrigir, entre no grupo norvaleip (sudo adduser %1 norvaleip; "
                          "depois saia da sessão e entre de novo) ou peça ao administrador.")
        .arg(usuario());
}

QString nativo(const QString& caminho) {
    return QDir::toNativeSeparators(caminho);
}
} // namespace

QString jaAberto(const QString& pasta) {
    return QStringLiteral("NorvaleIP já está aberto nesta pasta (%1) em outra sessão.")
        .arg(nativo(pasta));
}

QString pastaSemGravacao(const QString& pasta) {
    return QStringLiteral("O usuário %1 não pode gravar na pasta do NorvaleIP (%2). Assim o último "
                          "IP publicado não é guardado ao fechar, e as configurações e os "
                          "registros de erro (salva.log) não podem ser gravados. %3")
        .arg(usuario(), nativo(pasta), correcaoGrupo());
}

QString fecharSemUltimo(const QString& porque) {
    return QStringLiteral("%1\nO último IP publicado não foi guardado, mas o NorvaleIP fecha assim "
                          "mesmo; ao abrir de novo, ele confere e publica o endereço atual.")
        .arg(porque);
}

QString naoGravou(const QString& arquivo, const QString& porque) {
    return QStringLiteral("Não foi possível gravar %1: %2").arg(nativo(arquivo), porque);
}

QString naoLeu(const QString& arquivo, const QString& porque) {
    return QStringLiteral("Não foi possível ler %1: %2").arg(nativo(arquivo), porque);
}

QString motivoArquivo(int erro) {
    switch (erro) {
    case EACCES:
        return QStringLiteral("permissão negada. ") + correcaoGrupo();
    case EPERM:
        return QStringLiteral("operação não permitida (o arquivo ou a pasta está protegido "
                              "contra alterações). Peça ao administrador.");
    case EROFS:
        return QStringLiteral("o disco está montado só para leitura. Peça ao administrador.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("não há espaço livre no disco. Libere espaço e tente de novo.");
    case ENOENT:
        return QStringLiteral("a pasta não existe.");
    case ELOOP:
        return naoEArquivoComum(QStringLiteral("um link simbólico"));
    case EISDIR:
        return naoEArquivoComum(QStringLiteral("uma pasta"));
    default:
        return QString::fromLocal8Bit(std::strerror(erro)) + QLatin1Char('.');
    }
}

QString arquivoNaoExiste() {
    return QStringLiteral("o arquivo não existe.");
}

QString naoConfigurado(const QString& arquivo) {
    return QStringLiteral("Não foi possível ler %1: o arquivo não existe. A pasta ainda não foi "
                          "configurada: o botão \"Configurações\" escolhe as bases e cria o "
                          "arquivo.")
        .arg(nativo(arquivo));
}

QString pastaNaoConfigurada(const QStringList& faltam) {
    return QStringLiteral("Pasta ainda não configurada (falta %1): use \"Configurações\".")
        .arg(faltam.join(QStringLiteral(" e ")));
}

QString naoEArquivoComum(const QString& oQueE) {
    return QStringLiteral("no lugar do arquivo há %1, e o NorvaleIP só usa arquivos comuns. Peça "
                          "ao administrador que o remova.")
        .arg(oQueE);
}

QString grandeDemais(qint64 maximo) {
    return QStringLiteral("o arquivo tem mais de %1 bytes, muito mais do que um arquivo desses "
                          "contém. Peça ao administrador que o confira ou o remova.")
        .arg(maximo);
}

QString enderecoCortado(const QString& naJanela, const QString& sequencia, qsizetype primeiro,
                        qsizetype ultimo) {
    return QStringLiteral("o endereço da resposta de eco foi cortado: os caracteres %1 a %2 "
                          "terminam em %3, mas os dígitos e pontos continuam depois deles (%4); "
                          "o serviço de eco precisa pôr o endereço inteiro entre os caracteres "
                          "%1 e %2")
        .arg(primeiro)
        .arg(ultimo)
        .arg(citacao(naJanela), citacao(sequencia));
}

QString publicadoEmOutroServidor(const QStringList& pulados, const QString& servidor) {
    return QStringLiteral("%1; o endereço foi publicado em %2.")
        .arg(pulados.join(QStringLiteral("; ")), servidor);
}

QString conectadoEmOutroServidor(const QStringList& pulados, const QString& servidor) {
    return QStringLiteral("%1; a conexão foi aberta em %2.")
        .arg(pulados.join(QStringLiteral("; ")), servidor);
}

QString campoNaoNumero(const QString& campo, const QString& texto) {
    return QStringLiteral("%1 precisa ser um número inteiro; \"%2\" não é.").arg(campo, texto);
}

QString refreshForaDaFaixa(qint64 segundos, int minimo, int maximo) {
    return QStringLiteral("O tempo de refresh gravado em system.cfg (%1 s) está fora da faixa de "
                          "%2 a %3 s.")
        .arg(segundos)
        .arg(minimo)
        .arg(maximo);
}

QString sistemaSemVolta(const QString& erro, const QString& sistema, const QString& volta) {
    return QStringLiteral("%1\nAlém disso, o %2 anterior não pôde ser restaurado: %3\nConfira as "
                          "Configurações antes de fechar.")
        .arg(erro, nativo(sistema), volta);
}

QString naoRemoveu(const QString& arquivo) {
    return QStringLiteral("Não foi possível remover %1.").arg(nativo(arquivo));
}

QString publicarBases(const QString& endereco, const QString& porque) {
    return QStringLiteral("Não foi possível gravar o endereço %1 nas bases escolhidas (tabela "
                          "ips_filiais do banco central); o próximo ciclo tenta de novo. O banco "
                          "respondeu: %2")
        .arg(endereco, porque);
}

QString publicarPathFotos(const QString& endereco, qint64 conta, const QString& porque) {
    return QStringLiteral("Não foi possível trocar o endereço de PATH_FOTOS da conta %1 (tabela "
                          "aluguel do banco central) para %2. O banco respondeu: %3")
        .arg(QString::number(conta), endereco, porque);
}

QString lerNomeDaConta(qint64 conta, const QString& porque) {
    return QStringLiteral("Não foi possível ler o nome da conta %1 no banco central: %2")
        .arg(QString::number(conta), porque);
}

QString lerBasesDaConta(qint64 conta, const QString& porque) {
    return QStringLiteral("Não foi possível ler as bases da conta %1 no banco central; a lista "
                          "ficou como estava. %2")
        .arg(QString::number(conta), porque);
}

QString lerContas(const QString& porque) {
    return QStringLiteral("Não foi possível ler a lista de contas no banco central: %1")
        .arg(porque);
}

QString fundoIlegivel(const QString& arquivo) {
    return QStringLiteral("A figura de fundo %1 não pôde ser carregada (não é um BMP legível). "
                          "Substitua-a pela que acompanha o programa ou remova-a.")
        .arg(nativo(arquivo));
}

QString desfechoDoCiclo(const TDesfecho& d, bool semConta, int retrySegundos) {
    const QDateTime quando = d.quando.isValid() ? d.quando : QDateTime::currentDateTime();
    const QString em = quando.toString(QStringLiteral("'em' dd/MM/yyyy 'às' HH:mm:ss"));
    // One line: a reason that spans lines (a server's reply) is joined.
    QString motivo = (d.erroNaJanela.isEmpty() ? d.erro : d.erroNaJanela).simplified();
    if (motivo.isEmpty())
        motivo = QStringLiteral("veja salva.log");
    // A reason is a sentence of its own, whatever its source wrote.
    if (!motivo.endsWith(QLatin1Char('.')) && !motivo.endsWith(QLatin1Char('!')) &&
        !motivo.endsWith(QLatin1Char('?')))
        motivo += QLatin1Char('.');
    const QString tentaDeNovo = retrySegundos > 0
                                    ? QStringLiteral(" Nova tentativa em %1 s.").arg(retrySegundos)
                                    : QString();
    switch (d.tipo) {
    case TDesfecho::Adotado:
        return QStringLiteral("Publicado %1 %2").arg(d.endereco, em) +
               (d.servidor.isEmpty() ? QString()
                                     : QStringLiteral(" no servidor central %1").arg(d.servidor)) +
               QLatin1Char('.');
    case TDesfecho::Nada:
        if (d.erro.isEmpty() && d.erroNaJanela.isEmpty() && !d.faltam.isEmpty())
            return QStringLiteral("Nada publicado %1. ").arg(em) + pastaNaoConfigurada(d.faltam);
        if (d.erro.isEmpty() && d.erroNaJanela.isEmpty())
            return semConta ? QStringLiteral("Nada publicado %1: nenhuma conta configurada "
                                             "(botão Configurações).")
                                  .arg(em)
                            : QStringLiteral("Conferido %1: o endereço não mudou, nada a "
                                             "publicar.")
                                  .arg(em);
        [[fallthrough]];
    case TDesfecho::Off:
        return QStringLiteral("Endereço público não encontrado %1: %2").arg(em, motivo) +
               tentaDeNovo;
    case TDesfecho::SemConexao:
        // The reason (the open's diagnosis) names the server itself.
        return QStringLiteral("Falha de conexão %1: %2").arg(em, motivo);
    case TDesfecho::Falhou:
        break;
    }
    return QStringLiteral("Falha ao publicar %1: %2").arg(em, motivo);
}

} // namespace Mensagens
