/*
 * Reads the configured list of central servers and answers what a caller needs to work through it:
 * the order of the attempts and which error codes justify moving on. The option's text goes from
 * servidoresDaPasta to leServidores, which turns entries into TServidor values and stops at the
 * first bad one. That failure is an Erro with two texts, one for the journal and one for the
 * window, and servidoresDaPasta raises it again with the file named. The order and error-code
 * functions work on plain numbers and share no state with the parser.
 */
#include "ServidoresCentrais.h"
#include "NomesArquivos.h"

#include "ArquivoConexao.h"
#include "ArquivosPasta.h"
#include "Erro.h"
#include "Mensagens.h"
#include "OpcoesPrograma.h"

#include <QStringList>
#include <errmsg.h>
#include <mysqld_error.h>

namespace {
// The server ended a session left idle longer than its wait_timeout; newer
// than the client library's list of server errors.
constexpr unsigned int sessaoOciosaEncerrada = 4031;

// The entry and why, in the journal's words and the window's.
struct TMotivoEntrada {
    const char* ingles;
    // A reference, not a copy: the text bound here must live as long as the constants below.
    const QString& naJanela;
};

namespace M = Mensagens::Servidores;
const TMotivoEntrada vazia{"empty", M::VAZIA};
const TMotivoEntrada faltaColchete{"the \"]\" is missing", M::FALTA_COLCHETE};
const TMotivoEntrada textoDepois{"text after the \"]\"", M::TEXTO_DEPOIS};
const TMotivoEntrada portaVazia{"empty port", M::PORTA_VAZIA};
const TMotivoEntrada caractereHost{"a character no host name has", M::CARACTERE_HOST};
const TMotivoEntrada ipv6{"an IPv6 address goes in brackets", M::IPV6};
const TMotivoEntrada semHost{"no host", M::SEM_HOST};
const TMotivoEntrada portaFora{"port outside 1-65535", M::PORTA_FORA};

// Both values go into one arg call, so a "%2" typed in the entry stays text and is not taken as a
// place to fill.
Erro entradaInvalida(const QString& entrada, const TMotivoEntrada& motivo) {
    return Erro(QStringLiteral("servidores: the entry \"%1\" is not a valid server (%2); use host "
                               "or host:port separated by commas")
                    .arg(entrada, QString::fromUtf8(motivo.ingles)),
                M::entradaInvalida(entrada, motivo.naJanela));
}

// ASCII only, so accented letters are refused. The colon is left out because only the bracketed
// form may hold one.
bool caractereDeHost(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
           c == QLatin1Char('-') || c == QLatin1Char('_');
}
} // namespace

// A host with a colon gets its brackets back, so the result can be parsed again: host "::1" with
// port 3307 gives "[::1]:3307".
QString TServidor::nome() const {
    const QString h = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return porta ? QStringLiteral("%1:%2").arg(h).arg(porta) : h;
}

std::vector<TServidor> leServidores(const QString& valor) {
    std::vector<TServidor> lista;
    // Splitting an empty text still yields one empty entry, which the loop would refuse; a blank
    // value has to leave here.
    if (valor.trimmed().isEmpty())
        return lista;
    for (const QString& bruta : valor.split(QLatin1Char(','))) {
        const QString entrada = bruta.trimmed();
        // Reached by a doubled or trailing comma, as in "a,,b" or "a,".
        if (entrada.isEmpty())
            throw entradaInvalida(entrada, vazia);
        TServidor s;
        QString porta;
        if (entrada.startsWith(QLatin1Char('['))) {
            const qsizetype fim = entrada.indexOf(QLatin1Char(']'));
            if (fim < 0)
                throw entradaInvalida(entrada, faltaColchete);
            // For "[::1]:3307" the bracket is at 4, so the host is the 3 characters "::1" and the
            // rest is ":3307".
            s.host = entrada.mid(1, fim - 1);
            const QString resto = entrada.mid(fim + 1);
            if (!resto.isEmpty() && !resto.startsWith(QLatin1Char(':')))
                throw entradaInvalida(entrada, textoDepois);
            porta = resto.mid(1);
            // An empty port means "none given" further down, so a colon with nothing after it must
            // be caught here.
            if (resto.startsWith(QLatin1Char(':')) && porta.isEmpty())
                throw entradaInvalida(entrada, portaVazia);
            for (const QChar c : s.host)
                if (!caractereDeHost(c) && c != QLatin1Char(':'))
                    throw entradaInvalida(entrada, caractereHost);
        } else {
            const qsizetype doisPontos = entrada.indexOf(QLatin1Char(':'));
            // With two colons and no brackets, as in "::1", nothing tells where the host ends and
            // the port begins.
            if (doisPontos >= 0 && entrada.indexOf(QLatin1Char(':'), doisPontos + 1) >= 0)
                throw entradaInvalida(entrada, ipv6);
            s.host = doisPontos < 0 ? entrada : entrada.left(doisPontos);
            if (doisPontos >= 0) {
                porta = entrada.mid(doisPontos + 1);
                if (porta.isEmpty())
                    throw entradaInvalida(entrada, portaVazia);
            }
            for (const QChar c : s.host)
                if (!caractereDeHost(c))
                    throw entradaInvalida(entrada, caractereHost);
        }
        // Catches "[]" and ":3307", whose empty host passes the character loops.
        if (s.host.isEmpty())
            throw entradaInvalida(entrada, semHost);
        if (!porta.isEmpty()) {
            bool ok = false;
            const uint p = porta.toUInt(&ok);
            bool soDigitos = true;
            for (const QChar c : porta)
                soDigitos = soDigitos && c.isDigit();
            // The digit test also refuses signs and blanks, which the number conversion may
            // tolerate. Port 0 is refused because it stands for "no port given" in TServidor.
            if (!ok || !soDigitos || p < 1 || p > 65535)
                throw entradaInvalida(entrada, portaFora);
            s.porta = p;
        }
        // Entries keep the order of the list, and a repeated server stays repeated.
        lista.push_back(s);
    }
    return lista;
}

std::vector<TServidor> servidoresDaPasta(const QString& pastaPrograma) {
    const QString cnf = arquivoConexao(pastaPrograma);
    // Read outside the try: an error raised here passes on unchanged, without the prefix added
    // below.
    const QString valor = opcoesDoPrograma(pastaPrograma).value(QStringLiteral("servidores"));
    try {
        return leServidores(valor);
    } catch (const Erro& e) {
        throw Erro(QStringLiteral("%1, group [norvaleip]: %2").arg(cnf, e.mensagem()),
                   Mensagens::Servidores::naPasta(cnf, e.naJanela()));
    }
}

std::vector<int> ordemTentativas(int quantos, int ultimoBom) {
    std::vector<int> ordem;
    const int inicio = ultimoBom >= 0 && ultimoBom < quantos ? ultimoBom : 0;
    // With 3 servers and 1 as the last good one the order is 1, 2, 0. With no servers the loop
    // never runs, so there is no division by zero.
    for (int i = 0; i < quantos; ++i)
        ordem.push_back((inicio + i) % quantos);
    return ordem;
}

bool passaAoSeguinte(unsigned int codigo) {
    switch (codigo) {
    case CR_SOCKET_CREATE_ERROR:       // 2001
    case CR_CONNECTION_ERROR:          // 2002
    case CR_CONN_HOST_ERROR:           // 2003
    case CR_UNKNOWN_HOST:              // 2005
    case CR_SERVER_GONE_ERROR:         // 2006
    case CR_SERVER_LOST:               // 2013, also a handshake that never came
    case CR_SERVER_LOST_EXTENDED:      // 2055
    case ER_CON_COUNT_ERROR:           // 1040
    case ER_OUT_OF_RESOURCES:          // 1041
    case ER_UNKNOWN_COM_ERROR:         // 1047, not ready
    case ER_SERVER_SHUTDOWN:           // 1053
    case ER_HOST_IS_BLOCKED:           // 1129
    case ER_TOO_MANY_USER_CONNECTIONS: // 1203
    case ER_CONNECTION_KILLED:         // 1927
    case sessaoOciosaEncerrada:        // 4031
        return true;
    // Unlisted codes stop the search, 1213 included: conflitoCertificacao covers that one, so no
    // code satisfies both functions.
    default:
        return false;
    }
}

bool conflitoCertificacao(unsigned int codigo) {
    return codigo == ER_LOCK_DEADLOCK;
}
