#pragma once

#include "Configuracoes.h"
#include "Consulta.h"
#include "Logs.h"
#include "PathFotos.h"
#include "UltimoEndereco.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class IClienteHttp;
class TParada;

/// What one publication cycle did. The cycle only reports it; the scheduler
/// shows it and decides which timer runs next.
struct TDesfecho {
    enum Tipo {
        Nada,       ///< nothing to publish (same address, no account, detection failed:
                    ///< then `erro` holds why, as logged after "Erro ip: ")
        Adotado,    ///< `endereco` was published (or there was no base) and adopted
        Off,        ///< a forced cycle found no address: "off" adopted, nothing
                    ///< written, `endereco` empty; `erro` holds why, as logged
                    ///< after "Erro ip: "
        SemConexao, ///< the connection could not be opened; `erro` holds why (logged)
        Falhou,     ///< an error left the cycle; `erro` holds its message
    };
    Tipo tipo = Nada;
    QString endereco;
    QString erro;
    QString erroNaJanela = {}; ///< `erro` worded for a window and salva.log (Portuguese)
    QDateTime quando;          ///< when the cycle ended; the scheduler sets it
    /// The listed central server that took the publication ("host:porta");
    /// empty without a list of servers.
    QString servidor = {};
    /// Listed central servers passed over since the previous cycle (the
    /// start-up's open included), each as "Servidor central host:porta: why".
    QStringList pulados = {};
    /// Notices for the journal met since the previous cycle (English), such
    /// as a TLS session that does not check the server's name.
    QStringList notas = {};
    /// The settings files the folder lacks (system.cfg, bases.cfg): only the
    /// configuration dialog writes them, so the folder is not configured yet.
    QStringList faltam = {};
};

/// The engine side of the main controller: the settings in memory, the
/// central connection, the last published address and the publication cycle.
class TMotor {
public:
    /// `pastaPrograma` holds the settings, the logs and norvaleip.cnf.
    TMotor(QString pastaPrograma, IClienteHttp& http);
    TMotor(const TMotor&) = delete;
    TMotor& operator=(const TMotor&) = delete;

    /// One publication cycle. `s` is what callers pass (`ultimo`) and is not
    /// used; `forca` 1 publishes even an unchanged address. Raises Erro when
    /// a statement fails; `ultimo` then stays as it was.
    TDesfecho arruma(const TUltimoEndereco& s, quint8 forca);

    /// Detects the public address: fixed, test file, or the echo services
    /// (`url`, then `urlsReserva`).
    QString pega_ip();

    /// The stop the cycle watches (null for none): handed to the HTTP client
    /// and to the central connection. A cycle it ends raises TParadaPedida.
    void defineParada(const TParada* parada);

    /// Reads the echo services from `endereco_ip` on the open connection, in
    /// the order the server returns the rows, at most URLS_MAXIMO: the first
    /// into `url` (empty when there is no row), the others into
    /// `urlsReserva`. Raises Erro when the query fails; nothing changes then.
    void leUrls();
    /// Echo services kept: a few fallbacks, and a table of any size still
    /// costs one small read.
    static constexpr int URLS_MAXIMO = 5;

    /// Runs `passo` on the central connection, opening it first when it is
    /// closed (abreComFechamento with the two prefixes). With a list of
    /// servers, a server whose state ends the step is left and the step runs
    /// again on the next one, each server at most once. Returns false when
    /// no open succeeded (logged; `*erro` holds why); any other error of the
    /// step reaches the caller. When servers were passed over on the way,
    /// salva.log gets `prefixoAbertura` + `textoPulados(pulados, server)`,
    /// and they are kept for `tomaPulados`.
    bool noServidorCentral(const std::function<void()>& passo, const QString& prefixoFechamento,
                           const QString& prefixoAbertura, QString* erro,
                           QString (*textoPulados)(const QStringList&, const QString&),
                           QString* erroNaJanela = nullptr);
    /// The servers passed over since the last call, and forgets them.
    QStringList tomaPulados() { return std::exchange(m_pulados, {}); }
    /// Notices for the journal (English) since the last call, and forgets
    /// them.
    QStringList tomaNotas() { return std::exchange(m_notas, {}); }

    /// Loads system.cfg into the settings and `intervaloMs`. A refresh
    /// interval the dialog could not have set raises Erro naming system.cfg
    /// after the other settings took their values, and `intervaloMs` falls
    /// back to 300 s; so does a system.cfg that cannot be read.
    void ler_configuracoes();
    /// Takes settings the scheduler already holds (a saved choice of the
    /// configuration dialog) as if ler_configuracoes had read them.
    void adotaConfiguracoes(const TConfiguracoes& c);
    /// The settings in memory; `lidas` once system.cfg (or its absence)
    /// ever gave them.
    const TConfiguracoes& configuracoes() const { return m_config; }

    const QString& pasta() const { return m_pasta; }
    const TLogs& logs() const { return m_logs; }

    /// The address last published (`ultimo`): what the next cycle compares
    /// with, and what ultimo_ip.cfg keeps between runs.
    const TUltimoEndereco& ultimoIp() const { return ultimo; }
    void adotaUltimo(const TUltimoEndereco& u) { ultimo = u; }
    /// The central connection (`Database1`), opened and closed by the
    /// scheduler and handed to the configuration dialog.
    TConexao& conexao() { return Database1; }

private:
    friend class TAcessoMotor; // tests: the settings and the echo URLs in memory

    QString url;
    /// Echo services tried in order when `url` fails.
    QStringList urlsReserva;
    TConfiguracoes m_config;
    TUltimoEndereco ultimo;

    TConexao Database1;
    TConsulta Quecon;

private:
    void publicaComConflitos(const QString& endereco);
    void publica(const QString& endereco);
    void atualiza_bases(const QString& endereco, const QStringList& chaves, QStringList& avisos);
    void atualiza_path_fotos(const QString& endereco, QStringList& avisos);
    void avisa(const QStringList& avisos) const;
    QStringList arquivosQueFaltam() const;

    QString m_pasta;
    IClienteHttp& m_http;
    TLogs m_logs;
    QString m_erroDeteccao;         // why the latest pega_ip gave "off"
    QString m_erroDeteccaoNaJanela; // the same, as salva.log has it
    QStringList m_pulados;          // servers passed over, until the next cycle reports them
    QStringList m_notas;            // journal notices, until the next cycle reports them
};
