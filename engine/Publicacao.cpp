#include "Publicacao.h"

#include "AbreConexao.h"
#include "Ansi.h"
#include "Configuracoes.h"
#include "Erro.h"
#include "PegaIp.h"

namespace {
const QString OFF = QStringLiteral("off");

// Keeps the prepared statement under the server's 65,535 placeholders.
constexpr qsizetype CHAVES_POR_COMANDO = 20000;

struct ChaveBase {
    qint64 empresa;
    qint64 filial;
    QString chave;
};

// The first two fields of a key are the row's empresa and filial, which hold
// numbers and so never a "#". Matching them as numbers lets the
// (empresa, filial) index find the rows; the concat comparison still decides,
// so exactly the rows whose key equals the stored one change.
std::optional<ChaveBase> campos(const QString& chave) {
    const QStringList partes = chave.split(QLatin1Char('#'));
    if (partes.size() < 3)
        return std::nullopt;
    const std::optional<qint64> empresa = inteiroEstrito(partes[0]);
    const std::optional<qint64> filial = inteiroEstrito(partes[1]);
    if (!empresa || !filial)
        return std::nullopt;
    return ChaveBase{*empresa, *filial, chave};
}
} // namespace

QString novo_path_fotos(const QString& P, const QString& A) {
    const qsizetype c = P.indexOf(QLatin1Char(':')) + 1;
    QString novo = P.left(c) + QStringLiteral("//") + A;
    const QString resto = P.mid(c + 2);
    // The host ends at the first ":" (a port follows) or "/" (the path
    // follows), whichever comes first, so a ":" inside the path is kept.
    const qsizetype doisPontos = resto.indexOf(QLatin1Char(':'));
    const qsizetype barra = resto.indexOf(QLatin1Char('/'));
    qsizetype fimHost = -1;
    if (doisPontos >= 0 && (barra < 0 || doisPontos < barra))
        fimHost = doisPontos;
    else if (barra >= 0)
        fimHost = barra;
    if (fimHost >= 0)
        novo += resto.mid(fimHost, 1000);
    else
        novo += QLatin1Char('/');
    return novo;
}

TMotor::TMotor(QString pastaPrograma, IClienteHttp& http)
    : Database1(pastaPrograma), Quecon(Database1), m_pasta(std::move(pastaPrograma)),
      m_http(http), m_logs(m_pasta) {
    Database1.aoPerderConexao = [this](const QString& mensagem) {
        m_logs.salva_log2(QStringLiteral("Erro data8: ") + mensagem);
    };
}

QString TMotor::pega_ip() { return ::pega_ip(m_pasta, ip_fixo, url, m_http, m_logs); }

void TMotor::ler_configuracoes() {
    TConfiguracoes c{aluguel, ip_fixo, troca_http, intervaloMs};
    try {
        ::ler_configuracoes(m_pasta, c);
    } catch (...) {
        intervaloMs = c.intervaloMs;
        throw;
    }
    aluguel = c.aluguel;
    ip_fixo = c.ip_fixo;
    troca_http = c.troca_http;
    intervaloMs = c.intervaloMs;
}

TDesfecho TMotor::arruma(const QString& /*s*/, quint8 forca) {
    const QString a = pega_ip();
    TDesfecho desfecho;
    if (a == OFF) {
        // "off" only means that detection failed and is never written, so
        // there is nothing to open the connection for; "Erro ip: " says why.
        if (forca == 1) {
            ultimo = a;
            desfecho = {TDesfecho::Off, a, {}, {}};
        }
    } else if ((a != ultimo && !aluguel.isEmpty()) || forca == 1) {
        QString erro;
        if (!Database1.estaAberta() &&
            !abreComFechamento(Database1, m_logs, QStringLiteral("Erro data0: "),
                               QStringLiteral("Erro data1: "), &erro))
            return {TDesfecho::SemConexao, {}, erro, {}};
        try {
            publica(a);
        } catch (...) {
            // A dead or failed connection is not reused: the next cycle reconnects.
            Database1.fechar();
            throw;
        }
        desfecho = {TDesfecho::Adotado, a, {}, {}};
    }
    if (Database1.estaAberta())
        Database1.fechar();
    return desfecho;
}

// What happens after a failure is decided here: the central rows are written
// before the address is adopted, so a failed statement leaves `ultimo` (and
// what the window shows) as it was, and the next cycle publishes again.
void TMotor::publica(const QString& endereco) {
    const QStringList chaves = le_bases(m_pasta);
    if (!chaves.isEmpty()) {
        atualiza_bases(endereco, chaves);
        if (troca_http == QStringLiteral("S"))
            atualiza_path_fotos(endereco);
    }
    ultimo = endereco;
}

void TMotor::atualiza_bases(const QString& endereco, const QStringList& chaves) {
    std::vector<ChaveBase> validas;
    for (const QString& chave : chaves) {
        if (auto c = campos(chave))
            validas.push_back(*c);
    }
    for (qsizetype inicio = 0; inicio < qsizetype(validas.size()); inicio += CHAVES_POR_COMANDO) {
        const qsizetype fim = std::min(qsizetype(validas.size()), inicio + CHAVES_POR_COMANDO);
        QString sql = QStringLiteral("UPDATE ips_filiais SET ip = ? WHERE ");
        Valores valores{endereco};
        for (qsizetype i = inicio; i < fim; ++i) {
            if (i > inicio)
                sql += QStringLiteral(" OR ");
            sql += QStringLiteral("(empresa = ? AND filial = ? AND "
                                  "concat(empresa,'#',filial,'#',descricao) = ?)");
            valores.push_back(validas[i].empresa);
            valores.push_back(validas[i].filial);
            valores.push_back(validas[i].chave);
        }
        Quecon.executar(sql, valores);
    }
}

void TMotor::atualiza_path_fotos(const QString& endereco) {
    const qint64 conta = paraInteiro(aluguel);
    Quecon.abrir(QStringLiteral("SELECT PATH_FOTOS FROM aluguel WHERE codigo = ?"), {conta});
    const QString atual = Quecon.campo(QStringLiteral("PATH_FOTOS"));
    Quecon.fechar();
    if (atual.isEmpty())
        return;
    Quecon.executar(QStringLiteral("UPDATE aluguel SET PATH_FOTOS = ? WHERE codigo = ?"),
                    {novo_path_fotos(atual, endereco), conta});
}
