#pragma once

#include "Ambiente.h"
#include "SocketNotificacao.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

class ServidorHttp;

/// A copy of the real NorvaleIPService in a fresh program folder, run as
/// systemd runs it, with stdout and stderr kept in files outside that
/// folder (the folder itself may be made unwritable).
class ServicoEmTeste {
public:
    explicit ServicoEmTeste(const QString& binarioOriginal);
    ~ServicoEmTeste();
    ServicoEmTeste(const ServicoEmTeste&) = delete;
    ServicoEmTeste& operator=(const ServicoEmTeste&) = delete;

    /// Starts the binary; true once it told the manager it is ready.
    bool inicia();
    bool rodando() const { return m_processo.state() == QProcess::Running; }
    /// SIGTERM; the exit code of a normal exit, -1 for a crash or no exit.
    int para();

    /// The syslog copy on stderr: every error the service reported.
    QString erros() const;
    QList<QByteArray> estados() { return m_notificacao.estados(); }

    /// Program and arguments that run the binary (given last) in a
    /// changed setting, such as a sandbox or a network namespace.
    QStringList antes;
    /// The process id of the running binary (or of what `antes` runs).
    qint64 pid() const { return m_processo.processId(); }

    PastaTemp pasta;

private:
    PastaTemp m_saidas;
    SocketNotificacao m_notificacao;
    QString m_binario;
    QProcess m_processo;
};

/// The address the central row of the sample shop (filial 1) holds.
QString ipDaLoja();

/// A service started without one of its watchers still publishes at its
/// refresh interval: `primeiro` (what `eco` answers at the start), then
/// `segundo` once `eco` answers it, then two more echo requests; and it
/// said `aviso` exactly once. Starts the service; fatal failures return.
void confereQuePublicaSemVigia(ServicoEmTeste& servico, ServidorHttp& eco, const QString& primeiro,
                               const QString& segundo, const QString& aviso);
