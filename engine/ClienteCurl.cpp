#include "ClienteCurl.h"

#include "Citacao.h"
#include "Erro.h"
#include "Mensagens.h"
#include "Parada.h"

#include <curl/curl.h>
#include <memory>
#include <new>

namespace {
// curl_global_init is not thread-safe itself; a function-local static runs
// it exactly once, whichever thread gets here first.
struct IniciaCurl {
    CURLcode codigo = curl_global_init(CURL_GLOBAL_DEFAULT);
    ~IniciaCurl() {
        if (codigo == CURLE_OK)
            curl_global_cleanup();
    }
};

void iniciaCurl() {
    static const IniciaCurl inicio;
    if (inicio.codigo != CURLE_OK)
        throw Erro(QString::fromUtf8(curl_easy_strerror(inicio.codigo)));
}

struct LiberaHandle {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Recepcao {
    qsizetype limite = 0;
    bool cheio = false; // the transfer was ended at the limit, on purpose
    QByteArray corpo;
    QByteArray linhaStatus;    // last "HTTP/..." line of the reply head
    bool temCabecalho = false; // a line of the reply head arrived
    bool temCorpo = false;
};

// What the transfer was doing when it failed, for a library text that alone
// says nothing of it ("Out of memory" for a header line too long to take).
QString fase(const Recepcao& r) {
    if (r.temCorpo)
        return QStringLiteral("reading the body of the reply from");
    if (r.temCabecalho)
        return QStringLiteral("reading the header lines of the reply from");
    return QStringLiteral("connecting to or sending the request to");
}

// C callbacks: no exception may cross libcurl; returning less than asked
// makes the transfer fail with a write error.
size_t recebeCorpo(char* dados, size_t tamanho, size_t n, void* destino) {
    const size_t total = tamanho * n;
    auto* r = static_cast<Recepcao*>(destino);
    r->temCorpo = r->temCorpo || total > 0;
    try {
        const qsizetype cabe = r->limite - r->corpo.size();
        if (static_cast<size_t>(cabe) < total) {
            // Keep the first bytes and stop reading: an endless or huge reply
            // ends here instead of at the time limit.
            r->corpo.append(dados, cabe);
            r->cheio = true;
            return 0;
        }
        r->corpo.append(dados, static_cast<qsizetype>(total));
    } catch (...) {
        return 0;
    }
    return total;
}

size_t recebeCabecalho(char* dados, size_t tamanho, size_t n, void* destino) {
    const size_t total = tamanho * n;
    auto* r = static_cast<Recepcao*>(destino);
    r->temCabecalho = true;
    try {
        QByteArray linha(dados, static_cast<qsizetype>(total));
        if (linha.startsWith("HTTP/"))
            r->linhaStatus = linha.trimmed();
    } catch (...) {
        return 0;
    }
    return total;
}

// Called by libcurl while the transfer runs, at least once a second even
// when nothing arrives; non-zero aborts the transfer.
int acompanha(void* parada, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return parada && static_cast<const TParada*>(parada)->pedida() ? 1 : 0;
}

template <typename T> void opcao(CURL* h, CURLoption o, T valor) {
    const CURLcode c = curl_easy_setopt(h, o, valor);
    if (c != CURLE_OK)
        throw Erro(QString::fromUtf8(curl_easy_strerror(c)));
}
} // namespace

TClienteCurl::TClienteCurl(long limiteConexaoMs, long limiteTotalMs, qsizetype limiteCorpoBytes,
                           QStringList resolucoes)
    : m_limiteConexaoMs(limiteConexaoMs), m_limiteTotalMs(limiteTotalMs),
      m_limiteCorpoBytes(limiteCorpoBytes), m_resolucoes(std::move(resolucoes)) {}

QByteArray TClienteCurl::get(const QString& url, QDeadlineTimer prazo) {
    // libcurl reads a limit of 0 as "no limit": a deadline already reached
    // must not turn into an unbounded request.
    long conexaoMs = m_limiteConexaoMs;
    long totalMs = m_limiteTotalMs;
    if (!prazo.isForever()) {
        const qint64 resta = prazo.remainingTime();
        if (resta <= 0)
            throw Erro(QStringLiteral("no time was left to ask %1").arg(url),
                       Mensagens::semTempoParaEco(url));
        conexaoMs = long(qMin<qint64>(conexaoMs, resta));
        totalMs = long(qMin<qint64>(totalMs, resta));
    }
    if (m_parada)
        m_parada->verifica();
    iniciaCurl();
    std::unique_ptr<CURL, LiberaHandle> h(curl_easy_init());
    if (!h)
        throw Erro(QStringLiteral("Cannot create a libcurl handle"));

    char erro[CURL_ERROR_SIZE] = {};
    Recepcao recepcao;
    recepcao.limite = m_limiteCorpoBytes;
    const QByteArray urlBytes = url.toUtf8();

    opcao(h.get(), CURLOPT_ERRORBUFFER, erro);
    opcao(h.get(), CURLOPT_URL, urlBytes.constData());
    opcao(h.get(), CURLOPT_HTTPGET, 1L);
    opcao(h.get(), CURLOPT_NOSIGNAL, 1L);
    opcao(h.get(), CURLOPT_CONNECTTIMEOUT_MS, conexaoMs);
    opcao(h.get(), CURLOPT_TIMEOUT_MS, totalMs);
    opcao(h.get(), CURLOPT_FOLLOWLOCATION, 0L);
    // The program publishes IPv4: over IPv6 a dual-stack echo host would
    // answer the site's IPv6 address, which no cycle can publish.
    opcao(h.get(), CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    std::unique_ptr<curl_slist, LiberaLista> resolucoes;
    for (const QString& r : m_resolucoes) {
        curl_slist* mais = curl_slist_append(resolucoes.get(), r.toUtf8().constData());
        if (!mais)
            throw std::bad_alloc();
        resolucoes.release();
        resolucoes.reset(mais);
    }
    if (resolucoes)
        opcao(h.get(), CURLOPT_RESOLVE, resolucoes.get());
        // The address service is plain HTTP(S); a stored file:// or other URL is
        // refused instead of reading something else.
#if LIBCURL_VERSION_NUM >= 0x075500
    opcao(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
#else
    opcao(h.get(), CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Direct connection only, as the program never configured a proxy:
    // proxy environment variables of the service account are ignored.
    opcao(h.get(), CURLOPT_PROXY, "");
    opcao(h.get(), CURLOPT_WRITEFUNCTION, &recebeCorpo);
    opcao(h.get(), CURLOPT_WRITEDATA, static_cast<void*>(&recepcao));
    opcao(h.get(), CURLOPT_HEADERFUNCTION, &recebeCabecalho);
    opcao(h.get(), CURLOPT_HEADERDATA, static_cast<void*>(&recepcao));
    if (m_parada) {
        opcao(h.get(), CURLOPT_XFERINFOFUNCTION, &acompanha);
        opcao(h.get(), CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(m_parada)));
        opcao(h.get(), CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode codigo = curl_easy_perform(h.get());
    if (codigo == CURLE_ABORTED_BY_CALLBACK && m_parada)
        m_parada->verifica();
    const bool cortado = codigo == CURLE_WRITE_ERROR && recepcao.cheio;
    if (codigo != CURLE_OK && !cortado) {
        const QString generica = QString::fromUtf8(curl_easy_strerror(codigo));
        const QString mensagem = QString::fromUtf8(erro).trimmed();
        // The journal gets libcurl's words, salva.log their cause.
        if (!mensagem.isEmpty() && mensagem != generica)
            throw Erro(semControles(mensagem), Mensagens::falhaEco(codigo, semControles(mensagem)));
        const QString ingles = QStringLiteral("%1 (libcurl), while %2 %3")
                                   .arg(generica, fase(recepcao), citacao(url, 80));
        throw Erro(ingles, Mensagens::falhaEco(codigo, ingles));
    }

    long status = 0;
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        // As the reply's status line says it ("HTTP/1.1 404 Not Found").
        // A stray CR or NUL from the peer is shown, never passed on.
        if (!recepcao.linhaStatus.isEmpty())
            throw Erro(semControles(QString::fromLatin1(recepcao.linhaStatus)),
                       Mensagens::statusEco(status));
        throw Erro(QStringLiteral("HTTP %1 from %2").arg(status).arg(url),
                   Mensagens::statusEco(status));
    }
    return recepcao.corpo;
}
