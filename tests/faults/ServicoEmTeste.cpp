#include "ServicoEmTeste.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool esperaAte(const std::function<bool()>& condicao, int ms) {
    QDeadlineTimer prazo(ms);
    while (!condicao()) {
        if (prazo.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

SocketNotificacao::SocketNotificacao(const QString& caminho)
    : m_caminho(QFile::encodeName(caminho)) {
    m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    std::strncpy(endereco.sun_path, m_caminho.constData(), sizeof endereco.sun_path - 1);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0)
        throw std::runtime_error("cannot bind the notification socket");
}

SocketNotificacao::~SocketNotificacao() {
    close(m_fd);
}

const QList<QByteArray>& SocketNotificacao::estados() {
    char buf[4096];
    ssize_t n;
    while ((n = recv(m_fd, buf, sizeof buf, 0)) > 0)
        for (const QByteArray& l : QByteArray(buf, int(n)).split('\n'))
            if (!l.isEmpty())
                m_estados << l;
    return m_estados;
}

ServicoEmTeste::ServicoEmTeste(const QString& binarioOriginal)
    : m_notificacao(m_saidas.arquivo("notify.sock")) {
    m_binario = pasta.arquivo("NorvaleIPService");
    if (!QFile::copy(binarioOriginal, m_binario))
        throw std::runtime_error("cannot copy the service binary");
    m_binario = QFileInfo(m_binario).canonicalFilePath();
    gravaCnf(pasta);
}

ServicoEmTeste::~ServicoEmTeste() {
    if (m_processo.state() != QProcess::NotRunning) {
        m_processo.kill();
        m_processo.waitForFinished(10000);
    }
}

bool ServicoEmTeste::inicia() {
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    // Reports must reach stderr, as they do outside the journal.
    ambiente.remove(QStringLiteral("JOURNAL_STREAM"));
    ambiente.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromUtf8(m_notificacao.caminho()));
    m_processo.setProcessEnvironment(ambiente);
    m_processo.setStandardOutputFile(m_saidas.arquivo("stdout"));
    m_processo.setStandardErrorFile(m_saidas.arquivo("stderr"));
    m_processo.start(m_binario, {});
    if (!m_processo.waitForStarted(10000))
        return false;
    // The start-up cycle may wait on a connect or an echo request first.
    return esperaAte([&] { return m_notificacao.estados().contains("READY=1") || !rodando(); },
                     60000) &&
           rodando();
}

int ServicoEmTeste::para() {
    m_processo.terminate();
    if (!m_processo.waitForFinished(30000) || m_processo.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_processo.exitCode();
}

QString ServicoEmTeste::erros() const {
    return m_saidas.existe("stderr") ? QString::fromUtf8(m_saidas.le("stderr")) : QString();
}
