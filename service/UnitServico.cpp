#include "UnitServico.h"
#include "NomesArquivos.h"

#include "Erro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

TNorvaleIPServico* NorvaleIPServico = nullptr;

namespace {
void ServiceController(TCodigoControle codigo) {
    if (NorvaleIPServico)
        NorvaleIPServico->Controller(codigo);
}
} // namespace

TNorvaleIPServico::TNorvaleIPServico(TControlador& controlador, IGerenciadorServico& gerenciador,
                                     IAvisos& avisos)
    : m_controlador(controlador), m_gerenciador(gerenciador), m_avisos(avisos) {
    NorvaleIPServico = this;
    QObject::connect(
        &m_controlador, &TControlador::cicloConcluido, &m_controlador,
        [this](const TDesfecho& desfecho) { m_gerenciador.avisaStatus(textoStatus(desfecho)); });
}

QString TNorvaleIPServico::textoStatus(const TDesfecho& d) {
    const QString quando = d.quando.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString primeiraLinha =
        d.erro.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
    switch (d.tipo) {
    case TDesfecho::Adotado:
        m_publicado = QStringLiteral("Published %1 at %2").arg(d.endereco, quando) +
                      (d.servidor.isEmpty() ? QString() : QStringLiteral(" on ") + d.servidor);
        return m_publicado;
    case TDesfecho::Nada:
        return m_publicado.isEmpty() ? QStringLiteral("Nothing to publish at %1").arg(quando)
                                     : m_publicado;
    case TDesfecho::Off:
        return QStringLiteral("No public address found at %1 (see salva.log); retrying in 10 s")
            .arg(quando);
    case TDesfecho::SemConexao:
        return QStringLiteral("Cannot connect to the central database at %1: %2")
            .arg(quando, primeiraLinha);
    case TDesfecho::Falhou:
        return QStringLiteral("Cycle failed at %1: %2").arg(quando, primeiraLinha);
    }
    return m_publicado;
}

TNorvaleIPServico::~TNorvaleIPServico() {
    if (NorvaleIPServico == this)
        NorvaleIPServico = nullptr;
}

TDefinicaoServico TNorvaleIPServico::definicao() const {
    return {Name, DisplayName, QCoreApplication::applicationFilePath()};
}

TServiceController TNorvaleIPServico::GetServiceController() const {
    return &ServiceController;
}

void TNorvaleIPServico::Controller(TCodigoControle codigo) {
    switch (codigo) {
    case TCodigoControle::Inicia:
        ServiceStart();
        break;
    case TCodigoControle::Para:
        ServiceStop();
        break;
    }
}

void TNorvaleIPServico::ServiceStart() {
    // The manager's request may come from outside the loop; the scheduler's
    // state and timers belong to the main thread.
    TControlador* controlador = &m_controlador;
    QMetaObject::invokeMethod(
        controlador, [controlador] { controlador->ServiceStartNoLaco(); }, Qt::QueuedConnection);
}

void TNorvaleIPServico::ServiceStop() {
    QFile::remove(arquivoDaPasta(m_controlador.pasta(), NomesArquivos::MARCADOR_SERVICO));
    m_gerenciador.avisaParando();
    QCoreApplication::exit(0);
}

void TNorvaleIPServico::instala() {
    m_gerenciador.instala(definicao());
}

void TNorvaleIPServico::desinstala() {
    m_gerenciador.desinstala(definicao());
}

int TNorvaleIPServico::executa() {
    try {
        if (!m_gerenciador.conecta(GetServiceController())) {
            m_avisos.relataErro(Name +
                                QStringLiteral(": not started by the service manager; "
                                               "start it with: ") +
                                m_gerenciador.comoIniciar(definicao()));
            return 1;
        }
    } catch (const std::exception& e) {
        m_avisos.relataErro(mensagemDe(e));
        return 1;
    }
    // The start-up cycle ran before the manager was listening.
    if (!m_controlador.ultimoDesfecho().quando.isNull())
        m_gerenciador.avisaStatus(textoStatus(m_controlador.ultimoDesfecho()));
    return QCoreApplication::exec();
}
