#include "BancoDados.h"
#include "NomesArquivos.h"

#include "Ansi.h"
#include "ArquivosPasta.h"
#include "DiagnosticoConexao.h"
#include "Erro.h"
#include "Mensagens.h"
#include "OpcoesPrograma.h"
#include "Parada.h"
#include "PedidoTls.h"
#include "ServidoresCentrais.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <errmsg.h>
#include <mysql.h>
#include <poll.h>
#include <sys/socket.h>

namespace {
// The server knows no such variable (a MySQL server has no statement limit
// for updates): nothing to set there.
constexpr unsigned int variavelDesconhecida = 1193;
// Room for any number or date converted to text, so that only long texts
// need the second read of a truncated column.
constexpr unsigned long menorBuffer = 64;

Erro naoAberta() {
    return Erro(QStringLiteral("Connection is not open"), Mensagens::CONEXAO_FECHADA);
}

QString textoCliente(const char* mensagem) {
    return QString::fromUtf8(mensagem);
}

// The file holds the password: anyone besides the owner and the program's
// group must not read it, and nobody else may redirect the program by
// editing it. It may be a link (to a file kept elsewhere), but what it points
// at and every file it pulls in pass the same rule, and each must be a
// regular file: the client library would wait forever on a FIFO.
// A refusal travels the failed open into salva.log and the message box, so
// it is worded in Portuguese for the site's IT person.
void recusaSeAberto(const QString& caminho, const QString& pasta, int profundidade = 0) {
    constexpr int maiorProfundidade = 8; // the library's own nesting is shallower
    if (profundidade > maiorProfundidade)
        throw Erro(
            QStringLiteral("Arquivo de configurações da conexão %1: !include aninhado demais")
                .arg(caminho));
    const QFileInfo info(caminho);
    // Through a link, the file that counts is the one it leads to.
    const QString nome =
        info.isSymLink()
            ? QStringLiteral("%1 (um link para %2)").arg(caminho, info.canonicalFilePath())
            : caminho;
    if (!info.exists() || !info.isFile())
        throw Erro(QStringLiteral("O arquivo de configurações da conexão %1 não existe ou não é um "
                                  "arquivo comum")
                       .arg(nome));
    const QFileDevice::Permissions p = info.permissions();
    if (p & (QFileDevice::ReadOther | QFileDevice::WriteOther))
        throw Erro(QStringLiteral("O arquivo de configurações da conexão %1 pode ser lido ou "
                                  "alterado por qualquer usuário; restrinja-o com chmod 640 (só "
                                  "o dono e o grupo do programa)")
                       .arg(nome));
    // leArquivo checks the type again on the open file and never waits.
    for (const QByteArray& bruta :
         linhasDe(leArquivo(caminho, LimitesArquivos::CONEXAO, TLink::Segue))) {
        const std::optional<TInclusao> inclusao =
            inclusaoDe(QString::fromUtf8(bruta).trimmed(), pasta);
        if (!inclusao)
            continue;
        if (!inclusao->ehPasta) {
            recusaSeAberto(inclusao->caminho, pasta, profundidade + 1);
            continue;
        }
        const QDir dir(inclusao->caminho);
        for (const QString& nome :
             dir.entryList({QStringLiteral("*.cnf")},
                           QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            recusaSeAberto(dir.filePath(nome), pasta, profundidade + 1);
    }
}

// The stop watched by the client library's socket waits on this thread.
// The library's wait hook takes no context of its own, and every call into
// the library for one connection runs on the thread that owns it, so the
// connection names its stop for the span of each call (EscutaParada).
thread_local const TParada* t_parada = nullptr;

class EscutaParada {
public:
    explicit EscutaParada(const TParada* parada) : m_anterior(t_parada) { t_parada = parada; }
    ~EscutaParada() { t_parada = m_anterior; }
    EscutaParada(const EscutaParada&) = delete;
    EscutaParada& operator=(const EscutaParada&) = delete;

private:
    const TParada* m_anterior;
};

// Every wait of the client library on the connection's socket (connect,
// TLS, reads and writes) comes here instead of its own poll: the same wait,
// within the same limit, that also wakes when the stop is asked. A stop
// reads as an I/O error, so the library gives up at once; the connection
// then raises TParadaPedida for it. Returns as the library's own wait does:
// > 0 ready, 0 time limit (errno ETIMEDOUT), < 0 error.
extern "C" int esperaSocket(my_socket socket, my_bool leitura, int limiteMs) {
    const TParada* parada = t_parada;
    pollfd fds[2] = {{socket, short(leitura ? POLLIN : POLLOUT), 0},
                     {parada ? parada->descritor() : -1, POLLIN, 0}};
    const QDeadlineTimer prazo =
        limiteMs > 0 ? QDeadlineTimer(limiteMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    for (;;) {
        if (parada && parada->pedida()) {
            errno = ECANCELED;
            return -1;
        }
        const int rc = poll(fds, 2, prazo.isForever() ? -1 : int(prazo.remainingTime()));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc == 0) {
            errno = ETIMEDOUT;
            return 0;
        }
        if (rc < 0)
            return rc;
        if (fds[1].revents != 0)
            continue; // the stop: reported above
        // A connect that failed wakes the wait with an error on the socket.
        // The library reports errno as the reason, which is still the
        // EINPROGRESS of the connect: hand it the socket's own error
        // (refused, unreachable) instead, as its own wait would.
        if (!leitura && (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
            int erro = 0;
            socklen_t tamanho = sizeof erro;
            if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &erro, &tamanho) == 0 && erro != 0) {
                errno = erro;
                return -1;
            }
        }
        return rc;
    }
}

void opcao(MYSQL* m, mysql_option qual, const void* valor) {
    if (mysql_options(m, qual, valor) != 0)
        throw Erro(textoCliente(mysql_error(m)));
}

void fechaMysql(MYSQL* m) {
    mysql_close(m);
}
using MysqlDono = std::unique_ptr<MYSQL, decltype(&fechaMysql)>;

void comandoDaSessao(MYSQL* m, const QByteArray& sql, bool opcional) {
    if (mysql_real_query(m, sql.constData(), static_cast<unsigned long>(sql.size())) == 0)
        return;
    if (opcional && mysql_errno(m) == variavelDesconhecida)
        return;
    throw ErroBanco(mysql_errno(m), textoCliente(mysql_error(m)));
}

// Every statement of the session is bounded on the server too: once the
// client has given up, an abandoned UPDATE must not go on running and
// holding its row locks. And a value too long for its column fails instead
// of being cut to the column width by a server in non-strict mode.
void preparaSessao(MYSQL* m, double limiteComandoS) {
    if (limiteComandoS > 0)
        comandoDaSessao(
            m, "SET SESSION max_statement_time = " + QByteArray::number(limiteComandoS, 'f', 3),
            true);
    comandoDaSessao(m,
                    "SET SESSION sql_mode = "
                    "CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'STRICT_ALL_TABLES')",
                    false);
    // On a cluster node a read waits until the node has applied every write
    // committed anywhere before it, so that a read-then-write (PATH_FOTOS)
    // never works on a stale value. A server without the variable is alone.
    comandoDaSessao(m, "SET SESSION wsrep_sync_wait = 1", true);
}

/// One server-side prepared statement, closed when it goes out of scope.
/// Bound values live here until the statement has run.
class TPreparada {
public:
    explicit TPreparada(TConexao& conexao) : m_conexao(conexao), m_escuta(conexao.parada()) {}
    ~TPreparada() {
        if (m_stmt)
            mysql_stmt_close(m_stmt);
    }
    TPreparada(const TPreparada&) = delete;
    TPreparada& operator=(const TPreparada&) = delete;

    void executa(const QString& sql, const Valores& valores) {
        if (!m_conexao.estaAberta())
            throw naoAberta();
        // Between statements: a stop ends a publication of any number of
        // batches before the next one starts.
        if (m_conexao.parada() && m_conexao.parada()->pedida()) {
            m_conexao.fechar();
            throw TParadaPedida();
        }
        m_stmt = mysql_stmt_init(m_conexao.handle());
        if (!m_stmt)
            m_conexao.falha();
        const QByteArray texto = sql.toUtf8();
        if (mysql_stmt_prepare(m_stmt, texto.constData(), static_cast<unsigned long>(texto.size())))
            falha();
        liga(valores);
        if (mysql_stmt_execute(m_stmt))
            falha();
    }

    qint64 linhasAfetadas() {
        // Rows the statement returned anyway must be read off the wire
        // before the statement can be closed.
        if (mysql_stmt_field_count(m_stmt) > 0) {
            if (mysql_stmt_store_result(m_stmt))
                falha();
            mysql_stmt_free_result(m_stmt);
        }
        return static_cast<qint64>(mysql_stmt_affected_rows(m_stmt));
    }

    void leTudo(QStringList& colunas, std::vector<std::vector<QByteArray>>& linhas) {
        const unsigned int n = mysql_stmt_field_count(m_stmt);
        if (n == 0)
            throw Erro(QStringLiteral("The statement returns no rows; run it with executar"));
        const my_bool atualiza = 1;
        mysql_stmt_attr_set(m_stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &atualiza);
        if (mysql_stmt_store_result(m_stmt))
            falha();

        std::vector<unsigned long> maiores(n);
        {
            MYSQL_RES* meta = mysql_stmt_result_metadata(m_stmt);
            if (!meta)
                falha();
            const MYSQL_FIELD* campos = mysql_fetch_fields(meta);
            for (unsigned int i = 0; i < n; ++i) {
                colunas << QString::fromUtf8(campos[i].name, campos[i].name_length);
                maiores[i] = campos[i].max_length;
            }
            mysql_free_result(meta);
        }

        std::vector<MYSQL_BIND> binds(n);
        std::vector<QByteArray> buffers(n);
        std::vector<unsigned long> tamanhos(n);
        std::vector<my_bool> nulos(n);
        std::vector<my_bool> cortados(n);
        for (unsigned int i = 0; i < n; ++i) {
            buffers[i].resize(static_cast<qsizetype>(std::max(maiores[i], menorBuffer) + 1));
            MYSQL_BIND& b = binds[i];
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = buffers[i].data();
            b.buffer_length = static_cast<unsigned long>(buffers[i].size());
            b.length = &tamanhos[i];
            b.is_null = &nulos[i];
            b.error = &cortados[i];
        }
        if (mysql_stmt_bind_result(m_stmt, binds.data()))
            falha();

        for (;;) {
            const int rc = mysql_stmt_fetch(m_stmt);
            if (rc == MYSQL_NO_DATA)
                break;
            if (rc != 0 && rc != MYSQL_DATA_TRUNCATED)
                falha();
            std::vector<QByteArray> linha(n);
            for (unsigned int i = 0; i < n; ++i) {
                if (nulos[i])
                    continue;
                if (tamanhos[i] <= binds[i].buffer_length) {
                    linha[i] = QByteArray(buffers[i].constData(), qsizetype(tamanhos[i]));
                    continue;
                }
                // max_length was only a hint: read the whole value again.
                QByteArray inteiro(static_cast<qsizetype>(tamanhos[i]), '\0');
                MYSQL_BIND b{};
                unsigned long lido = 0;
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = inteiro.data();
                b.buffer_length = tamanhos[i];
                b.length = &lido;
                if (mysql_stmt_fetch_column(m_stmt, &b, i, 0))
                    falha();
                inteiro.truncate(static_cast<qsizetype>(std::min(lido, tamanhos[i])));
                linha[i] = std::move(inteiro);
            }
            linhas.push_back(std::move(linha));
        }
    }

private:
    void liga(const Valores& valores) {
        const unsigned long n = mysql_stmt_param_count(m_stmt);
        if (n != valores.size())
            throw Erro(QStringLiteral("The statement has %1 placeholders but %2 values were given")
                           .arg(n)
                           .arg(valores.size()));
        if (n == 0)
            return;
        m_binds.assign(n, MYSQL_BIND{});
        m_inteiros.assign(n, 0);
        m_textos.assign(n, QByteArray());
        m_tamanhos.assign(n, 0);
        for (unsigned long i = 0; i < n; ++i) {
            MYSQL_BIND& b = m_binds[i];
            if (const qint64* inteiro = std::get_if<qint64>(&valores[i])) {
                m_inteiros[i] = *inteiro;
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &m_inteiros[i];
                b.is_unsigned = 0;
            } else {
                const QByteArray* bytes = std::get_if<QByteArray>(&valores[i]);
                m_textos[i] = bytes ? *bytes : std::get<QString>(valores[i]).toUtf8();
                m_tamanhos[i] = static_cast<unsigned long>(m_textos[i].size());
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = m_textos[i].data();
                b.buffer_length = m_tamanhos[i];
                b.length = &m_tamanhos[i];
            }
        }
        if (mysql_stmt_bind_param(m_stmt, m_binds.data()))
            falha();
    }

    [[noreturn]] void falha() {
        const unsigned int codigo = mysql_stmt_errno(m_stmt);
        const QString mensagem = textoCliente(mysql_stmt_error(m_stmt));
        // The statement must go before a lost connection closes its handle.
        mysql_stmt_close(m_stmt);
        m_stmt = nullptr;
        if (codigo == 0)
            m_conexao.falha();
        m_conexao.falha(codigo, mensagem);
    }

    TConexao& m_conexao;
    EscutaParada m_escuta; // also while the statement is closed
    MYSQL_STMT* m_stmt = nullptr;
    std::vector<MYSQL_BIND> m_binds;
    std::vector<qint64> m_inteiros;
    std::vector<QByteArray> m_textos;
    std::vector<unsigned long> m_tamanhos;
};
} // namespace

// ---------------------------------------------------------------- TConexao

TConexao::TConexao(QString pastaPrograma) : m_pasta(std::move(pastaPrograma)) {}

TConexao::~TConexao() {
    fechar();
}

QString TConexao::arquivoOpcoes() const {
    return QDir(m_pasta).absoluteFilePath(NomesArquivos::CONEXAO);
}

void TConexao::abrir() {
    if (m_mysql)
        return;
    if (m_parada)
        m_parada->verifica();
    EscutaParada escuta(m_parada);
    const QString cnf = arquivoOpcoes();
    // A name that leads nowhere (absent, or a link to nothing) leaves the
    // library's defaults; anything else there must pass the rule.
    const bool temArquivo = QFileInfo::exists(cnf);
    if (temArquivo)
        recusaSeAberto(cnf, m_pasta);
    const TPedidoTls tls = temArquivo ? lePedidoTls(cnf, m_pasta) : TPedidoTls();
    confereCaminhosTls(tls, cnf, m_pasta);

    const std::vector<TServidor> lista =
        temArquivo ? servidoresDaPasta(m_pasta) : std::vector<TServidor>();
    m_temLista = !lista.empty();
    m_quantos = static_cast<int>(lista.size());
    if (lista.empty()) {
        m_atual = -1;
        m_servidorAtual.clear();
        m_mysql = conecta(cnf, temArquivo, tls, nullptr);
        return;
    }
    QStringList falhas;
    for (const int i : ordemTentativas(m_quantos, m_ultimoBom)) {
        const TServidor& s = lista[static_cast<size_t>(i)];
        try {
            m_mysql = conecta(cnf, temArquivo, tls, &s);
        } catch (const ErroBanco& e) {
            if (!passaAoSeguinte(e.codigo()))
                throw ErroBanco(
                    e.codigo(),
                    QStringLiteral("Servidor central %1: %2").arg(s.nome(), e.mensagem()));
            falhas << QStringLiteral("%1: %2").arg(s.nome(), e.mensagem());
            continue;
        }
        m_ultimoBom = m_atual = i;
        m_servidorAtual = s.nome();
        for (const QString& f : falhas)
            m_pulados << QStringLiteral("Servidor central ") + f;
        return;
    }
    // The error names every server; nothing is left to report later.
    m_pulados.clear();
    throw Erro(QStringLiteral("Sem conexão com nenhum dos servidores centrais (%1, grupo "
                              "[norvaleip], servidores): %2")
                   .arg(cnf, falhas.join(QStringLiteral("; "))));
}

MYSQL* TConexao::conecta(const QString& cnf, bool temArquivo, const TPedidoTls& tls,
                         const TServidor* servidor) {
    MysqlDono m(mysql_init(nullptr), &fechaMysql);
    if (!m)
        throw Erro(QStringLiteral("Cannot start the database client: out of memory"));
    const QByteArray caminho = QFile::encodeName(cnf);
    if (temArquivo) {
        opcao(m.get(), MYSQL_READ_DEFAULT_FILE, caminho.constData());
        opcao(m.get(), MYSQL_READ_DEFAULT_GROUP, "client");
    }
    opcao(m.get(), MYSQL_OPT_CONNECT_TIMEOUT, &m_limites.conexaoS);
    opcao(m.get(), MYSQL_OPT_READ_TIMEOUT, &m_limites.leituraS);
    opcao(m.get(), MYSQL_OPT_WRITE_TIMEOUT, &m_limites.escritaS);
    opcao(m.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    exigeTls(m.get(), tls);
    // Also without a stop: the library's own wait reports a refused connect
    // as the connect's EINPROGRESS (115), this one as the refusal.
    opcao(m.get(), MARIADB_OPT_IO_WAIT, reinterpret_cast<const void*>(&esperaSocket));

    // Host, user, password and database all come from the option file; a
    // listed server only replaces the host and, when it names one, the port.
    const QByteArray host = servidor ? servidor->host.toUtf8() : QByteArray();
    QElapsedTimer relogio;
    relogio.start();
    if (!mysql_real_connect(m.get(), servidor ? host.constData() : nullptr, nullptr, nullptr,
                            nullptr, servidor ? servidor->porta : 0, nullptr, 0)) {
        if (m_parada)
            m_parada->verifica();
        const unsigned int codigo = mysql_errno(m.get());
        const QString cliente = textoCliente(mysql_error(m.get()));
        const QString texto = servidor
                                  ? cliente
                                  : explicaFalhaDeConexao(codigo, cliente, cnf, temArquivo,
                                                          relogio.elapsed(), m_limites.conexaoS);
        const QString tlsFalhou = motivoFalhaTls(tls, codigo, cliente, cnf);
        throw ErroBanco(codigo, tlsFalhou.isEmpty() ? texto : tlsFalhou + QLatin1Char(' ') + texto);
    }
    // Never a plain-text session where TLS was asked for.
    confereSessaoTls(m.get(), tls, cnf);
    // Bound texts are UTF-8: an option file naming another character set
    // would garble them, so the connection is put back on utf8mb4.
    if (qstrcmp(mysql_character_set_name(m.get()), "utf8mb4") != 0 &&
        mysql_set_character_set(m.get(), "utf8mb4") != 0)
        throw ErroBanco(mysql_errno(m.get()), textoCliente(mysql_error(m.get())));
    try {
        preparaSessao(m.get(), m_limites.comandoS);
    } catch (const Erro&) {
        if (m_parada)
            m_parada->verifica();
        throw;
    }
    return m.release();
}

void TConexao::fechar() {
    if (!m_mysql)
        return;
    EscutaParada escuta(m_parada);
    mysql_close(m_mysql);
    m_mysql = nullptr;
}

bool TConexao::estaAberta() const {
    return m_mysql != nullptr;
}

void TConexao::falha() {
    if (!m_mysql)
        throw naoAberta();
    falha(mysql_errno(m_mysql), textoCliente(mysql_error(m_mysql)));
}

void TConexao::falha(unsigned int codigo, const QString& mensagem) {
    // Whatever the library made of an abandoned wait, it was the stop.
    if (m_parada && m_parada->pedida()) {
        fechar();
        throw TParadaPedida();
    }
    if (!passaAoSeguinte(codigo))
        throw ErroBanco(codigo, mensagem);
    // The server went away, dropped the session or is not ready: that
    // session is of no more use, and nothing stays open on a server that
    // refused. The next open starts with the next listed server and tries
    // this one last.
    if (m_temLista && m_atual >= 0) {
        m_ultimoBom = (m_atual + 1) % m_quantos;
        m_pulados << QStringLiteral("Servidor central %1: %2").arg(m_servidorAtual, mensagem);
    }
    try {
        if ((codigo == CR_SERVER_GONE_ERROR || codigo == CR_SERVER_LOST) && aoPerderConexao)
            aoPerderConexao(mensagem);
    } catch (...) {
        fechar();
        throw;
    }
    fechar();
    throw ErroBanco(codigo, mensagem);
}

bool TConexao::outroServidorPossivel(unsigned int codigo) const {
    return m_temLista && m_quantos > 1 && passaAoSeguinte(codigo);
}

void relancaComJanela(const std::exception& e, const QString& naJanela) {
    if (const auto* banco = dynamic_cast<const ErroBanco*>(&e))
        throw ErroBanco(banco->codigo(), banco->mensagem(), naJanela);
    throw Erro(mensagemDe(e), naJanela);
}

// ---------------------------------------------------------------- TConsulta

struct TConsulta::Resultado {
    QStringList colunas;
    // As the server sent them, so that bytes read can go back unchanged.
    std::vector<std::vector<QByteArray>> linhas;
    size_t atual = 0;

    qsizetype coluna(const QString& nome) const {
        // MySQL compares column names without regard to case.
        for (qsizetype i = 0; i < colunas.size(); ++i) {
            if (colunas[i].compare(nome, Qt::CaseInsensitive) == 0)
                return i;
        }
        throw Erro(QStringLiteral("Field '%1' not found").arg(nome));
    }
};

TConsulta::TConsulta(TConexao& conexao) : m_conexao(conexao) {}

TConsulta::~TConsulta() = default;

void TConsulta::abrir(const QString& sql, const Valores& valores) {
    fechar();
    auto resultado = std::make_unique<Resultado>();
    TPreparada p(m_conexao);
    p.executa(sql, valores);
    p.leTudo(resultado->colunas, resultado->linhas);
    m_resultado = std::move(resultado);
}

QString TConsulta::campo(const QString& nome) const {
    return QString::fromUtf8(campoBytes(nome));
}

QByteArray TConsulta::campoBytes(const QString& nome) const {
    if (!m_resultado)
        throw Erro(QStringLiteral("Field '%1' cannot be read: the query is not open").arg(nome));
    const qsizetype i = m_resultado->coluna(nome);
    if (fim())
        return QByteArray();
    return m_resultado->linhas[m_resultado->atual][static_cast<size_t>(i)];
}

qint64 TConsulta::campoInteiro(const QString& nome) const {
    const QString texto = campo(nome);
    const std::optional<qint64> valor = inteiroEstrito(texto);
    if (!valor)
        throw Erro(
            QStringLiteral("Field '%1': '%2' is not a valid integer value").arg(nome, texto));
    return *valor;
}

void TConsulta::proximo() {
    if (!fim())
        ++m_resultado->atual;
}

bool TConsulta::fim() const {
    return !m_resultado || m_resultado->atual >= m_resultado->linhas.size();
}

int TConsulta::linhas() const {
    return m_resultado ? static_cast<int>(m_resultado->linhas.size()) : 0;
}

void TConsulta::fechar() {
    m_resultado.reset();
}

bool TConsulta::aberta() const {
    return m_resultado != nullptr;
}

qint64 TConsulta::executar(const QString& sql, const Valores& valores) {
    fechar();
    TPreparada p(m_conexao);
    p.executa(sql, valores);
    return p.linhasAfetadas();
}
