#pragma once

#include "Erro.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

struct st_mysql;
class TParada;
struct TServidor;
struct TPedidoTls;

/// An error of the client library or the server, with its number (0 when
/// none applies), so that a caller can tell a lost server from a refusal.
class ErroBanco : public Erro {
public:
    ErroBanco(unsigned int codigo, const QString& mensagem, const QString& naJanela = {})
        : Erro(mensagem, naJanela), m_codigo(codigo) {}
    unsigned int codigo() const noexcept { return m_codigo; }

private:
    unsigned int m_codigo;
};

/// Raises `e` again with a window text: an ErroBanco keeps its number.
[[noreturn]] void relancaComJanela(const std::exception& e, const QString& naJanela);

/// Time limits of the central connection, in seconds. The server's own
/// statement limit sits a little under the client's read limit, so that the
/// server abandons a statement (and frees its row locks) by the time the
/// client gives up on it, and the client hears why.
struct TLimitesBanco {
    unsigned int conexaoS = 10;
    unsigned int leituraS = 30;
    unsigned int escritaS = 30;
    double comandoS = 28;
};

/// The central connection (`Database1`). Connection settings come from the
/// MySQL option file norvaleip.cnf in the program's folder, group [client],
/// read by the client library itself. Not opened on creation.
class TConexao {
public:
    /// `pastaPrograma`: folder holding norvaleip.cnf.
    explicit TConexao(QString pastaPrograma);
    ~TConexao();
    TConexao(const TConexao&) = delete;
    TConexao& operator=(const TConexao&) = delete;

    /// Opens the connection (the limits below, utf8mb4, strict column
    /// widths). Raises Erro with the client's message; refuses an option file
    /// that every user may read or write. Opening an open connection does
    /// nothing.
    ///
    /// With a list of servers (`servidores` in group [norvaleip]) the
    /// servers are tried in order from the one that last worked, moving on
    /// only when one cannot be reached or is not ready; an error the next
    /// server would repeat stops at once, naming the server. When all fail,
    /// one Erro names each server and its cause.
    void abrir();
    /// Whether norvaleip.cnf lists servers (read at the last open).
    bool temLista() const { return m_temLista; }
    /// The listed server of the open connection ("host:porta"), empty
    /// without a list or when closed.
    QString servidorAtual() const { return m_mysql ? m_servidorAtual : QString(); }
    /// The listed servers passed over since the last call, each as
    /// "Servidor central host:porta: why", and forgets them: those an open
    /// moved past, and those whose state ended a statement (the connection
    /// to them was closed then). Empty without a list.
    QStringList tomaPulados() { return std::exchange(m_pulados, {}); }
    /// Whether a step that failed with `codigo` after `tentativas` attempts
    /// may run again on another listed server: the error was of one server's
    /// state and some listed server has not been tried yet (each server at
    /// most once per step).
    bool outroServidorPossivel(unsigned int codigo, int tentativas) const;
    /// Limits for the next open.
    void defineLimites(const TLimitesBanco& limites) { m_limites = limites; }
    /// A stop (null for none) for the next open: no open or statement starts
    /// once it is asked, and one waiting on the server (connect, a locked
    /// row, a slow reply) is abandoned at once. Either raises TParadaPedida
    /// and closes the connection.
    void defineParada(const TParada* parada) { m_parada = parada; }
    const TParada* parada() const { return m_parada; }
    /// Closes the connection; closing a closed one does nothing.
    void fechar();
    bool estaAberta() const;

    /// Called with the client's message when the server reports a lost
    /// connection (client errors 2006 and 2013) during an operation:
    /// `Database1Recover`. The owner logs it.
    std::function<void(const QString&)> aoPerderConexao;

    st_mysql* handle() const { return m_mysql; }
    /// Raises Erro for the handle's last error; reports a lost connection
    /// first and closes the connection in that case.
    [[noreturn]] void falha();
    /// `comando`: the statement the server refused, when there is one.
    [[noreturn]] void falha(unsigned int codigo, const QString& mensagem,
                            const QString& comando = {});

    QString arquivoOpcoes() const;

private:
    st_mysql* conecta(const QString& cnf, bool temArquivo, const TPedidoTls& tls,
                      const TServidor* servidor);

    QString m_pasta;
    TLimitesBanco m_limites;
    const TParada* m_parada = nullptr;
    st_mysql* m_mysql = nullptr;
    bool m_temLista = false;
    int m_ultimoBom = -1;
    int m_atual = -1;
    int m_quantos = 0;
    QString m_servidorAtual;
    QStringList m_pulados;
};
