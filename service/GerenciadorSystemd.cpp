#include "GerenciadorSystemd.h"

#include "Ansi.h"
#include "Citacao.h"
#include "Erro.h"
#include "Parada.h"
#include "PastaServico.h"
#include "UnidadeSystemd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <syslog.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace {
// Written by the signal handler, which may do nothing but write one byte.
volatile sig_atomic_t g_pipeEscrita = -1;
// Asked from the handler too: the loop may be blocked in a cycle.
std::atomic<TParada*> g_parada{nullptr};

extern "C" void aoReceberParada(int) {
    const int salvo = errno;
    if (TParada* parada = g_parada.load())
        parada->pede();
    const char byte = 1;
    if (g_pipeEscrita >= 0)
        (void)!write(g_pipeEscrita, &byte, 1);
    errno = salvo;
}

QString nomeUnidade(const TDefinicaoServico& servico) {
    return servico.nome + QStringLiteral(".service");
}

void instalaParada(int sinal) {
    struct sigaction acao {};
    acao.sa_handler = aoReceberParada;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    sigaction(sinal, &acao, nullptr);
}

void notifica(const char* estado) {
    const int r = sd_notify(0, estado);
    if (r < 0)
        throw Erro(QStringLiteral("sd_notify %1 failed: %2")
                       .arg(QString::fromLatin1(estado), QString::fromLocal8Bit(strerror(-r))));
}
} // namespace

TGerenciadorSystemd::TGerenciadorSystemd(QString pastaUnidades, int limiteSystemctlMs)
    : m_pasta(std::move(pastaUnidades)), m_limiteMs(limiteSystemctlMs) {}

TGerenciadorSystemd::~TGerenciadorSystemd() {
    if (m_pipe[0] < 0)
        return;
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    g_pipeEscrita = -1;
    m_notificador.reset();
    close(m_pipe[0]);
    close(m_pipe[1]);
}

QString TGerenciadorSystemd::arquivoUnidade(const TDefinicaoServico& servico) const {
    return QDir(m_pasta).filePath(nomeUnidade(servico));
}

void TGerenciadorSystemd::ignoraSinaisAvulsos() {
    signal(SIGHUP, SIG_IGN);
    signal(SIGUSR1, SIG_IGN);
}

void TGerenciadorSystemd::systemctl(const QStringList& argumentos) const {
    executa(QStringLiteral("systemctl"), argumentos);
}

void TGerenciadorSystemd::executa(const QString& programa, const QStringList& argumentos) const {
    const QString comando = programa + QLatin1Char(' ') + argumentos.join(QLatin1Char(' '));
    QProcess p;
    p.start(programa, argumentos);
    if (!p.waitForStarted(m_limiteMs))
        throw Erro(comando + QStringLiteral(" could not be started: ") + p.errorString());
    if (!p.waitForFinished(m_limiteMs)) {
        p.kill();
        p.waitForFinished(5000);
        throw Erro(comando + QStringLiteral(" did not finish within %1 s").arg(m_limiteMs / 1000));
    }
    if (p.exitStatus() != QProcess::NormalExit)
        throw Erro(comando + QStringLiteral(" ended abnormally"));
    if (p.exitCode() != 0) {
        const QString saida = apara(QString::fromLocal8Bit(p.readAllStandardError()));
        throw Erro(comando + QStringLiteral(" failed with exit status %1").arg(p.exitCode()) +
                   (saida.isEmpty() ? QString() : QStringLiteral(": ") + saida));
    }
}

void TGerenciadorSystemd::instala(const TDefinicaoServico& servico) {
    // Everything is looked at before anything changes: only a folder of the
    // program's own, within the service's reach, may be handed to the group.
    recusaPastaAlheia(servico.executavel);
    TEntregaPasta entrega(servico.executavel);
    const QString arquivo = arquivoUnidade(servico);
    const bool existia = QFile::exists(arquivo);
    try {
        // The account first: the unit names it, and the folder is given to its group.
        executa(QStringLiteral("systemd-sysusers"),
                {QStringLiteral("--inline"), QString::fromUtf8(LINHA_SYSUSERS).trimmed()});
        executa(QStringLiteral("chgrp"), {CONTA_SERVICO, entrega.pasta()});
        // New files there inherit the group; members write logs and settings.
        executa(QStringLiteral("chmod"), {QStringLiteral("g+rwxs"), entrega.pasta()});
        // What the start-up cycle, run as root, already wrote there took root's
        // group: the service account must be able to rewrite it.
        entrega.daArquivos();

        QSaveFile f(arquivo);
        const QByteArray texto = textoUnidade(servico).toUtf8();
        if (!f.open(QIODevice::WriteOnly) || f.write(texto) != texto.size() || !f.commit())
            throw Erro(QStringLiteral("cannot write %1: %2").arg(arquivo, f.errorString()));
        QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                           QFile::ReadOther);
        systemctl({QStringLiteral("daemon-reload")});
        systemctl({QStringLiteral("enable"), nomeUnidade(servico)});
    } catch (...) {
        // A failed installation leaves no unit behind that would look
        // installed, and the folder as it found it.
        if (!existia)
            QFile::remove(arquivo);
        for (const QString& falha : entrega.desfaz())
            syslog(LOG_ERR, "%s", semControles(falha).toUtf8().constData());
        throw;
    }
    for (const QString& deixado : entrega.deixados())
        syslog(LOG_WARNING, "%s", semControles(deixado).toUtf8().constData());
}

void TGerenciadorSystemd::desinstala(const TDefinicaoServico& servico) {
    systemctl({QStringLiteral("disable"), nomeUnidade(servico)});
    const QString arquivo = arquivoUnidade(servico);
    QFile f(arquivo);
    if (f.exists() && !f.remove())
        throw Erro(QStringLiteral("cannot remove %1: %2").arg(arquivo, f.errorString()));
    systemctl({QStringLiteral("daemon-reload")});
}

bool TGerenciadorSystemd::conecta(TServiceController controlador) {
    if (qEnvironmentVariableIsEmpty("NOTIFY_SOCKET"))
        return false;
    if (m_pipe[0] < 0) {
        if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw Erro(QStringLiteral("cannot create the stop pipe: %1")
                           .arg(QString::fromLocal8Bit(strerror(errno))));
        g_pipeEscrita = m_pipe[1];
        // Ctrl-C in a terminal stops the service as cleanly as systemd does.
        instalaParada(SIGTERM);
        instalaParada(SIGINT);
        m_notificador = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
        connect(m_notificador.get(), &QSocketNotifier::activated, this,
                &TGerenciadorSystemd::recebeSinal);
    }
    m_controlador = controlador;
    controlador(TCodigoControle::Inicia);
    notifica("READY=1");
    syslog(LOG_NOTICE, "service started");
    alimentaWatchdog();
    return true;
}

void TGerenciadorSystemd::alimentaWatchdog() {
    uint64_t periodoUs = 0;
    // 0: not asked for, or asked of another process (WATCHDOG_PID).
    if (sd_watchdog_enabled(0, &periodoUs) <= 0 || periodoUs == 0)
        return;
    // Half the period: a feed may come late by a coarse timer's slack and
    // still be in time.
    const auto meioMs = static_cast<int>(std::clamp<uint64_t>(periodoUs / 2000, 1, INT_MAX));
    m_watchdog = std::make_unique<QTimer>();
    m_watchdog->setInterval(meioMs);
    connect(m_watchdog.get(), &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
    m_watchdog->start();
    sd_notify(0, "WATCHDOG=1");
    syslog(LOG_INFO, "watchdog fed every %d ms", meioMs);
}

void TGerenciadorSystemd::recebeSinal() {
    char bytes[64];
    while (read(m_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_controlador)
        m_controlador(TCodigoControle::Para);
}

void TGerenciadorSystemd::defineParada(TParada* parada) {
    g_parada.store(parada);
}

void TGerenciadorSystemd::avisaParando() {
    syslog(LOG_NOTICE, "service stopping");
    // The process ends either way; systemd only learns it a moment earlier.
    sd_notify(0, "STOPPING=1");
}

void TGerenciadorSystemd::avisaStatus(const QString& texto) {
    // One line: a line break would end the field and start another assignment.
    QString linha = texto.section(QLatin1Char('\n'), 0, 0);
    // And a NUL would end the whole message early.
    linha = semControles(linha.section(QLatin1Char('\r'), 0, 0));
    // A status is shown, never required: a manager that cannot be told loses nothing.
    sd_notify(0, (QStringLiteral("STATUS=") + linha).toUtf8().constData());
}

QString TGerenciadorSystemd::comoIniciar(const TDefinicaoServico& servico) const {
    return QStringLiteral("systemctl start ") + servico.nome;
}
