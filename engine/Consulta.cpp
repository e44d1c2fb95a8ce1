/*
 * Runs one prepared statement at a time on a shared connection and keeps a query's rows in memory.
 * TConsulta drops its old rows, then a local TPreparada prepares, binds and executes the text;
 * leTudo() copies out the rows for abrir(), while linhasAfetadas() gives the count for executar().
 * The statement is closed on return, so the field readers and proximo() work on the copied rows
 * alone. A failing statement ends in TPreparada::falha(), which closes it before the connection
 * raises the error.
 */
#include "Consulta.h"

#include "Ansi.h"
#include "Erro.h"
#include "EsperaSocket.h"
#include "Parada.h"

#include <QStringList>
#include <algorithm>
#include <mysql.h>

namespace {
// Room for any number or date converted to text, so that only long texts
// need the second read of a truncated column.
constexpr unsigned long menorBuffer = 64;

QString textoCliente(const char* mensagem) {
    return QString::fromUtf8(mensagem);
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

    // Runs once per object: m_stmt is taken here and released only by falha() or the destructor.
    // leTudo() and linhasAfetadas() need it to have succeeded first.
    void executa(const QString& sql, const Valores& valores) {
        if (!m_conexao.estaAberta())
            m_conexao.falha(); // "not open"
        // Between statements: a stop ends a publication of any number of
        // batches before the next one starts.
        if (m_conexao.parada() && m_conexao.parada()->pedida()) {
            // m_stmt is still null here, so the connection can close without a statement left on
            // it by this object.
            m_conexao.fechar();
            throw TParadaPedida();
        }
        m_stmt = mysql_stmt_init(m_conexao.handle());
        if (!m_stmt)
            m_conexao.falha();
        // Set before the prepare, because falha() hands this text to the connection's error.
        m_sql = sql;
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
        // Must come before the rows are stored: the client library works out each column's
        // max_length while storing, and only when this attribute is set.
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
            // campos points into meta, so the names and lengths had to be copied before this.
            mysql_free_result(meta);
        }

        // These vectors get their final size before their addresses are bound; resizing one later
        // would leave the library writing through stale pointers.
        std::vector<MYSQL_BIND> binds(n);
        std::vector<QByteArray> buffers(n);
        std::vector<unsigned long> tamanhos(n);
        std::vector<my_bool> nulos(n);
        std::vector<my_bool> cortados(n);
        for (unsigned int i = 0; i < n; ++i) {
            // Columns are fetched as text. A longest value of 10 bytes gives max(10, 64) + 1 = 65
            // bytes of buffer, one of 200 gives 201.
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
            // A cut value is no failure: the column loop below finds it by its length and reads it
            // again.
            if (rc != 0 && rc != MYSQL_DATA_TRUNCATED)
                falha();
            std::vector<QByteArray> linha(n);
            for (unsigned int i = 0; i < n; ++i) {
                // A NULL column keeps its default QByteArray, which campo() returns as empty text.
                if (nulos[i])
                    continue;
                // The library reports the full length even when it cut the value. With a 65-byte
                // buffer, 65 bytes fit, as no terminator is needed, and 66 go to the second read.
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
                // Reads from offset 0 of the row just fetched, so it has to happen before the next
                // fetch.
                if (mysql_stmt_fetch_column(m_stmt, &b, i, 0))
                    falha();
                inteiro.truncate(static_cast<qsizetype>(std::min(lido, tamanhos[i])));
                linha[i] = std::move(inteiro);
            }
            linhas.push_back(std::move(linha));
        }
    }

private:
    // Binds by position. A wrong number of values raises here, before the statement is executed.
    void liga(const Valores& valores) {
        const unsigned long n = mysql_stmt_param_count(m_stmt);
        if (n != valores.size())
            throw Erro(QStringLiteral("The statement has %1 placeholders but %2 values were given")
                           .arg(n)
                           .arg(valores.size()));
        if (n == 0)
            return;
        // Sized in full before any address is taken. They are members because mysql_stmt_execute()
        // follows these pointers after this method has returned.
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
                // Bytes are bound as given and a QString as UTF-8; the pointer taken below is to
                // this object's own copy.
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

    // Copies the code and message first, since closing the statement ends their storage. Code 0
    // means the statement holds no error of its own, so the connection reports instead.
    [[noreturn]] void falha() {
        const unsigned int codigo = mysql_stmt_errno(m_stmt);
        const QString mensagem = textoCliente(mysql_stmt_error(m_stmt));
        // The statement must go before a lost connection closes its handle.
        mysql_stmt_close(m_stmt);
        // The calls below raise, and the destructor must not close the statement again.
        m_stmt = nullptr;
        if (codigo == 0)
            m_conexao.falha();
        m_conexao.falha(codigo, mensagem, m_sql);
    }

    TConexao& m_conexao;
    QString m_sql;
    TEscutaParada m_escuta; // also while the statement is closed
    MYSQL_STMT* m_stmt = nullptr;
    std::vector<MYSQL_BIND> m_binds;
    std::vector<qint64> m_inteiros;
    std::vector<QByteArray> m_textos;
    std::vector<unsigned long> m_tamanhos;
};
} // namespace

// A row has one entry per name in colunas, so an index from coluna() is valid in every row.
struct TConsulta::Resultado {
    QStringList colunas;
    // As the server sent them, so that bytes read can go back unchanged.
    std::vector<std::vector<QByteArray>> linhas;
    // Runs from 0 to linhas.size(), where the last value means past the final row.
    size_t atual = 0;

    // When two columns share a name, the first one is returned.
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

// Old rows go first and new ones are kept only after a complete read, so a failed call leaves the
// query closed, never half filled.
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
    // Looked up before the fim() test, so an unknown name raises even when there is no current
    // row.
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

// Stops one past the last row; further calls change nothing.
void TConsulta::proximo() {
    if (!fim())
        ++m_resultado->atual;
}

// A closed query counts as finished, so a loop over it does not run.
bool TConsulta::fim() const {
    return !m_resultado || m_resultado->atual >= m_resultado->linhas.size();
}

// The total fetched, whatever the current row; 0 when closed.
int TConsulta::linhas() const {
    return m_resultado ? static_cast<int>(m_resultado->linhas.size()) : 0;
}

void TConsulta::fechar() {
    m_resultado.reset();
}

bool TConsulta::aberta() const {
    return m_resultado != nullptr;
}

// Also drops the rows of an open query on this object, so fields still needed must be read before
// the call.
qint64 TConsulta::executar(const QString& sql, const Valores& valores) {
    fechar();
    TPreparada p(m_conexao);
    p.executa(sql, valores);
    return p.linhasAfetadas();
}
