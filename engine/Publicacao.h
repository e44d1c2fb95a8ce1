#pragma once

#include "BancoDados.h"
#include "Logs.h"
#include "PathFotos.h"

#include <QString>
#include <QStringList>

class IClienteHttp;

/// The engine side of the main controller: the settings in memory, the
/// central connection, the last published address and the publication cycle.
class TMotor {
public:
    /// `pastaPrograma` holds the settings, the logs and norvaleip.cnf.
    TMotor(QString pastaPrograma, IClienteHttp& http);
    virtual ~TMotor() = default;
    TMotor(const TMotor&) = delete;
    TMotor& operator=(const TMotor&) = delete;

    /// One publication cycle. `s` is what callers pass (`ultimo`) and is not
    /// used; `forca` 1 publishes even an unchanged address.
    void arruma(const QString& s, quint8 forca);

    /// Detects the public address: fixed, test file, or the echo service.
    QString pega_ip();

    /// Loads system.cfg into the settings and the interval of the periodic timer.
    void ler_configuracoes();

    const QString& pasta() const { return m_pasta; }
    const TLogs& logs() const { return m_logs; }

    QString url;
    QString ip_fixo;
    QString aluguel;
    QString troca_http = QStringLiteral("N");
    QString ultimo;

    TConexao Database1;
    TConsulta Quecon;

protected:
    /// Shows an adopted address (label and relay field on the desktop).
    virtual void mostra_ultimo(const QString& /*endereco*/) {}
    /// Receives the refresh interval that ler_configuracoes read.
    virtual void define_intervalo(int /*ms*/) {}
    virtual int intervalo_atual() const { return 2000; }

private:
    void publica(const QString& endereco);
    void atualiza_bases(const QString& endereco, const QStringList& chaves, QStringList& avisos);
    void atualiza_path_fotos(const QString& endereco, QStringList& avisos);
    void avisa(const QStringList& avisos) const;

    QString m_pasta;
    IClienteHttp& m_http;
    TLogs m_logs;
};
