/*
 * Settles which address the program publishes and judges texts that claim to be one. The two
 * motivo functions hold the rules and return the English reason, with the Portuguese one passed
 * out through a pointer; confere and confereDeSite turn a reason into an Erro carrying both. The
 * list form of pega_ip takes a local text if there is one and otherwise asks the echo services in
 * turn, cutting each reply with extraiEndereco. Failures it catches there end as one log line and
 * "off", while a stop or an unreadable test file passes through to the caller.
 */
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
// The code indexes from 0, so the window starts at index 76 and, at full width, ends before index
// 91.
constexpr qsizetype inicioEndereco = 77;  // 1-based, as the echo reply places it
constexpr qsizetype larguraEndereco = 15; // "255.255.255.255"

// Accepts ASCII digits only; QChar::isDigit would also let through decimal digits of other
// scripts.
bool digito(uint c) {
    return c >= uint('0') && c <= uint('9');
}

bool digitoOuPonto(uint c) {
    return digito(c) || c == uint('.');
}

// Where a refused text came from, in the journal's words and salva.log's.
struct TFonte {
    // Completes the sentence of the error message. pega_ip also reads an empty value here as "no
    // local source was chosen", so each local source must fill it.
    QString onde;
    QString naJanela;
};

void confere(const QString& endereco, const TFonte& fonte) {
    QString naJanela;
    const QString motivo = motivoNaoEndereco(endereco, &naJanela);
    if (!motivo.isEmpty())
        throw Erro(QStringLiteral("%1 %2 is not an IPv4 address: %3")
                       .arg(citacao(endereco), fonte.onde, motivo),
                   Mensagens::Endereco::naoEIpv4(citacao(endereco), fonte.naJanela, naJanela));
}

// Call it after confere: motivoNaoDeSite has no objection to a text without four parts, so passing
// this check alone does not prove an address.
void confereDeSite(const QString& endereco, const TFonte& fonte) {
    QString naJanela;
    const QString motivo = motivoNaoDeSite(endereco, &naJanela);
    if (!motivo.isEmpty())
        throw Erro(QStringLiteral("%1 %2 is an address no site can have: %3")
                       .arg(citacao(endereco), fonte.onde, motivo),
                   Mensagens::Endereco::naoDeSite(citacao(endereco), fonte.naJanela, naJanela));
}

// Each reason of the rule, in both words.
QString motivo(QString* naJanela, const QString& mensagem, const QString& emPortugues) {
    if (naJanela)
        *naJanela = emPortugues;
    return mensagem;
}

} // namespace

QString motivoNaoEndereco(const QString& s, QString* naJanela) {
    namespace E = Mensagens::Endereco;
    // Cleared first, so a string reused from an earlier call does not keep an old reason when this
    // text passes.
    if (naJanela)
        naJanela->clear();
    if (s.isEmpty())
        return motivo(naJanela, QStringLiteral("it is empty"), E::VAZIO);
    // The split keeps empty parts: "1..2.3" yields four, passes the count and is refused below for
    // the missing number.
    const QStringList octetos = s.split(QLatin1Char('.'));
    if (octetos.size() != 4)
        return motivo(naJanela, QStringLiteral("it needs four numbers separated by dots"),
                      E::QUATRO_NUMEROS);
    int soma = 0;
    for (const QString& o : octetos) {
        if (o.isEmpty())
            return motivo(naJanela, QStringLiteral("a number is missing between dots"),
                          E::FALTA_NUMERO);
        for (QChar c : o) {
            if (!digito(c.unicode()))
                return motivo(naJanela,
                              QStringLiteral("%1 is not a decimal number").arg(citacao(o)),
                              E::naoDecimal(o));
        }
        // The length test is needed beside the value test: toInt gives 0 for a number too big for
        // an int, so "99999999999" would otherwise not count as above 255.
        if (o.size() > 3 || o.toInt() > 255)
            return motivo(naJanela, QStringLiteral("%1 is above 255").arg(citacao(o)),
                          E::acimaDe255(o));
        // A single "0" is a valid octet; "00" and "010" are refused.
        if (o.size() > 1 && o.front() == QLatin1Char('0'))
            return motivo(naJanela, QStringLiteral("%1 has a leading zero").arg(citacao(o)),
                          E::zeroAEsquerda(o));
        soma += o.toInt();
    }
    if (soma == 0)
        return motivo(naJanela, QStringLiteral("0.0.0.0 names no host"), E::NENHUMA_MAQUINA);
    return QString();
}

QString motivoNaoDeSite(const QString& s, QString* naJanela) {
    namespace E = Mensagens::Endereco;
    if (naJanela)
        naJanela->clear();
    const QStringList octetos = s.split(QLatin1Char('.'));
    if (octetos.size() != 4)
        return QString();
    const int a = octetos[0].toInt();
    const int b = octetos[1].toInt();
    if (a == 0)
        return motivo(naJanela, QStringLiteral("0.0.0.0/8 means this network"), E::ESTA_REDE);
    if (a == 127)
        return motivo(naJanela, QStringLiteral("127.0.0.0/8 is the loopback range"), E::LOOPBACK);
    if (a == 169 && b == 254)
        return motivo(naJanela, QStringLiteral("169.254.0.0/16 is link-local"), E::LINK_LOCAL);
    if (a >= 224 && a <= 239)
        return motivo(naJanela, QStringLiteral("224.0.0.0/4 is multicast"), E::MULTICAST);
    // Must come before the test for 240 and up, which also covers 255 and would report the
    // broadcast address as merely reserved.
    if (s == QStringLiteral("255.255.255.255"))
        return motivo(naJanela, QStringLiteral("255.255.255.255 is the broadcast address"),
                      E::BROADCAST);
    if (a >= 240)
        return motivo(naJanela, QStringLiteral("240.0.0.0/4 is reserved"), E::RESERVADO);
    return QString();
}

QString extraiEndereco(const QString& corpo) {
    // Positions count characters, not UTF-16 units.
    const QList<uint> caracteres = corpo.toUcs4();
    const qsizetype total = caracteres.size();
    // A reply of 76 characters is refused here; one of 77 goes on with a window of a single
    // character.
    if (total < inicioEndereco)
        throw Erro(QStringLiteral("the echo reply has %1 characters; the address must start at "
                                  "character %2")
                       .arg(total)
                       .arg(inicioEndereco),
                   Mensagens::Endereco::respostaCurta(total, inicioEndereco));

    const qsizetype primeiro = inicioEndereco - 1;
    // The exclusive 0-based end equals the 1-based number of the last character, so the messages
    // can quote it directly: 91 for a long reply, 80 for a reply of 80 characters.
    const qsizetype fim = qMin(total, primeiro + larguraEndereco); // exclusive
    const TFonte onde{
        QStringLiteral("at characters %1 to %2 of the echo reply").arg(inicioEndereco).arg(fim),
        Mensagens::Endereco::fonteEco(inicioEndereco, fim)};

    qsizetype i = primeiro;
    while (i < fim && !digitoOuPonto(caracteres[i]))
        ++i;
    if (i == fim)
        throw Erro(QStringLiteral("no address %1").arg(onde.onde),
                   Mensagens::Endereco::semEndereco(onde.naJanela));

    // Only the first run is taken. A stray dot earlier in the window becomes the whole run, and
    // confere then refuses it even if an address follows.
    QString endereco;
    while (i < fim && digitoOuPonto(caracteres[i]))
        endereco.append(QChar(char16_t(caracteres[i++])));
    // A run that goes on past the window was cut by it: what the window holds
    // is the start of something else, and often passes for an address itself
    // (203.113.113.1 out of 203.113.113.113), so it is refused before the
    // address rule gets to see it. Only a little of the rest is quoted.
    if (i == fim && fim < total && digitoOuPonto(caracteres[fim])) {
        // The loop stops once the quote exceeds this, so at most 41 characters are kept of a run
        // of any length.
        constexpr qsizetype citado = 40;
        QString sequencia = endereco;
        for (qsizetype j = fim;
             j < total && digitoOuPonto(caracteres[j]) && sequencia.size() <= citado; ++j)
            sequencia.append(QChar(char16_t(caracteres[j])));
        throw Erro(QStringLiteral("the echo reply's address was cut: characters %1 to %2 end in "
                                  "%3, but the digits and dots go on after them (%4); the echo "
                                  "service must put the whole address between characters %1 "
                                  "and %2")
                       .arg(inicioEndereco)
                       .arg(fim)
                       .arg(citacao(endereco), citacao(sequencia)),
                   Mensagens::enderecoCortado(endereco, sequencia, inicioEndereco, fim));
    }
    // The form is checked first, because the range check reads the octets as numbers and relies on
    // them being valid.
    confere(endereco, onde);
    confereDeSite(endereco, onde);
    return endereco;
}

QString pega_ip(const QString& pastaPrograma, const QString& ip_fixo, const QStringList& urls,
                IClienteHttp& http, const TLogs& logs, std::chrono::milliseconds prazo,
                QString* motivoFalha, QString* motivoNaJanela) {
    if (motivoFalha)
        motivoFalha->clear();
    if (motivoNaJanela)
        motivoNaJanela->clear();
    // A teste_ip.cfg that exists but cannot be read is not a failed
    // detection: its error reaches the caller unlogged. Anything at that path
    // counts, so a folder there raises too.
    const QString teste = arquivoDaPasta(pastaPrograma, NomesArquivos::TESTE_IP);
    QString local;
    TFonte onde;
    if (!ip_fixo.isEmpty()) {
        local = ip_fixo;
        onde = {QStringLiteral("(the fixed address in system.cfg)"),
                Mensagens::Endereco::FONTE_FIXO};
    } else if (QFileInfo::exists(teste)) {
        // An empty first line still counts as the chosen source: it fails in confere as empty, and
        // no echo service is asked.
        local = apara(primeiraLinhaDe(leArquivo(teste, LimitesArquivos::TESTE_IP)));
        onde = {QStringLiteral("(the first line of teste_ip.cfg)"),
                Mensagens::Endereco::FONTE_TESTE};
    }

    // The journal keeps the English reason, salva.log the Portuguese one.
    QString mensagem, naJanela;
    // Tests the source rather than the text, so that an empty test line is reported instead of
    // falling through to the services.
    if (!onde.onde.isEmpty()) {
        try {
            confere(local, onde);
            return local;
        } catch (const std::exception& e) {
            mensagem = mensagemDe(e);
            naJanela = textoNaJanela(e);
        }
    } else {
        // Keeps the list from being empty, which junta relies on when it takes the first reason.
        const QStringList lista = urls.isEmpty() ? QStringList{QString()} : urls;
        // One deadline is started before the first request and handed to each, so time spent on
        // one service is gone for the next.
        const QDeadlineTimer limite(prazo);
        QStringList falhas, falhasNaJanela;
        for (const QString& url : lista) {
            if (limite.hasExpired()) {
                const double segundos = prazo.count() / 1000.0;
                falhas << QStringLiteral("not asked, the %1 s for the whole detection had passed")
                              .arg(segundos);
                falhasNaJanela << Mensagens::Endereco::naoConsultado(segundos);
                // Goes on instead of leaving the loop, so that each URL gets an entry and junta
                // can pair URLs and reasons by index.
                continue;
            }
            try {
                return extraiEndereco(QString::fromUtf8(http.get(url, limite)));
            } catch (const TParadaPedida&) {
                // Handled ahead of the general case, so a stop is not noted as one service's
                // failure and followed by a request to the next.
                throw;
            } catch (const std::exception& e) {
                falhas << mensagemDe(e);
                falhasNaJanela << textoNaJanela(e);
            }
        }
        // One service logs as it always did; with several, each failure is
        // named by its URL, on one line because each write replaces the file.
        const auto junta = [&lista](const QStringList& motivos) {
            if (lista.size() == 1)
                return motivos.first();
            QStringList partes;
            for (qsizetype i = 0; i < lista.size(); ++i)
                partes << citacao(lista[i], 80) + QStringLiteral(": ") + motivos[i];
            return partes.join(QStringLiteral(" | "));
        };
        mensagem = junta(falhas);
        naJanela = junta(falhasNaJanela);
    }
    // Both reasons are handed over before the log is written, so the caller has them even if that
    // write raises.
    if (motivoFalha)
        *motivoFalha = mensagem;
    if (motivoNaJanela)
        *motivoNaJanela = naJanela;
    logs.salva_log(Prefixo::IP + naJanela);
    return OFF;
}

QString pega_ip(const QString& pastaPrograma, const QString& ip_fixo, const QString& url,
                IClienteHttp& http, const TLogs& logs) {
    // The list holds one entry even when the URL is empty; the default time limit applies and the
    // reasons reach only the log.
    return pega_ip(pastaPrograma, ip_fixo, QStringList{url}, http, logs);
}
