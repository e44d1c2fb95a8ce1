#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

/// One desktop copy per program folder: two copies in one folder would both
/// publish, and the last to end would write its own ultimo_ip.cfg over the
/// other's. The first copy holds a lock named after the folder and listens
/// for later copies; a later copy asks it to bring its window forward and
/// ends. The lock is an flock(2), so a copy that dies leaves no stale lock;
/// the copy that held it removes the lock file when it ends.
class TCopiaUnica : public QObject {
    Q_OBJECT
public:
    /// Tries the folder's lock at once.
    explicit TCopiaUnica(const QString& pastaPrograma, QObject* pai = nullptr);
    ~TCopiaUnica() override;

    /// True when no other copy runs in the folder; this one then listens.
    bool primeira() const { return m_primeira; }

    /// For a later copy: asks the running one to show its window, waiting up
    /// to `esperaMs` for it to listen (it may be starting too). False when it
    /// could not be reached, as when another user's session runs it.
    bool pedeParaMostrar(int esperaMs = 3000) const;

signals:
    /// A later copy asked this one to show its window.
    void pedidoParaMostrar();

private:
    void atende();

    QString m_nomeServidor;
    QByteArray m_arquivo;
    int m_trava = -1;
    bool m_dono = false; ///< holds the lock on the file under its name
    bool m_primeira = true;
    QLocalServer* m_servidor = nullptr;
};
