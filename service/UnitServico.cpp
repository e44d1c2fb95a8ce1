#include "UnitServico.h"

#include "Erro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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
    QFile::remove(QDir(m_controlador.pasta()).filePath(QStringLiteral("servico_iniciado.txt")));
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
    return QCoreApplication::exec();
}
