// TLS named in norvaleip.cnf cannot be stripped: any TLS option makes an
// encrypted session required, a CA or the verify option makes the server's
// certificate checked, and a server without TLS or with another certificate
// is a failed open naming the options and where they stand. The options are
// read once, the client library's way, and the session must do what that
// reading asked. Run against the test MariaDB, plain and then restarted with
// TLS (a throwaway CA made by scripts/dbctl tls, and a certificate it signed
// for another host).
#include "PedidoTls.h"
#include "Ambiente.h"
#include "Consulta.h"
#include "Erro.h"

#include <QDir>
#include <QFile>
#include <errmsg.h>
#include <gtest/gtest.h>
#include <mysql.h>

namespace {
QString pastaTls() {
    return QDir(qEnvironmentVariable("NORVALEIP_TEST_DBDIR")).filePath(QStringLiteral("tls"));
}

enum class TEsperado { Cifrada, Aberta, Recusada };

struct CasoTls {
    const char* nome;
    // Lines added to [client]: "%CA%" is the server's CA, "%OUTRA%" a CA that
    // signed nothing of it, "%FALTA%" a file that does not exist,
    // "%INCLUIDO%" the file inclui.cnf beside it.
    const char* opcoes;
    // Aberta: opened, encrypted or not, as the server offers.
    TEsperado esperado;
    // What the refusal names; without "%INCLUIDO%" in it, the option file too.
    std::vector<const char*> nomeia;
    // inclui.cnf, with the same substitutions.
    const char* incluido = nullptr;
    // What the notice that the name is not checked names; none when empty.
    std::vector<const char*> aviso = {};
};

class PedidoTls : public ::testing::Test {
protected:
    // Opens with the options; the session's cipher, or the refusal.
    struct Resultado {
        bool aberta = false;
        QString cifra;
        QString erro;
    };
    QByteArray substitui(const char* modelo) const {
        QByteArray texto(modelo);
        texto.replace("%CA%", QFile::encodeName(QDir(pastaTls()).filePath("ca.pem")));
        texto.replace("%OUTRA%", QFile::encodeName(QDir(pastaTls()).filePath("outra-ca.pem")));
        texto.replace("%FALTA%", QFile::encodeName(pasta.arquivo("nao-existe.pem")));
        texto.replace("%INCLUIDO%", QFile::encodeName(pasta.arquivo("inclui.cnf")));
        texto.replace("%CNF%", QFile::encodeName(pasta.arquivo("norvaleip.cnf")));
        return texto;
    }
    void gravaPrivado(const char* nome, const QByteArray& texto) {
        pasta.grava(nome, texto);
        QFile::setPermissions(pasta.arquivo(nome), QFile::ReadOwner | QFile::WriteOwner);
    }
    Resultado abre(const char* opcoes, const char* incluido = nullptr) {
        gravaPrivado("norvaleip.cnf", cnfTeste() + substitui(opcoes));
        QFile::remove(pasta.arquivo("inclui.cnf"));
        if (incluido)
            gravaPrivado("inclui.cnf", substitui(incluido));
        Resultado r;
        TConexao db(pasta.caminho());
        try {
            db.abrir();
            r.aberta = true;
            TConsulta q(db);
            q.abrir(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
            r.cifra = q.campo(QStringLiteral("Value"));
        } catch (const Erro& e) {
            r.erro = e.naJanela();
        }
        return r;
    }
    void confere(const CasoTls& c) {
        SCOPED_TRACE(c.nome);
        const Resultado r = abre(c.opcoes, c.incluido);
        EXPECT_EQ(r.aberta, c.esperado != TEsperado::Recusada) << r.erro.toStdString();
        if (r.aberta) {
            if (c.esperado == TEsperado::Cifrada) {
                EXPECT_FALSE(r.cifra.isEmpty());
            }
            // The notice comes from the same reading the session was checked against.
            const QString aviso =
                lePedidoTls(pasta.arquivo("norvaleip.cnf"), pasta.caminho()).avisoNome();
            EXPECT_EQ(aviso.isEmpty(), c.aviso.empty()) << aviso.toStdString();
            for (const char* n : c.aviso)
                EXPECT_TRUE(aviso.contains(QString::fromUtf8(substitui(n)))) << aviso.toStdString();
            return;
        }
        bool nomeiaIncluido = false;
        for (const char* n : c.nomeia) {
            nomeiaIncluido = nomeiaIncluido || QByteArray(n).contains("%INCLUIDO%");
            EXPECT_TRUE(r.erro.contains(QString::fromUtf8(substitui(n)))) << r.erro.toStdString();
        }
        if (!nomeiaIncluido) {
            EXPECT_TRUE(r.erro.contains(pasta.arquivo("norvaleip.cnf"))) << r.erro.toStdString();
        }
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
        // Refusals name the file and group where the option stands.
        {"CaInClientMariadbGroup",
         "[client-mariadb]\nssl-ca=%CA%\n",
         TEsperado::Recusada,
         {"ssl-ca de %CNF%, grupo [client-mariadb]", "não oferece TLS"}},
        {"CaInIncludedFile",
         "!include %INCLUIDO%\n",
         TEsperado::Recusada,
         {"ssl-ca de %INCLUIDO%, grupo [client-server]", "não oferece TLS"},
         "[client-server]\nssl-ca=%CA%\n"},
        // The library keeps ssl-enforce=0 over the program's setting: with no
        // name check, the login would go out before any refusal.
        {"EnforceSwitchedOffWithoutNameCheck",
         "ssl-cipher=AES256-GCM-SHA384\n[client-mariadb]\nssl-enforce=0\n",
         TEsperado::Recusada,
         {"ssl-enforce=0 de %CNF%, grupo [client-mariadb]", "sem criptografia"}},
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
        // The chain is still checked against the CA; the person is told once.
        {"RightCaAndVerifyOff",
         "ssl-ca=%CA%\nssl-verify-server-cert=off\n",
         TEsperado::Cifrada,
         {},
         nullptr,
         {"ssl-verify-server-cert=off em %CNF%, grupo [client]"}},
        {"OtherCaAndVerifyOff",
         "ssl-ca=%OUTRA%\nssl-verify-server-cert=0\n",
         TEsperado::Recusada,
         {"ssl-ca de %CNF%, grupo [client]", "certificado"}},
    };
    for (const CasoTls& c : casos)
        confere(c);
}

// Signed by the right CA for another host: only the name check refuses it.
class ServidorOutroNome {
public:
    ServidorOutroNome() { controlaBanco(QStringLiteral("tls-outro-nome")); }
    ~ServidorOutroNome() {
        controlaBanco(QStringLiteral("stop"));
        controlaBanco(QStringLiteral("start"));
    }
};

TEST_F(PedidoTls, ServerWithAnotherHostsCertificateIsRefusedUnlessTheNameCheckIsOff) {
    ServidorOutroNome outroNome;
    const CasoTls casos[] = {
        {"RightCaAndVerify",
         "ssl-ca=%CA%\nssl-verify-server-cert\n",
         TEsperado::Recusada,
         {"ssl-ca, ssl-verify-server-cert de %CNF%, grupo [client]", "outro nome"}},
        // A CA alone checks the name too.
        {"RightCaAlone", "ssl-ca=%CA%\n", TEsperado::Recusada, {"ssl-ca", "outro nome"}},
        {"RightCaInClientMariadbGroup",
         "[client-mariadb]\nssl-ca=%CA%\n",
         TEsperado::Recusada,
         {"ssl-ca de %CNF%, grupo [client-mariadb]", "outro nome"}},
        {"RightCaInIncludedFile",
         "!include %INCLUIDO%\n",
         TEsperado::Recusada,
         {"ssl-ca de %INCLUIDO%, grupo [client]"},
         "[client]\nssl-ca=%CA%\n"},
        // The later group's 0 is the value the library keeps: the reading
        // keeps it too, and says so.
        {"VerifyThenSwitchedOffInClientMariadb",
         "ssl-ca=%CA%\nssl-verify-server-cert\n[client-mariadb]\nssl-verify-server-cert=0\n",
         TEsperado::Cifrada,
         {},
         nullptr,
         {"ssl-verify-server-cert=0 em %CNF%, grupo [client-mariadb]"}},
        {"CaAndVerifyOff",
         "ssl-ca=%CA%\nssl-verify-server-cert=off\n",
         TEsperado::Cifrada,
         {},
         nullptr,
         {"ssl-verify-server-cert=off em %CNF%, grupo [client]"}},
        {"VerifyOffInIncludedFile",
         "ssl-ca=%CA%\n!include %INCLUIDO%\n",
         TEsperado::Cifrada,
         {},
         "[client-mariadb]\ntls-verify-peer=0\n",
         {"tls-verify-peer=0 em %INCLUIDO%, grupo [client-mariadb]"}},
        // The library reads "on" as 0: refused before any connection.
        {"VerifyOnInWords",
         "ssl-ca=%CA%\nssl-verify-server-cert=on\n",
         TEsperado::Recusada,
         {"ssl-verify-server-cert=on de %CNF%, grupo [client]", "ssl-verify-server-cert=1"}},
        // Encrypted without a CA to check against.
        {"SslAlone", "ssl\n", TEsperado::Cifrada, {}},
    };
    for (const CasoTls& c : casos)
        confere(c);

    // Whatever sessions went ahead unchecked, the notice is given once a process.
    const std::optional<TAvisoTls> primeiro = tomaAvisoTls();
    ASSERT_TRUE(primeiro.has_value());
    EXPECT_TRUE(primeiro->log.contains(QStringLiteral("não é conferido")))
        << primeiro->log.toStdString();
    EXPECT_TRUE(primeiro->diario.contains(QStringLiteral("name is not checked")))
        << primeiro->diario.toStdString();
    EXPECT_TRUE(abre("ssl-ca=%CA%\nssl-verify-server-cert=0\n").aberta);
    EXPECT_FALSE(tomaAvisoTls().has_value());
}

// What the library itself makes of a file: the options it leaves on a
// handle after reading it for a connect that cannot reach anything (a
// socket that does not exist), with the program's settings made first.
struct TEstadoBiblioteca {
    bool verifica = false;
    QString ca;
};
TEstadoBiblioteca estadoDaBiblioteca(const QString& cnf, const TPedidoTls& pedido,
                                     const QString& pasta) {
    // The library opens an included name from the current folder: the
    // program's own, where norvaleip.cnf is.
    const QString antes = QDir::currentPath();
    QDir::setCurrent(pasta);
    MYSQL* m = mysql_init(nullptr);
    const QByteArray arquivo = QFile::encodeName(cnf);
    const QByteArray soquete = QFile::encodeName(QDir(pasta).filePath("nada.sock"));
    mysql_optionsv(m, MYSQL_READ_DEFAULT_FILE, arquivo.constData());
    mysql_optionsv(m, MYSQL_READ_DEFAULT_GROUP, "client");
    exigeTls(m, pedido);
    // The options stay on the handle after the failed connect.
    EXPECT_EQ(mysql_real_connect(m, "localhost", nullptr, nullptr, nullptr, 0, soquete.constData(),
                                 CLIENT_REMEMBER_OPTIONS),
              nullptr);
    TEstadoBiblioteca e;
    my_bool verifica = 0;
    const char* ca = nullptr;
    mysql_get_optionv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verifica);
    mysql_get_optionv(m, MYSQL_OPT_SSL_CA, &ca);
    e.verifica = verifica != 0;
    e.ca = ca ? QString::fromUtf8(ca) : QString();
    mysql_close(m);
    QDir::setCurrent(antes);
    return e;
}

// What the file asks, read as the client library reads it: its groups (by
// exact name), its includes (an included folder gives its my.cnf alone),
// both spellings of a key, the last value kept, switches that are off; and
// what the library would read otherwise than a person means is refused.
// Each reading is checked against the library's own.
TEST(LePedidoTls, ReadsTheFileAsTheClientLibraryDoes) {
    struct Caso {
        const char* nome;
        QByteArray cnf;
        QStringList opcoes;
        bool verificaNome;
        // The notice (or, when refused, the refusal) names this; "%1" is the
        // option file.
        const char* trecho = nullptr;
        bool recusado = false;
    } casos[] = {
        {"no TLS", "[client]\nhost=h\n", {}, false},
        {"ssl alone", "[client]\nssl\n", {"ssl"}, false},
        {"switches off", "[client]\nssl=0\nssl-verify-server-cert=off\n", {}, false},
        {"ssl on", "[client]\nssl=1\n", {"ssl"}, false},
        {"underscore spelling", "[client]\nssl_ca=/a/ca.pem\n", {"ssl-ca"}, true},
        {"capitals", "[client]\nSSL_CA=/a/ca.pem\n", {}, false, "escreva ssl-ca", true},
        {"verify peer", "[client-server]\ntls-verify-peer\n", {"tls-verify-peer"}, true},
        {"cipher in client-mariadb", "[client-mariadb]\nssl-cipher=AES\n", {"ssl-cipher"}, false},
        {"other groups", "[mysqld]\nssl-ca=/a/ca.pem\n[norvaleip]\nssl=1\n", {}, false},
        {"group names are exact", "[Client]\nssl-ca=/a/ca.pem\n[mysql]\nssl=1\n", {}, false},
        {"include", "[client]\n!include inclui.cnf\n", {"ssl-capath"}, true},
        {"includedir reads my.cnf alone", "[client]\n!includedir conf.d\n", {"ssl-ca"}, true},
        {"later group switches the check off",
         "[client]\nssl-ca=/a/ca.pem\nssl-verify-server-cert\n[client-mariadb]\n"
         "ssl-verify-server-cert=0\n",
         {"ssl-ca"},
         false,
         "ssl-verify-server-cert=0 em %1, grupo [client-mariadb]"},
        // A key alone leaves the library's value as it was.
        {"bare switch after a 0",
         "[client]\nssl-ca=/a/ca.pem\nssl-verify-server-cert=0\nssl-verify-server-cert\n",
         {"ssl-ca"},
         false,
         "ssl-verify-server-cert=0 em %1, grupo [client]"},
        {"CA and check in numbers",
         "[client]\nssl-ca=/a/ca.pem\nssl-verify-server-cert=1\n",
         {"ssl-ca", "ssl-verify-server-cert"},
         true},
        {"emptied CA", "[client]\nssl-ca=/a/ca.pem\nssl-ca=\n", {}, false},
        {"no comment after a value", "[client]\nssl-ca=/a/ca.pem # CA\n", {"ssl-ca"}, true},
        {"byte-order mark", "\xEF\xBB\xBF[client]\nssl-ca=/a/ca.pem\n", {}, false, "BOM", true},
        {"option before any group", "ssl-ca=/a/ca.pem\n[client]\n", {}, false, "linha 1", true},
        {"check on in words",
         "[client]\nssl-verify-server-cert=yes\n",
         {},
         false,
         "ssl-verify-server-cert=1",
         true},
        {"switch alone without a line end",
         "[client]\nssl-ca=/a/ca.pem\nssl-verify-server-cert",
         {},
         false,
         "sem fim de linha",
         true},
        {"enforce off without a name check",
         "[client]\nssl-cipher=AES\nssl-enforce=0\n",
         {},
         false,
         "ssl-enforce=0 de %1",
         true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        PastaTemp pasta;
        const QString cnf = pasta.arquivo("norvaleip.cnf");
        pasta.grava("norvaleip.cnf", c.cnf);
        pasta.grava("inclui.cnf", "[client]\nssl-capath=/etc/ssl/certs\n");
        QDir(pasta.caminho()).mkpath(QStringLiteral("conf.d"));
        pasta.grava("conf.d/my.cnf", "[client]\nssl-ca=/a/ca.pem\n");
        pasta.grava("conf.d/outro.cnf", "[client]\nssl-cipher=AES\n");
        const QString trecho = QString::fromUtf8(c.trecho ? c.trecho : "").replace("%1", cnf);
        TPedidoTls p;
        try {
            p = lePedidoTls(cnf, pasta.caminho());
        } catch (const Erro& e) {
            EXPECT_TRUE(c.recusado) << e.what();
            EXPECT_TRUE(e.naJanela().contains(trecho)) << e.what();
            EXPECT_TRUE(e.naJanela().contains(cnf)) << e.what();
            continue;
        }
        EXPECT_FALSE(c.recusado);
        EXPECT_EQ(p.lista(), c.opcoes.join(QStringLiteral(", ")));
        EXPECT_EQ(p.verificaNome, c.verificaNome);
        EXPECT_EQ(p.avisoNome().isEmpty(), !c.trecho) << p.avisoNome().toStdString();
        EXPECT_TRUE(p.avisoNome().contains(trecho)) << p.avisoNome().toStdString();
        // The library, given the same file after the program's settings,
        // ends where the reading expects.
        const TEstadoBiblioteca b = estadoDaBiblioteca(cnf, p, pasta.caminho());
        EXPECT_EQ(b.verifica, p.verificaNome);
        EXPECT_EQ(b.ca, p.ca);
    }
}
} // namespace
