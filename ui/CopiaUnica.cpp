#include "CopiaUnica.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray PEDIDO = "abrir\n";

// The same folder reached through a link is the same folder.
QString chaveDa(const QString& pasta) {
    const QFileInfo info(pasta);
    const QString canonica = info.canonicalFilePath();
    const QString caminho = canonica.isEmpty() ? info.absoluteFilePath() : canonica;
    return QString::fromLatin1(
        QCryptographicHash::hash(caminho.toUtf8(), QCryptographicHash::Sha256).toHex().left(20));
}
} // namespace

TCopiaUnica::TCopiaUnica(const QString& pastaPrograma, QObject* pai) : QObject(pai) {
    const QString chave = chaveDa(pastaPrograma);
    // The lock is shared by every user of the machine, so that a second
    // session cannot publish beside the first; the socket that carries the
    // request to show the window is each user's own.
    m_nomeServidor = QStringLiteral("norvaleip-%1-%2").arg(chave).arg(getuid());
    const QByteArray arquivo = QFile::encodeName(
        QDir(QDir::tempPath()).filePath(QStringLiteral("norvaleip-%1.lock").arg(chave)));
    m_arquivo = arquivo;
    // The copy that holds the lock removes the file when it ends. A copy that
    // opened the file just before that and locks it afterwards holds a file
    // no longer under the name: it tries again with the one there now.
    for (int tentativa = 0;; ++tentativa) {
        // Opened read-only: flock needs no write access, so any user can take
        // a lock file that another user created. Never through a link.
        m_trava = ::open(arquivo.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_trava < 0)
            return; // no lock to be had (a broken temporary folder): publishing wins
        struct stat st {};
        if (fstat(m_trava, &st) == 0 && st.st_uid == geteuid())
            fchmod(m_trava, 0644); // whatever the umask, other users must open it
        if (flock(m_trava, LOCK_EX | LOCK_NB) != 0) {
            m_primeira = errno != EWOULDBLOCK;
            if (!m_primeira)
                return;
            break; // no locking here at all: publishing wins
        }
        struct stat nome {};
        if (tentativa >= 8 || (::stat(arquivo.constData(), &nome) == 0 &&
                               nome.st_dev == st.st_dev && nome.st_ino == st.st_ino)) {
            m_dono = true;
            break;
        }
        ::close(m_trava);
        m_trava = -1;
    }
    m_servidor = new QLocalServer(this);
    m_servidor->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that died; the lock says none runs now.
    QLocalServer::removeServer(m_nomeServidor);
    if (m_servidor->listen(m_nomeServidor))
        connect(m_servidor, &QLocalServer::newConnection, this, &TCopiaUnica::atende);
}

TCopiaUnica::~TCopiaUnica() {
    if (m_servidor)
        m_servidor->close();
    if (m_trava >= 0) {
        // Still holding the lock, so no other copy owns this file. In a
        // sticky temporary folder only its creator may remove it; another
        // user's copy leaves it for the next one.
        if (m_dono)
            ::unlink(m_arquivo.constData());
        ::close(m_trava); // releases the lock
    }
}

void TCopiaUnica::atende() {
    while (QLocalSocket* s = m_servidor->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            if (!s->canReadLine())
                return;
            if (s->readLine(64) == PEDIDO)
                emit pedidoParaMostrar();
            s->disconnectFromServer();
        });
    }
}

bool TCopiaUnica::pedeParaMostrar(int esperaMs) const {
    const QDeadlineTimer prazo(esperaMs);
    do {
        QLocalSocket s;
        s.connectToServer(m_nomeServidor);
        if (s.waitForConnected(200)) {
            s.write(PEDIDO);
            const bool enviado = s.waitForBytesWritten(1000);
            s.disconnectFromServer();
            return enviado;
        }
        QThread::msleep(100);
    } while (!prazo.hasExpired());
    return false;
}
