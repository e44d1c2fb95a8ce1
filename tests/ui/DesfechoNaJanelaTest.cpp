// What the main window and the notification-area icon say of the latest
// cycle: the real MariaDB, a loopback echo, one table of outcomes.
#include "AcessoControlador.h"
#include "Ambiente.h"
#include "ClienteCurl.h"
#include "Configuracoes.h"
#include "Falsos.h"
#include "Icones.h"
#include "Relogio.h"
#include "ServidorHttp.h"
#include "Unit1.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>
#include <memory>

namespace {

enum class Preparo {
    Publica,       ///< the site configured, the echo answering a new address
    SenhaErrada,   ///< the site configured, norvaleip.cnf with a wrong password
    PortaFechada,  ///< the site configured, norvaleip.cnf at a closed port
    SemConfigurar, ///< only norvaleip.cnf: no system.cfg, no bases.cfg
};

enum class Acao { Nenhuma, AtualizarAgora, Periodico };

enum class Eco { Endereco, Lixo, Mudo };

/// Where the reason the window shows must come from: the line the program
/// wrote for the same failure, so that window and log never disagree.
enum class Motivo { Nenhum, LogIp, LogData1, Relatado };

struct Caso {
    const char* nome;
    Preparo preparo;
    Eco eco;
    Acao acao;
    /// The line with "<quando>" for the cycle's date and time and "<motivo>"
    /// for the reason.
    const char* linha;
    Motivo motivo;
    bool falha; ///< the icon shows the failure state
};

void PrintTo(const Caso& c, std::ostream* os) {
    *os << c.nome;
}

const QString QUANDO = QStringLiteral("<quando>");

QImage imagem(const QIcon& icone) {
    return icone.pixmap(32).toImage();
}

class DesfechoNaJanela : public ::testing::TestWithParam<Caso> {
protected:
    void SetUp() override { m_pastaAntes = QDir::currentPath(); }
    void TearDown() override { QDir::setCurrent(m_pastaAntes); }

    void prepara(const Caso& c) {
        switch (c.eco) {
        case Eco::Endereco:
            eco.responde(200, corpoEco("203.0.113.9"));
            break;
        case Eco::Lixo:
            eco.responde(200, "<html>sem endereço</html>");
            break;
        case Eco::Mudo:
            eco.naoResponde();
            break;
        }
        SqlTeste sql;
        sql.limpa();
        sql.exec(QStringLiteral("INSERT INTO endereco_ip VALUES ('%1')").arg(eco.url()));
        sql.exec("INSERT INTO aluguel (codigo, PATH_FOTOS) VALUES (123, 'http://10.0.0.1/f/')");
        sql.exec("INSERT INTO ips_filiais VALUES (123, 1, 'Loja', '10.0.0.1')");
        switch (c.preparo) {
        case Preparo::PortaFechada:
            gravaCnfPortaFechada(pasta);
            break;
        case Preparo::SenhaErrada:
            pasta.grava(QStringLiteral("norvaleip.cnf"),
                        cnfTeste().replace("password=norvaleip-test", "password=errada"));
            QFile::setPermissions(pasta.arquivo(QStringLiteral("norvaleip.cnf")),
                                  QFile::ReadOwner | QFile::WriteOwner);
            break;
        case Preparo::Publica:
        case Preparo::SemConfigurar:
            gravaCnf(pasta);
            break;
        }
        if (c.preparo != Preparo::SemConfigurar) {
            grava_sistema(pasta.caminho(), QStringLiteral("123"), QString(), 300, false);
            grava_bases(pasta.caminho(), {QStringLiteral("123#1#Loja")});
            pasta.grava(QStringLiteral("ultimo_ip.cfg"), "198.51.100.1\r\n");
        }
    }

    /// The reason the program gave elsewhere for the same failure.
    QString motivoEsperado(Motivo m) const {
        const auto doLog = [this](const QByteArray& prefixo) {
            const QByteArray log = pasta.le(QStringLiteral("salva.log"));
            EXPECT_TRUE(log.startsWith(prefixo)) << log.toStdString();
            return QString::fromLatin1(log.mid(prefixo.size())).simplified();
        };
        switch (m) {
        case Motivo::Nenhum:
            break;
        case Motivo::LogIp:
            return doLog("Erro ip: ");
        case Motivo::LogData1:
            return doLog("Erro data1: ");
        case Motivo::Relatado:
            EXPECT_EQ(avisos.erros.size(), 1) << avisos.erros.join('|').toStdString();
            return avisos.erros.value(0).simplified();
        }
        return {};
    }

    PastaTemp pasta;
    AvisosDaJanela avisos;
    RelogioFixo relogio;
    TClienteCurl http{2000, 3000};
    ServidorHttp eco;

private:
    QString m_pastaAntes;
};

TEST_P(DesfechoNaJanela, TheWindowAndTheIconHintShowTheLatestCycle) {
    const Caso& c = GetParam();
    prepara(c);
    auto w = std::make_unique<TForm1>(pasta.caminho(), http, avisos, relogio);
    switch (c.acao) {
    case Acao::Nenhuma:
        break;
    case Acao::AtualizarAgora:
        w->Button1->click();
        break;
    case Acao::Periodico:
        w->controlador().Timer2Timer();
        break;
    }

    // The whole line is the label's tooltip; the label shows as much of it
    // as its box holds.
    const QString linha = w->ldesfecho->toolTip();
    const QString mostrado = w->ldesfecho->text();
    EXPECT_TRUE(mostrado == linha ||
                (mostrado.endsWith(QChar(0x2026)) && linha.startsWith(mostrado.chopped(1))))
        << mostrado.toStdString();
    EXPECT_FALSE(w->ldesfecho->isHidden());
    // The date and time are the cycle's own, in the form a person reads.
    QString semHora = linha;
    semHora.replace(
        QRegularExpression(QStringLiteral("em \\d\\d/\\d\\d/\\d{4} às \\d\\d:\\d\\d:\\d\\d")),
        QStringLiteral("em ") + QUANDO);
    QString esperada = QString::fromUtf8(c.linha);
    // The reason given elsewhere, ended as a sentence.
    QString motivo = motivoEsperado(c.motivo);
    if (!motivo.isEmpty() && !QStringLiteral(".!?").contains(motivo.back()))
        motivo += QLatin1Char('.');
    esperada.replace(QStringLiteral("<motivo>"), motivo);
    EXPECT_EQ(semHora, esperada);
    EXPECT_NE(semHora, linha) << "the line names when the cycle ran";

    EXPECT_EQ(w->Cool1->toolTip(), QStringLiteral("NorvaleIP\n") + linha);
    EXPECT_EQ(imagem(w->Cool1->icon()), imagem(c.falha ? iconeFalha() : iconeNorvale()));
    EXPECT_NE(imagem(iconeFalha()), imagem(iconeNorvale()));
    // The Part's boxes only: the start-up's connection box where it failed,
    // the default error report for an error that ended a cycle.
    if (c.motivo != Motivo::Relatado) {
        EXPECT_TRUE(avisos.erros.isEmpty()) << avisos.erros.join('|').toStdString();
    }
}

const Caso casos[] = {
    {"Published", Preparo::Publica, Eco::Endereco, Acao::Nenhuma,
     "Publicado 203.0.113.9 em <quando>.", Motivo::Nenhum, false},
    {"UnchangedForced", Preparo::Publica, Eco::Endereco, Acao::AtualizarAgora,
     "Publicado 203.0.113.9 em <quando>.", Motivo::Nenhum, false},
    {"UnchangedPeriodic", Preparo::Publica, Eco::Endereco, Acao::Periodico,
     "Conferido em <quando>: o endereço não mudou, nada a publicar.", Motivo::Nenhum, false},
    {"ServerRefused", Preparo::PortaFechada, Eco::Endereco, Acao::AtualizarAgora,
     "Falha de conexão em <quando>: <motivo>", Motivo::LogData1, true},
    {"AccessDenied", Preparo::SenhaErrada, Eco::Endereco, Acao::AtualizarAgora,
     "Falha de conexão em <quando>: <motivo>", Motivo::LogData1, true},
    {"HungEcho", Preparo::Publica, Eco::Mudo, Acao::AtualizarAgora,
     "Endereço público não encontrado em <quando>: <motivo> Nova tentativa em 10 s.", Motivo::LogIp,
     true},
    {"GarbageReply", Preparo::Publica, Eco::Lixo, Acao::AtualizarAgora,
     "Endereço público não encontrado em <quando>: <motivo> Nova tentativa em 10 s.", Motivo::LogIp,
     true},
    {"GarbageReplyPeriodic", Preparo::Publica, Eco::Lixo, Acao::Periodico,
     "Endereço público não encontrado em <quando>: <motivo>", Motivo::LogIp, true},
    {"NoSettings", Preparo::SemConfigurar, Eco::Endereco, Acao::Nenhuma,
     "Nada publicado em <quando>. Pasta ainda não configurada (falta system.cfg e bases.cfg): use "
     "\"Configurações\".",
     Motivo::Nenhum, false},
    {"NoSettingsForced", Preparo::SemConfigurar, Eco::Endereco, Acao::AtualizarAgora,
     "Falha ao publicar em <quando>: <motivo>", Motivo::Relatado, true},
};

INSTANTIATE_TEST_SUITE_P(Casos, DesfechoNaJanela, ::testing::ValuesIn(casos),
                         [](const auto& info) { return std::string(info.param.nome); });

// Until a cycle has run there is nothing to tell: the Part's hint alone.
TEST(DesfechoNaJanelaAntes, NoCycleNoLine) {
    const QString antes = QDir::currentPath();
    PastaTemp pasta;
    pasta.grava(QStringLiteral("nip.bmp"), "not a picture"); // stops the start before the server
    AvisosDaJanela avisos;
    RelogioFixo relogio;
    HttpParado http;
    {
        TForm1 w(pasta.caminho(), http, avisos, relogio);
        EXPECT_TRUE(w.ldesfecho->isHidden());
        EXPECT_EQ(w.Cool1->toolTip(), QStringLiteral("NorvaleIP"));
        EXPECT_EQ(imagem(w.Cool1->icon()), imagem(iconeNorvale()));
    }
    QDir::setCurrent(antes);
}

} // namespace
