// TLS named in norvaleip.cnf cannot be stripped: any TLS option makes an
// encrypted session required, a CA or the verify option makes the server's
// certificate checked, and a server without TLS or with another certificate
// is a failed open naming the options. Run against the test MariaDB, plain
// and then restarted with TLS (a throwaway CA made by scripts/dbctl tls).
#include "PedidoTls.h"
#include "Ambiente.h"
#include "BancoDados.h"
#include "Erro.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QString pastaTls() {
    return QDir(qEnvironmentVariable("NORVALEIP_TEST_DBDIR")).filePath(QStringLiteral("tls"));
}

enum class TEsperado { Cifrada, Aberta, Recusada };

struct CasoTls {
    const char* nome;
    // Lines added to [client]: "%CA%" is the server's CA, "%OUTRA%" a CA that
    // signed nothing of it, "%FALTA%" a file that does not exist.
    const char* opcoes;
    // Aberta: opened, encrypted or not, as the server offers.
    TEsperado esperado;
    // What the refusal names, besides the option file.
    std::vector<const char*> nomeia;
};

class PedidoTls : public ::testing::Test {
protected:
    // Opens with the options; the session's cipher, or the refusal.
    struct Resultado {
        bool aberta = false;
        QString cifra;
        QString erro;
    };
    Resultado abre(const char* opcoes) {
        QByteArray texto(opcoes);
        texto.replace("%CA%", QFile::encodeName(QDir(pastaTls()).filePath("ca.pem")));
        texto.replace("%OUTRA%", QFile::encodeName(QDir(pastaTls()).filePath("outra-ca.pem")));
        texto.replace("%FALTA%", QFile::encodeName(pasta.arquivo("nao-existe.pem")));
        pasta.grava("norvaleip.cnf", cnfTeste() + texto);
        QFile::setPermissions(pasta.arquivo("norvaleip.cnf"), QFile::ReadOwner | QFile::WriteOwner);
        Resultado r;
        TConexao db(pasta.caminho());
        try {
            db.abrir();
            r.aberta = true;
            TConsulta q(db);
            q.abrir(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
            r.cifra = q.campo(QStringLiteral("Value"));
        } catch (const Erro& e) {
            r.erro = e.mensagem();
        }
        return r;
    }
    void confere(const CasoTls& c) {
        SCOPED_TRACE(c.nome);
        const Resultado r = abre(c.opcoes);
        EXPECT_EQ(r.aberta, c.esperado != TEsperado::Recusada) << r.erro.toStdString();
        if (r.aberta) {
            if (c.esperado == TEsperado::Cifrada) {
                EXPECT_FALSE(r.cifra.isEmpty());
            }
            return;
        }
        EXPECT_TRUE(r.erro.contains(pasta.arquivo("norvaleip.cnf"))) << r.erro.toStdString();
        for (const char* n : c.nomeia)
            EXPECT_TRUE(r.erro.contains(QString::fromUtf8(n))) << r.erro.toStdString();
    }

    PastaTemp pasta;
};

TEST_F(PedidoTls, ServerWithoutTlsIsRefusedWheneverAnOptionAsksForIt) {
    // The CA files exist, whichever test made them first: only the server
    // lacks TLS.
    controlaBanco(QStringLiteral("certs"));
    const CasoTls casos[] = {
        {"NoTlsOption", "", TEsperado::Aberta, {}},
        {"SslSwitchedOff", "ssl=0\n", TEsperado::Aberta, {}},
        {"RightCaAndVerify",
         "ssl-ca=%CA%\nssl-verify-server-cert\n",
         TEsperado::Recusada,
         {"ssl-ca", "ssl-verify-server-cert", "não oferece TLS"}},
        {"OtherCa", "ssl-ca=%OUTRA%\n", TEsperado::Recusada, {"ssl-ca", "não oferece TLS"}},
        {"SslAlone", "ssl\n", TEsperado::Recusada, {"ssl", "não oferece TLS"}},
        {"VerifyAlone",
         "ssl-verify-server-cert\n",
         TEsperado::Recusada,
         {"ssl-verify-server-cert", "não oferece TLS"}},
        {"UnderscoreSpelling",
         "ssl_verify_server_cert=1\n",
         TEsperado::Recusada,
         {"ssl-verify-server-cert", "não oferece TLS"}},
        {"TlsVersionAlone",
         "tls-version=TLSv1.2,TLSv1.3\n",
         TEsperado::Recusada,
         {"tls-version", "não oferece TLS"}},
        {"MissingCaFile",
         "ssl-ca=%FALTA%\n",
         TEsperado::Recusada,
         {"ssl-ca", "nao-existe.pem", "não existe"}},
    };
    for (const CasoTls& c : casos)
        confere(c);
}

// The instance runs with TLS for this test only; plain again afterwards.
class ServidorComTls {
public:
    ServidorComTls() { controlaBanco(QStringLiteral("tls")); }
    ~ServidorComTls() {
        controlaBanco(QStringLiteral("stop"));
        controlaBanco(QStringLiteral("start"));
    }
};

TEST_F(PedidoTls, ServerWithTlsIsAcceptedOnlyWithAVerifiedCertificate) {
    ServidorComTls tls;
    const CasoTls casos[] = {
        {"RightCaAndVerify", "ssl-ca=%CA%\nssl-verify-server-cert\n", TEsperado::Cifrada, {}},
        {"RightCaAlone", "ssl-ca=%CA%\n", TEsperado::Cifrada, {}},
        {"RightCaInClientMariadbGroup", "[client-mariadb]\nssl-ca=%CA%\n", TEsperado::Cifrada, {}},
        // Encrypted without a CA to check against: what "ssl" asks.
        {"SslAlone", "ssl\n", TEsperado::Cifrada, {}},
        {"OtherCa", "ssl-ca=%OUTRA%\n", TEsperado::Recusada, {"ssl-ca", "certificado"}},
        {"OtherCaAndVerify",
         "ssl-ca=%OUTRA%\nssl-verify-server-cert\n",
         TEsperado::Recusada,
         {"ssl-ca", "ssl-verify-server-cert", "certificado"}},
        // Nothing to verify the server's certificate with.
        {"VerifyAlone",
         "ssl-verify-server-cert\n",
         TEsperado::Recusada,
         {"ssl-verify-server-cert", "certificado"}},
        {"MissingCaFile",
         "ssl-ca=%FALTA%\n",
         TEsperado::Recusada,
         {"ssl-ca", "nao-existe.pem", "não existe"}},
        {"NoTlsOption", "", TEsperado::Aberta, {}},
    };
    for (const CasoTls& c : casos)
        confere(c);
}

// What the file asks, read as the client library reads it: its groups, its
// includes, both spellings of a key, and switches that are off.
TEST(LePedidoTls, ReadsTheLibrarysGroupsAndIncludesAndSkipsSwitchedOffOptions) {
    struct Caso {
        const char* cnf;
        QStringList opcoes;
        bool verifica;
    } casos[] = {
        {"[client]\nhost=h\n", {}, false},
        {"[client]\nssl\n", {"ssl"}, false},
        {"[client]\nssl=0\nssl-verify-server-cert=off\n", {}, false},
        {"[client]\nssl=1\n", {"ssl"}, false},
        {"[client]\nSSL_CA=/a/ca.pem\n", {"ssl-ca"}, true},
        {"[client-server]\ntls-verify-peer\n", {"tls-verify-peer"}, true},
        {"[client-mariadb]\nssl-cipher=AES\n", {"ssl-cipher"}, false},
        {"[mysqld]\nssl-ca=/a/ca.pem\n[norvaleip]\nssl=1\n", {}, false},
        {"[client]\n!include inclui.cnf\n", {"ssl-capath"}, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cnf);
        PastaTemp pasta;
        pasta.grava("norvaleip.cnf", c.cnf);
        pasta.grava("inclui.cnf", "[client]\nssl-capath=/etc/ssl/certs\n");
        const TPedidoTls p = lePedidoTls(pasta.arquivo("norvaleip.cnf"), pasta.caminho());
        EXPECT_EQ(p.opcoes, c.opcoes);
        EXPECT_EQ(p.verifica, c.verifica);
    }
}
} // namespace
