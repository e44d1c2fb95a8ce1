#include "PegaIp.h"
#include "NomesArquivos.h"

#include "Ansi.h"
#include "ArquivosPasta.h"
#include "Citacao.h"
#include "ClienteHttp.h"
#include "Erro.h"
#include "Logs.h"
#include "Mensagens.h"
#include "Parada.h"

#include <QDeadlineTimer>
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

bool digitoOuPonto(uint c) {
    return digito(c) || c == uint('.');
}

void confere(const QString& endereco, const QString& onde) {
    const QString motivo = motivoNaoEndereco(endereco);
    if (!motivo.isEmpty())
        throw Erro(QStringLiteral("%1 %2 is not an IPv4 address: %3")
                       .arg(citacao(endereco), onde, motivo));
}

void confereDeSite(const QString& endereco, const QString& onde) {
    const QString motivo = motivoNaoDeSite(endereco);
    if (!motivo.isEmpty())
        throw Erro(QStringLiteral("%1 %2 is an address no site can have: %3")
                       .arg(citacao(endereco), onde, motivo));
}

} // namespace

QString motivoNaoEndereco(const QString& s) {
    if (s.isEmpty())
        return QStringLiteral("it is empty");
    const QStringList octetos = s.split(QLatin1Char('.'));
    if (octetos.size() != 4)
        return QStringLiteral("it needs four numbers separated by dots");
    int soma = 0;
    for (const QString& o : octetos) {
        if (o.isEmpty())
            return QStringLiteral("a number is missing between dots");
        for (QChar c : o) {
            if (!digito(c.unicode()))
                return QStringLiteral("%1 is not a decimal number").arg(citacao(o));
        }
        if (o.size() > 3 || o.toInt() > 255)
            return QStringLiteral("%1 is above 255").arg(citacao(o));
        if (o.size() > 1 && o.front() == QLatin1Char('0'))
            return QStringLiteral("%1 has a leading zero").arg(citacao(o));
        soma += o.toInt();
    }
    if (soma == 0)
        return QStringLiteral("0.0.0.0 names no host");
    return QString();
}

QString motivoNaoDeSite(const QString& s) {
    const QStringList octetos = s.split(QLatin1Char('.'));
    if (octetos.size() != 4)
        return QString();
    const int a = octetos[0].toInt();
    const int b = octetos[1].toInt();
    if (a == 0)
        return QStringLiteral("0.0.0.0/8 means this network");
    if (a == 127)
        return QStringLiteral("127.0.0.0/8 is the loopback range");
    if (a == 169 && b == 254)
        return QStringLiteral("169.254.0.0/16 is link-local");
    if (a >= 224 && a <= 239)
        return QStringLiteral("224.0.0.0/4 is multicast");
    if (s == QStringLiteral("255.255.255.255"))
        return QStringLiteral("255.255.255.255 is the broadcast address");
    if (a >= 240)
        return QStringLiteral("240.0.0.0/4 is reserved");
    return QString();
}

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
    while (i < fim && !digitoOuPonto(caracteres[i]))
        ++i;
    if (i == fim)
        throw Erro(QStringLiteral("no address %1").arg(onde));

    QString endereco;
    while (i < fim && digitoOuPonto(caracteres[i]))
        endereco.append(QChar(char16_t(caracteres[i++])));
    // A run that goes on past the window was cut by it: what the window holds
    // is the start of something else, and often passes for an address itself
    // (203.113.113.1 out of 203.113.113.113), so it is refused before the
    // address rule gets to see it. Only a little of the rest is quoted.
    if (i == fim && fim < total && digitoOuPonto(caracteres[fim])) {
        constexpr qsizetype citado = 40;
        QString sequencia = endereco;
        for (qsizetype j = fim;
             j < total && digitoOuPonto(caracteres[j]) && sequencia.size() <= citado; ++j)
            sequencia.append(QChar(char16_t(caracteres[j])));
        throw Erro(Mensagens::enderecoCortado(endereco, sequencia, inicioEndereco, fim));
    }
    confere(endereco, onde);
    confereDeSite(endereco, onde);
    return endereco;
}

QString pega_ip(const QString& pastaPrograma, const QString& ip_fixo, const QStringList& urls,
                IClienteHttp& http, const TLogs& logs, std::chrono::milliseconds prazo,
                QString* motivoFalha) {
    if (motivoFalha)
        motivoFalha->clear();
    // A teste_ip.cfg that exists but cannot be read is not a failed
    // detection: its error reaches the caller unlogged. Anything at that path
    // counts, so a folder there raises too.
    const QString teste = arquivoDaPasta(pastaPrograma, NomesArquivos::TESTE_IP);
    QString local, onde;
    if (!ip_fixo.isEmpty()) {
        local = ip_fixo;
        onde = QStringLiteral("(the fixed address in system.cfg)");
    } else if (QFileInfo::exists(teste)) {
        local = apara(primeiraLinhaDe(leArquivo(teste, LimitesArquivos::TESTE_IP)));
        onde = QStringLiteral("(the first line of teste_ip.cfg)");
    }

    QString mensagem;
    if (!onde.isEmpty()) {
        try {
            confere(local, onde);
            return local;
        } catch (const std::exception& e) {
            mensagem = mensagemDe(e);
        }
    } else {
        const QStringList lista = urls.isEmpty() ? QStringList{QString()} : urls;
        const QDeadlineTimer limite(prazo);
        QStringList falhas;
        for (const QString& url : lista) {
            QString motivo;
            if (limite.hasExpired()) {
                motivo = QStringLiteral("not asked, the %1 s for the whole detection had passed")
                             .arg(prazo.count() / 1000.0);
            } else {
                try {
                    return extraiEndereco(QString::fromUtf8(http.get(url, limite)));
                } catch (const TParadaPedida&) {
                    throw;
                } catch (const std::exception& e) {
                    motivo = mensagemDe(e);
                }
            }
            falhas << motivo;
        }
        // One service logs as it always did; with several, each failure is
        // named by its URL, on one line because each write replaces the file.
        if (lista.size() == 1) {
            mensagem = falhas.first();
        } else {
            QStringList partes;
            for (qsizetype i = 0; i < lista.size(); ++i)
                partes << citacao(lista[i], 80) + QStringLiteral(": ") + falhas[i];
            mensagem = partes.join(QStringLiteral(" | "));
        }
    }
    if (motivoFalha)
        *motivoFalha = mensagem;
    logs.salva_log(Prefixo::IP + mensagem);
    return OFF;
}

QString pega_ip(const QString& pastaPrograma, const QString& ip_fixo, const QString& url,
                IClienteHttp& http, const TLogs& logs) {
    return pega_ip(pastaPrograma, ip_fixo, QStringList{url}, http, logs);
}
