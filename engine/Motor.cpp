#include "Motor.h"

#include "AbreConexao.h"
#include "Ansi.h"
#include "ChavesBases.h"
#include "Citacao.h"
#include "ClienteHttp.h"
#include "Configuracoes.h"
#include "Erro.h"
#include "Mensagens.h"
#include "NomesArquivos.h"
#include "Parada.h"
#include "PedidoTls.h"
#include "PegaIp.h"
#include "ServidoresCentrais.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <chrono>
#include <thread>

namespace {
// Keys named in a log line; the count says how many more there were.
constexpr qsizetype chavesNoAviso = 5;
// Certification conflicts retried on a cluster, and the wait before each
// retry: short, and random so that two sites do not collide again.
constexpr int conflitosMaximos = 3;
constexpr int menorEsperaMs = 20;
constexpr int maiorEsperaMs = 200;
} // namespace

TMotor::TMotor(QString pastaPrograma, IClienteHttp& http)
    : Database1(pastaPrograma), Quecon(Database1), m_pasta(std::move(pastaPrograma)), m_http(http),
      m_logs(m_pasta) {
    Database1.aoPerderConexao = [this](const QString& mensagem) {
        m_logs.salva_log2(Prefixo::DATA8 + mensagem);
    };
}

QString TMotor::pega_ip() {
    return ::pega_ip(m_pasta, m_config.ip_fixo, QStringList{url} + urlsReserva, m_http, m_logs,
                     PRAZO_DETECCAO, &m_erroDeteccao, &m_erroDeteccaoNaJanela);
}

void TMotor::defineParada(const TParada* parada) {
    m_http.defineParada(parada);
    Database1.defineParada(parada);
}

void TMotor::leUrls() {
    Quecon.abrir(QStringLiteral("select endereco_ip from endereco_ip LIMIT %1").arg(URLS_MAXIMO));
    QStringList lidas;
    for (; !Quecon.fim(); Quecon.proximo())
        lidas << Quecon.campo(QStringLiteral("endereco_ip"));
    Quecon.fechar();
    url = lidas.isEmpty() ? QString() : lidas.takeFirst();
    urlsReserva = lidas;
}

void TMotor::ler_configuracoes() {
    // Read into a copy, so that an error still leaves what the reading set
    // (the other settings, the fallback interval); `lidas` never goes back.
    TConfiguracoes c = m_config;
    try {
        ::ler_configuracoes(m_pasta, c);
    } catch (...) {
        m_config = c;
        throw;
    }
    m_config = c;
}

void TMotor::adotaConfiguracoes(const TConfiguracoes& c) {
    m_config = c;
    m_config.lidas = true;
}

TDesfecho TMotor::arruma(const TUltimoEndereco& /*s*/, quint8 forca) {
    const QString a = pega_ip();
    TDesfecho desfecho;
    if (a == OFF) {
        // "off" only means that detection failed and is never written, so
        // there is nothing to open the connection for; "Erro ip: " says why.
        if (forca == 1) {
            ultimo = TUltimoEndereco::off();
            desfecho = {TDesfecho::Off, {}, m_erroDeteccao, m_erroDeteccaoNaJanela, {}};
        } else {
            desfecho = {TDesfecho::Nada, {}, m_erroDeteccao, m_erroDeteccaoNaJanela, {}};
        }
    } else if ((!ultimo.igualA(a) && !m_config.aluguel.isEmpty()) || forca == 1) {
        QString erro;
        QString erroNaJanela;
        try {
            if (!noServidorCentral([&] { publicaComConflitos(a); }, Prefixo::DATA0, Prefixo::DATA1,
                                   &erro, Mensagens::publicadoEmOutroServidor, &erroNaJanela))
                return {TDesfecho::SemConexao, {}, erro, erroNaJanela, {}};
        } catch (...) {
            // A dead or failed connection is not reused: the next cycle reconnects.
            Database1.fechar();
            throw;
        }
        desfecho = {TDesfecho::Adotado, a, {}, {}, {}, Database1.servidorAtual()};
    }
    if (Database1.estaAberta())
        Database1.fechar();
    desfecho.faltam = arquivosQueFaltam();
    return desfecho;
}

QStringList TMotor::arquivosQueFaltam() const {
    QStringList faltam;
    for (const QString& nome : {NomesArquivos::SISTEMA, NomesArquivos::BASES}) {
        const QFileInfo info(arquivoDaPasta(m_pasta, nome));
        if (!info.exists() && !info.isSymLink())
            faltam << nome;
    }
    return faltam;
}

// With a list of servers (a cluster), a server whose state ends the step
// (gone, not ready, shutting down, ...) has been closed by the time its error
// arrives here; the step then runs again on the next server, each server at
// most once, which is safe because every step writes the same values again
// or only reads. With one server a failure reaches the caller at once.
bool TMotor::noServidorCentral(const std::function<void()>& passo, const QString& prefixoFechamento,
                               const QString& prefixoAbertura, QString* erro,
                               QString (*textoPulados)(const QStringList&, const QString&),
                               QString* erroNaJanela) {
    for (int tentativa = 1;; ++tentativa) {
        if (!Database1.estaAberta() && !abreComFechamento(Database1, m_logs, prefixoFechamento,
                                                          prefixoAbertura, erro, erroNaJanela))
            return false;
        try {
            passo();
            break;
        } catch (const ErroBanco& e) {
            if (!Database1.outroServidorPossivel(e.codigo(), tentativa))
                throw;
            Database1.fechar();
        }
    }
    // Servers left behind on the way are named beside the one that served.
    const QStringList pulados = Database1.tomaPulados();
    if (!pulados.isEmpty()) {
        m_pulados << pulados;
        m_logs.salva_log(prefixoAbertura + textoPulados(pulados, Database1.servidorAtual()));
    }
    // A session that went ahead without checking the server's name (a CA
    // with the check switched off) is said once per run.
    if (const std::optional<TAvisoTls> aviso = tomaAvisoTls()) {
        m_logs.salva_log(prefixoAbertura + aviso->log);
        m_notas << aviso->diario;
    }
    return true;
}

// A certification conflict (1213) on a cluster is retried a few times after
// a short random wait.
void TMotor::publicaComConflitos(const QString& endereco) {
    for (int conflitos = 0;; ++conflitos) {
        try {
            publica(endereco);
            return;
        } catch (const ErroBanco& e) {
            if (!Database1.temLista() || !conflitoCertificacao(e.codigo()) ||
                conflitos >= conflitosMaximos)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(
                QRandomGenerator::global()->bounded(menorEsperaMs, maiorEsperaMs + 1)));
        }
    }
}

// What happens after a failure is decided here: the central rows are written
// before the address is adopted, so a failed statement leaves `ultimo` (and
// what the window shows) as it was, and the next cycle publishes again.
void TMotor::publica(const QString& endereco) {
    const QStringList chaves = le_bases(m_pasta);
    if (!chaves.isEmpty()) {
        QStringList avisos;
        atualiza_bases(endereco, chaves, avisos);
        if (m_config.troca_http == QStringLiteral("S"))
            atualiza_path_fotos(endereco, avisos);
    }
    ultimo = TUltimoEndereco::endereco(endereco);
}

// What a publishing cycle left out on purpose goes to salva.log in one line,
// beside the failures that keep the address from arriving.
void TMotor::avisa(const QStringList& avisos) const {
    if (!avisos.isEmpty())
        m_logs.salva_log(Prefixo::DATA2 + avisos.join(QStringLiteral("; ")));
}

void TMotor::atualiza_bases(const QString& endereco, const QStringList& chaves,
                            QStringList& avisos) {
    // bases.cfg names rows by key; a key of another account (a copied or
    // edited file) must never overwrite that customer's address.
    const std::optional<qint64> conta = inteiroEstrito(m_config.aluguel);
    const TChavesPublicadas separadas = separaChaves(chaves, conta);
    try {
        for (const TComando& c : comandosAtualizaBases(endereco, separadas.daConta))
            Quecon.executar(c.sql, c.valores);
    } catch (const TParadaPedida&) {
        throw;
    } catch (const std::exception& e) {
        // The server's text alone does not tell a person what was refused.
        relancaComJanela(e, Mensagens::publicarBases(endereco, textoNaJanela(e)));
    }

    const QStringList& alheias = separadas.alheias;
    if (alheias.isEmpty())
        return;
    QStringList citadas;
    for (qsizetype i = 0; i < qMin(alheias.size(), chavesNoAviso); ++i)
        citadas << citacao(alheias[i], 60);
    if (alheias.size() > chavesNoAviso)
        citadas << QStringLiteral("%1 more").arg(alheias.size() - chavesNoAviso);
    QString motivo;
    if (conta)
        motivo = QStringLiteral("not of account %1").arg(*conta);
    else if (m_config.aluguel.isEmpty())
        motivo = QStringLiteral("no rental account is set");
    else
        motivo =
            QStringLiteral("the rental account %1 is not a number").arg(citacao(m_config.aluguel));
    avisos << QStringLiteral("%1 key(s) of bases.cfg not published, %2: %3")
                  .arg(alheias.size())
                  .arg(motivo, citadas.join(QStringLiteral(", ")));
    avisa(avisos);
}

void TMotor::atualiza_path_fotos(const QString& endereco, QStringList& avisos) {
    const qint64 conta = paraInteiro(m_config.aluguel);
    // Bytes, not text: in a binary column, or in any encoding, what lies
    // outside the host goes back exactly as it was stored.
    QByteArray atual;
    try {
        Quecon.abrir(QStringLiteral("SELECT PATH_FOTOS FROM aluguel WHERE codigo = ?"), {conta});
        atual = Quecon.campoBytes(QStringLiteral("PATH_FOTOS"));
        Quecon.fechar();
    } catch (const TParadaPedida&) {
        throw;
    } catch (const std::exception& e) {
        relancaComJanela(e, Mensagens::publicarPathFotos(endereco, conta, textoNaJanela(e)));
    }
    if (atual.isEmpty())
        return;
    QByteArray novo;
    try {
        novo = novo_path_fotos(atual, endereco);
    } catch (const Erro& e) {
        // Rewriting a value whose host cannot be found would damage it.
        avisos << QStringLiteral("PATH_FOTOS %1 of account %2 left unchanged, %3")
                      .arg(citacao(QString::fromUtf8(atual), 80))
                      .arg(conta)
                      .arg(e.mensagem());
        avisa(avisos);
        return;
    }
    try {
        Quecon.executar(QStringLiteral("UPDATE aluguel SET PATH_FOTOS = ? WHERE codigo = ?"),
                        {novo, conta});
    } catch (const TParadaPedida&) {
        throw;
    } catch (const std::exception& e) {
        relancaComJanela(e, Mensagens::publicarPathFotos(endereco, conta, textoNaJanela(e)));
    }
}
