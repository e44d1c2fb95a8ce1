#include "PegaIp.h"

#include "Ansi.h"
#include "ClienteHttp.h"
#include "Erro.h"
#include "Logs.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace {
constexpr qsizetype inicioEndereco = 77;  // 1-based, as the echo reply places it
constexpr qsizetype larguraEndereco = 15; // "255.255.255.255"

bool digito(uint c) {
    return c >= uint('0') && c <= uint('9');
}

bool ehIPv4(const QString& s) {
    const QStringList octetos = s.split(QLatin1Char('.'));
    if (octetos.size() != 4)
        return false;
    for (const QString& o : octetos) {
        // The run holds only ASCII digits and dots, so only the length needs checking.
        if (o.isEmpty() || o.size() > 3 || o.toInt() > 255)
            return false;
    }
    return true;
}
} // namespace

QString extraiEndereco(const QString& corpo) {
    // Positions count characters, not UTF-16 units.
    const QList<uint> caracteres = corpo.toUcs4();
    const qsizetype total = caracteres.size();
    if (total < inicioEndereco)
        throw Erro(QStringLiteral("the echo reply has %1 characters; the address must start at "
                                  "character %2")
                       .arg(total)
                       .arg(inicioEndereco));

    const qsizetype primeiro = inicioEndereco - 1;
    const qsizetype fim = qMin(total, primeiro + larguraEndereco); // exclusive
    const QString onde =
        QStringLiteral("at characters %1 to %2 of the echo reply").arg(inicioEndereco).arg(fim);

    qsizetype i = primeiro;
    while (i < fim && !digito(caracteres[i]) && caracteres[i] != uint('.'))
        ++i;
    if (i == fim)
        throw Erro(QStringLiteral("no address %1").arg(onde));

    QString endereco;
    while (i < fim && (digito(caracteres[i]) || caracteres[i] == uint('.')))
        endereco.append(QChar(char16_t(caracteres[i++])));
    if (!ehIPv4(endereco))
        throw Erro(QStringLiteral("'%1' %2 is not an IPv4 address").arg(endereco, onde));
    return endereco;
}

QString pega_ip(const QString& pastaPrograma, const QString& ip_fixo, const QString& url,
                IClienteHttp& http, const TLogs& logs) {
    if (!ip_fixo.isEmpty())
        return ip_fixo;

    // Anything at that path counts: a folder there fails to read and raises.
    const QString teste = QDir(pastaPrograma).filePath(QStringLiteral("teste_ip.cfg"));
    if (QFileInfo::exists(teste)) {
        const QList<QByteArray> linhas = linhasDe(leArquivo(teste));
        return linhas.isEmpty() ? QString() : deAnsi(linhas.first());
    }

    QString mensagem;
    try {
        return extraiEndereco(QString::fromUtf8(http.get(url)));
    } catch (const std::exception& e) {
        mensagem = mensagemDe(e);
    }
    logs.salva_log(QStringLiteral("Erro ip: ") + mensagem);
    return QStringLiteral("off");
}
