#include "Conexao.h"
#include "NomesArquivos.h"

#include "ArquivoConexao.h"
#include "ArquivoOpcoes.h"
#include "DiagnosticoConexao.h"
#include "DireitoSite.h"
#include "EsperaSocket.h"
#include "Mensagens.h"
#include "Parada.h"
#include "PedidoTls.h"
#include "ServidoresCentrais.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <errmsg.h>
#include <memory>
#include <mysql.h>

namespace {
// The server knows no such variable (a MySQL server has no statement limit
// for updates): nothing to set there.
constexpr unsigned int variavelDesconhecida = 1193;

Erro naoAberta() {
    return Erro(QStringLiteral("Connection is not open"), Mensagens::CONEXAO_FECHADA);
}

QString textoCliente(const char* mensagem) {
    return QString::fromUtf8(mensagem);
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
} // namespace

TConexao::TConexao(QString pastaPrograma) : m_pasta(std::move(pastaPrograma)) {}

TConexao::~TConexao() {
    fechar();
}

QString TConexao::arquivoOpcoes() const {
    return arquivoConexao(m_pasta);
}

void TConexao::abrir() {
    if (m_mysql)
        return;
    if (m_parada)
        m_parada->verifica();
    TEscutaParada escuta(m_parada);
    const QString cnf = arquivoOpcoes();
    // A name that leads nowhere (absent, or a link to nothing) leaves the
    // library's defaults; anything else there must pass the rule.
    const bool temArquivo = QFileInfo::exists(cnf);
    TPedidoTls tls;
    if (temArquivo) {
        // One reading answers both: every file the library will open, and
        // what they ask of TLS.
        const TLeituraOpcoes leitura = leArquivoOpcoes(cnf, m_pasta, gruposCliente());
        recusaSeAberto(leitura);
        if (leitura.defeito)
            throw *leitura.defeito;
        tls = lePedidoTls(leitura.opcoes);
    }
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
    QStringList falhasNaJanela;
    for (const int i : ordemTentativas(m_quantos, m_ultimoBom)) {
        const TServidor& s = lista[static_cast<size_t>(i)];
        try {
            m_mysql = conecta(cnf, temArquivo, tls, &s);
        } catch (const ErroBanco& e) {
            if (!passaAoSeguinte(e.codigo()))
                throw ErroBanco(
                    e.codigo(), QStringLiteral("Central server %1: %2").arg(s.nome(), e.mensagem()),
                    QStringLiteral("Servidor central %1: %2").arg(s.nome(), e.naJanela()));
            falhas << QStringLiteral("%1: %2").arg(s.nome(), e.mensagem());
            falhasNaJanela << QStringLiteral("%1: %2").arg(s.nome(), e.naJanela());
            continue;
        }
        m_ultimoBom = m_atual = i;
        m_servidorAtual = s.nome();
        for (const QString& f : falhasNaJanela)
            m_pulados << QStringLiteral("Servidor central ") + f;
        return;
    }
    // The error names every server; nothing is left to report later.
    m_pulados.clear();
    throw Erro(QStringLiteral("No connection to any of the central servers (%1, group [norvaleip], "
                              "servidores): %2")
                   .arg(cnf, falhas.join(QStringLiteral("; "))),
               QStringLiteral("Sem conexão com nenhum dos servidores centrais (%1, grupo "
                              "[norvaleip], servidores): %2")
                   .arg(cnf, falhasNaJanela.join(QStringLiteral("; "))));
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
    instalaEsperaSocket(m.get());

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
        QString diagnostico;
        const QString texto =
            servidor ? Mensagens::erroBanco(codigo, cliente)
                     : explicaFalhaDeConexao(codigo, cliente, cnf, temArquivo, relogio.elapsed(),
                                             m_limites.conexaoS, &diagnostico);
        const QString tlsFalhou = motivoFalhaTls(tls, codigo, cliente, cnf);
        // The journal gets the client's own words and where its settings
        // came from; the window the diagnosis in Portuguese.
        QString mensagem = cliente;
        if (!servidor)
            mensagem +=
                temArquivo
                    ? QStringLiteral(" (%1; settings in %2, group [client])").arg(diagnostico, cnf)
                    : QStringLiteral(" (%1; no %2: the client library's defaults)")
                          .arg(diagnostico, cnf);
        if (!tlsFalhou.isEmpty())
            mensagem = QStringLiteral("TLS required by %1 failed: %2").arg(tls.lista(), mensagem);
        throw ErroBanco(codigo, mensagem,
                        tlsFalhou.isEmpty() ? texto : tlsFalhou + QLatin1Char(' ') + texto);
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
    TEscutaParada escuta(m_parada);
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

void TConexao::falha(unsigned int codigo, const QString& mensagem, const QString& comando) {
    // Whatever the library made of an abandoned wait, it was the stop.
    if (m_parada && m_parada->pedida()) {
        fechar();
        throw TParadaPedida();
    }
    // A refusal for want of a right says which one, and how the site gets it.
    if (const auto falta = explicaFaltaDeDireito(
            codigo, mensagem, m_mysql && m_mysql->db ? QString::fromUtf8(m_mysql->db) : QString(),
            comando))
        throw ErroBanco(codigo, falta->mensagem, falta->naJanela);
    if (!passaAoSeguinte(codigo))
        throw ErroBanco(codigo, mensagem, Mensagens::erroBanco(codigo, mensagem));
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
    throw ErroBanco(codigo, mensagem, Mensagens::erroBanco(codigo, mensagem));
}

bool TConexao::outroServidorPossivel(unsigned int codigo, int tentativas) const {
    return m_temLista && tentativas < m_quantos && passaAoSeguinte(codigo);
}

void relancaComJanela(const std::exception& e, const QString& naJanela) {
    if (const auto* banco = dynamic_cast<const ErroBanco*>(&e))
        throw ErroBanco(banco->codigo(), banco->mensagem(), naJanela);
    throw Erro(mensagemDe(e), naJanela);
}
