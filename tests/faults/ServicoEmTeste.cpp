/*
 * Runs a private copy of the service binary as a child process and lets a test watch it from
 * outside: readiness through a notification socket, errors through a stderr file, results through
 * the database. The constructor prepares the folder, inicia() launches and waits, and para() ends
 * the process and yields its exit code. Changes to the launch, such as `antes`, must be made
 * before inicia().
 */
#include "ServicoEmTeste.h"
#include "ServidorHttp.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

ServicoEmTeste::ServicoEmTeste(const QString& binarioOriginal)
    : m_notificacao(m_saidas.arquivo("notify.sock")) {
    m_binario = pasta.arquivo("NorvaleIPService");
    if (!QFile::copy(binarioOriginal, m_binario))
        throw std::runtime_error("cannot copy the service binary");
    // canonicalFilePath() gives an empty string for a file that does not exist, so this has to
    // follow the copy.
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
    // With `antes` = {"a", "b"} the program is a, and its arguments are b and the binary's path.
    if (antes.isEmpty())
        m_processo.start(m_binario, {});
    else
        m_processo.start(antes.first(), antes.mid(1) << m_binario);
    // The wait below also ends when the process dies, so a failed start does not use up the 60 s;
    // the last rodando() turns it into false.
    if (!m_processo.waitForStarted(10000))
        return false;
    // The start-up cycle may wait on a connect or an echo request first.
    return esperaAte([&] { return m_notificacao.estados().contains("READY=1") || !rodando(); },
                     60000) &&
           rodando();
}

int ServicoEmTeste::para() {
    m_processo.terminate();
    // After a timeout the process still runs; the destructor kills it.
    if (!m_processo.waitForFinished(30000) || m_processo.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_processo.exitCode();
}

QString ServicoEmTeste::erros() const {
    return m_saidas.existe("stderr") ? QString::fromUtf8(m_saidas.le("stderr")) : QString();
}

QString ipDaLoja() {
    return SqlTeste().valor(QStringLiteral("SELECT ip FROM ips_filiais WHERE filial = 1"));
}

void confereQuePublicaSemVigia(ServicoEmTeste& servico, ServidorHttp& eco, const QString& primeiro,
                               const QString& segundo, const QString& aviso) {
    ASSERT_TRUE(servico.inicia()) << servico.erros().toStdString();
    ASSERT_TRUE(esperaAte([&] { return ipDaLoja() == primeiro; }, 30000))
        << servico.erros().toStdString();
    eco.responde(200, corpoEco(segundo.toLatin1()));
    ASSERT_TRUE(esperaAte([&] { return ipDaLoja() == segundo; }, 30000))
        << servico.erros().toStdString();
    // Counted once `segundo` is stored: two more requests mean that further cycles ran, so a
    // warning repeated per cycle would show in the count below.
    const int pedidos = eco.pedidos();
    ASSERT_TRUE(esperaAte([&] { return eco.pedidos() >= pedidos + 2; }, 30000));
    EXPECT_EQ(servico.erros().count(aviso), 1) << servico.erros().toStdString();
}
