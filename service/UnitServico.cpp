#include "UnitServico.h"
#include "NomesArquivos.h"

#include "Erro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

TOpcoesControlador TNorvaleIPServico::opcoesDoControlador(TParada& parada) {
    return {.servico = true, .relataFalhasDeCiclo = false, .parada = &parada};
}

TNorvaleIPServico::TNorvaleIPServico(TControlador& controlador, TParada& parada,
                                     IGerenciadorServico& gerenciador, IAvisos& avisos)
    : m_controlador(controlador), m_parada(parada), m_gerenciador(gerenciador), m_avisos(avisos) {
    // The engine watches the stop; the manager asks it the moment its
    // request arrives. Every cycle's outcome is reported here, once.
    m_gerenciador.defineParada(&m_parada);
    QObject::connect(&m_controlador, &TControlador::cicloConcluido, &m_controlador,
                     [this](const TDesfecho& desfecho) { relataCiclo(desfecho); });
}

namespace {
// Which failure a cycle met, empty for none. Two cycles meet the same
// failure when only numbers differ (elapsed times, counts, the address in a
// bad reply): a failure that repeats every cycle is one failure.
QString falhaDe(const TDesfecho& d) {
    QString tipo;
    switch (d.tipo) {
    case TDesfecho::Adotado:
        return QString();
    case TDesfecho::Nada:
    case TDesfecho::Off:
        if (d.erro.isEmpty())
            return QString();
        tipo = QStringLiteral("ip");
        break;
    case TDesfecho::SemConexao:
        tipo = QStringLiteral("connect");
        break;
    case TDesfecho::Falhou:
        tipo = QStringLiteral("statement");
        break;
    }
    QString texto = d.erro;
    texto.replace(QRegularExpression(QStringLiteral("[0-9]+")), QStringLiteral("#"));
    return tipo + QLatin1Char(':') + texto;
}

QString textoPublicado(const TDesfecho& d) {
    return QStringLiteral("Published %1 at %2")
               .arg(d.endereco, d.quando.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) +
           (d.servidor.isEmpty() ? QString() : QStringLiteral(" on ") + d.servidor);
}
} // namespace

void TNorvaleIPServico::relataCiclo(const TDesfecho& desfecho) {
    // The last publication stays on the status until something goes wrong.
    if (desfecho.tipo == TDesfecho::Adotado)
        m_publicado = textoPublicado(desfecho);
    const QString status = textoStatus(desfecho);
    m_gerenciador.avisaStatus(status);
    const QString falha = falhaDe(desfecho);
    const bool outroServidor = desfecho.tipo == TDesfecho::Adotado &&
                               !desfecho.servidor.isEmpty() && !m_servidor.isEmpty() &&
                               desfecho.servidor != m_servidor;
    // Listed servers passed over on the way are named once, whatever else
    // the line says.
    const QString pulados =
        desfecho.pulados.isEmpty()
            ? QString()
            : QStringLiteral(" (passed over: %1)").arg(desfecho.pulados.join(QStringLiteral("; ")));
    if (falha.isEmpty()) {
        if (!m_falha.isEmpty())
            m_avisos.registra(QStringLiteral("Recovered: %1%2").arg(status, pulados));
        else if (outroServidor)
            m_avisos.registra(QStringLiteral("Central server changed from %1: %2%3")
                                  .arg(m_servidor, status, pulados));
        else if (!pulados.isEmpty())
            m_avisos.registra(status + pulados);
    } else if (falha != m_falha) {
        // The status keeps the first line; the journal takes the whole text.
        const QString resto =
            desfecho.erro.section(QRegularExpression(QStringLiteral("[\r\n]+")), 1).trimmed();
        m_avisos.relataErro(resto.isEmpty() ? status : status + QStringLiteral(" | ") + resto);
    }
    for (const QString& nota : desfecho.notas)
        m_avisos.registra(nota);
    m_falha = falha;
    if (desfecho.tipo == TDesfecho::Adotado && !desfecho.servidor.isEmpty())
        m_servidor = desfecho.servidor;
}

QString TNorvaleIPServico::textoStatus(const TDesfecho& d) const {
    const QString quando = d.quando.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString primeiraLinha =
        d.erro.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
    // Timer4 is armed only by a forced cycle that newly found "off"; the
    // retry that finds "off" again arms nothing.
    const bool retry = m_controlador.agenda().armado[std::size_t(TTimer::T4)];
    const QString tentaDeNovo =
        retry ? QStringLiteral("; retrying in %1 s").arg(m_controlador.intervaloRetry() / 1000)
              : QString();
    switch (d.tipo) {
    case TDesfecho::Adotado:
        return textoPublicado(d);
    case TDesfecho::Nada:
        if (!d.erro.isEmpty())
            return QStringLiteral("No public address found at %1: %2%3")
                .arg(quando, primeiraLinha, tentaDeNovo);
        if (!d.faltam.isEmpty())
            return QStringLiteral("Nothing to publish at %1: the folder is not configured yet "
                                  "(%2 missing; the configuration dialog writes them)")
                .arg(quando, d.faltam.join(QStringLiteral(", ")));
        return m_publicado.isEmpty() ? QStringLiteral("Nothing to publish at %1").arg(quando)
                                     : m_publicado;
    case TDesfecho::Off:
        return QStringLiteral("No public address found at %1: %2%3")
            .arg(quando, primeiraLinha.isEmpty() ? QStringLiteral("see salva.log") : primeiraLinha,
                 tentaDeNovo);
    case TDesfecho::SemConexao:
        return QStringLiteral("Cannot connect to the central database at %1: %2")
            .arg(quando, primeiraLinha);
    case TDesfecho::Falhou:
        return QStringLiteral("Cycle failed at %1: %2").arg(quando, primeiraLinha);
    }
    return m_publicado;
}

TNorvaleIPServico::~TNorvaleIPServico() {
    m_gerenciador.defineParada(nullptr);
}

TDefinicaoServico TNorvaleIPServico::definicao() const {
    return {Name, DisplayName, QCoreApplication::applicationFilePath()};
}

TServiceController TNorvaleIPServico::GetServiceController() {
    return [this](TCodigoControle codigo) { Controller(codigo); };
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
        controlador, [controlador] { controlador->iniciaServico(); }, Qt::QueuedConnection);
}

void TNorvaleIPServico::ServiceStop() {
    m_parada.pede();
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
    // The start-up (and its cycle) ran before the manager was listening, and
    // its cycle's outcome was left for this report. An open that reached no
    // server already went to the journal with the start-up's own message:
    // the status alone tells it now.
    const TDesfecho& inicio = m_controlador.ultimoDesfecho();
    if (!inicio.quando.isNull()) {
        if (inicio.tipo == TDesfecho::SemConexao)
            m_falha = falhaDe(inicio);
        relataCiclo(inicio);
    }
    return QCoreApplication::exec();
}
