// Files in the program's folder, which a group shares: whatever a member
// plants under a name the program uses (a link to a file elsewhere, a FIFO,
// a folder, a device node) is refused with an error naming the file, never
// written through, never read, and never waited on.
#include "ArquivosPasta.h"
#include "Ambiente.h"
#include "Ansi.h"
#include "Conexao.h"
#include "Configuracoes.h"
#include "Erro.h"
#include "Falsos.h"
#include "Logs.h"
#include "OpcoesPrograma.h"
#include "PegaIp.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
enum class TIntruso { Link, Fifo, Pasta, Dispositivo };

const char* nomeIntruso(TIntruso t) {
    switch (t) {
    case TIntruso::Link:
        return "link";
    case TIntruso::Fifo:
        return "fifo";
    case TIntruso::Pasta:
        return "folder";
    case TIntruso::Dispositivo:
        return "device";
    }
    return "?";
}

// What a planted link points at: a file outside the folder that must keep
// its content and never be published.
const QByteArray ALVO = "10.9.8.7\r\nsecret\r\n";

struct CasoArquivo {
    const char* arquivo;
    // Runs the program's own operation on that file in `pasta`.
    std::function<void(const QString& pasta)> operacao;
};

const CasoArquivo ARQUIVOS[] = {
    {"salva.log", [](const QString& p) { TLogs(p).salva_log("Erro ip: x"); }},
    {"salva1.log", [](const QString& p) { TLogs(p).salva_log1("Erro data3: x"); }},
    {"salva2.log", [](const QString& p) { TLogs(p).salva_log2("Erro data8: x"); }},
    // The marker and ultimo_ip.cfg are written through gravaLinhas by the scheduler.
    {"servico_iniciado.txt",
     [](const QString& p) { gravaLinhas(QDir(p).filePath("servico_iniciado.txt"), {"S"}); }},
    {"ultimo_ip.cfg",
     [](const QString& p) { gravaLinhas(QDir(p).filePath("ultimo_ip.cfg"), {"203.0.113.1"}); }},
    {"system.cfg", [](const QString& p) { grava_sistema(p, "7", "", 60, false); }},
    {"bases.cfg", [](const QString& p) { grava_bases(p, {"1#1#LOJA"}); }},
    // Reads.
    {"system.cfg", [](const QString& p) { le_sistema(p); }},
    {"bases.cfg", [](const QString& p) { le_bases(p); }},
    {"ultimo_ip.cfg",
     [](const QString& p) {
         leArquivo(QDir(p).filePath("ultimo_ip.cfg"), LimitesArquivos::ULTIMO_IP);
     }},
    {"teste_ip.cfg",
     [](const QString& p) {
         HttpParado http;
         const QString ip = pega_ip(p, QString(), QString(), http, TLogs(p));
         // A refusal may come back as an error only: never as the planted text.
         ADD_FAILURE() << "teste_ip.cfg was read: " << ip.toStdString();
     }},
    {"norvaleip.cnf", [](const QString& p) { TConexao(p).abrir(); }},
};

struct Caso {
    size_t arquivo;
    TIntruso intruso;
};

std::vector<Caso> casos() {
    std::vector<Caso> c;
    for (size_t i = 0; i < std::size(ARQUIVOS); ++i)
        for (TIntruso t : {TIntruso::Link, TIntruso::Fifo, TIntruso::Pasta, TIntruso::Dispositivo})
            // norvaleip.cnf may be a link: its own rows are below.
            if (!(t == TIntruso::Link && QByteArray(ARQUIVOS[i].arquivo) == "norvaleip.cnf"))
                c.push_back({i, t});
    return c;
}

class ArquivosPasta : public ::testing::TestWithParam<Caso> {
protected:
    PastaTemp pasta;
    PastaTemp fora;
};

TEST_P(ArquivosPasta, IsRefusedNamingTheFileAndNothingOutsideChanges) {
    const Caso c = GetParam();
    const CasoArquivo& a = ARQUIVOS[c.arquivo];
    const QByteArray nome = QFile::encodeName(pasta.arquivo(a.arquivo));
    fora.grava("alvo", ALVO);
    switch (c.intruso) {
    case TIntruso::Link:
        ASSERT_EQ(symlink(QFile::encodeName(fora.arquivo("alvo")).constData(), nome.constData()),
                  0);
        break;
    case TIntruso::Fifo:
        ASSERT_EQ(mkfifo(nome.constData(), 0666), 0);
        break;
    case TIntruso::Pasta:
        ASSERT_TRUE(QDir(pasta.caminho()).mkdir(a.arquivo));
        break;
    case TIntruso::Dispositivo:
        if (geteuid() != 0)
            GTEST_SKIP() << "creating a device node needs root";
        // The null device: harmless even if it were written or read.
        ASSERT_EQ(mknod(nome.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
        break;
    }

    try {
        a.operacao(pasta.caminho());
        ADD_FAILURE() << a.arquivo << " as a " << nomeIntruso(c.intruso) << " was accepted";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains(QLatin1String(a.arquivo))) << e.what();
    }
    EXPECT_EQ(fora.le("alvo"), ALVO);
    // Still what was planted: refused, not replaced.
    struct stat st {};
    ASSERT_EQ(lstat(nome.constData(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Arquivos, ArquivosPasta, ::testing::ValuesIn(casos()),
                         [](const ::testing::TestParamInfo<Caso>& info) {
                             QByteArray n = QByteArray(ARQUIVOS[info.param.arquivo].arquivo) + "_" +
                                            nomeIntruso(info.param.intruso) + "_" +
                                            QByteArray::number(int(info.param.arquivo));
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n.toStdString();
                         });

// Each folder file is read up to a size its format can need: a file one
// byte larger is refused naming it (before it fills the memory), one at the
// limit is read as usual.
struct CasoTamanho {
    const char* nome;
    // The file that grows, the valid text it starts with (none: the option
    // text for the test server), and its limit.
    const char* arquivo;
    QByteArray inicio;
    qint64 limite;
    // Runs the program's own read of it in `pasta`; raises what that raises.
    std::function<void(const PastaTemp& pasta)> operacao;
};

void gravaCnf600(const PastaTemp& pasta, const QByteArray& texto) {
    pasta.grava("norvaleip.cnf", texto);
    QFile::setPermissions(pasta.arquivo("norvaleip.cnf"), QFile::ReadOwner | QFile::WriteOwner);
}

std::vector<CasoTamanho> casosTamanho() {
    return {
        {"SystemCfg", "system.cfg", "x\r\n\r\nN\r\n60\r\n", LimitesArquivos::SISTEMA,
         [](const PastaTemp& p) { le_sistema(p.caminho()); }},
        {"BasesCfg", "bases.cfg", "x\r\n", LimitesArquivos::BASES,
         [](const PastaTemp& p) { le_bases(p.caminho()); }},
        // As the scheduler reads it at start.
        {"UltimoIpCfg", "ultimo_ip.cfg", "203.0.113.1\r\n", LimitesArquivos::ULTIMO_IP,
         [](const PastaTemp& p) {
             leArquivo(p.arquivo("ultimo_ip.cfg"), LimitesArquivos::ULTIMO_IP);
         }},
        {"TesteIpCfg", "teste_ip.cfg", "203.0.113.1\r\n", LimitesArquivos::TESTE_IP,
         [](const PastaTemp& p) {
             HttpParado http;
             EXPECT_EQ(pega_ip(p.caminho(), QString(), QString(), http, TLogs(p.caminho())),
                       "203.0.113.1");
         }},
        {"NorvaleipCnf", "norvaleip.cnf", QByteArray(), LimitesArquivos::CONEXAO,
         [](const PastaTemp& p) {
             QFile::setPermissions(p.arquivo("norvaleip.cnf"),
                                   QFile::ReadOwner | QFile::WriteOwner);
             TConexao(p.caminho()).abrir();
         }},
        // The password kept in a file the option file includes.
        {"IncludedCnf", "senha.cnf", "[client]\npassword=norvaleip-test\n",
         LimitesArquivos::CONEXAO,
         [](const PastaTemp& p) {
             QByteArray cnf = cnfTeste();
             cnf.replace("password=norvaleip-test\n", "");
             gravaCnf600(p, cnf + "!include " + QFile::encodeName(p.arquivo("senha.cnf")) + "\n");
             QFile::setPermissions(p.arquivo("senha.cnf"), QFile::ReadOwner | QFile::WriteOwner);
             TConexao(p.caminho()).abrir();
         }},
    };
}

// Comment lines for option files, blank lines for the others: what a file
// grown by accident holds.
QByteArray preenche(const CasoTamanho& c, qint64 tamanho) {
    const bool opcoes = QByteArray(c.arquivo).endsWith(".cnf");
    QByteArray texto = c.inicio.isNull() ? cnfTeste() : c.inicio;
    while (texto.size() < tamanho)
        texto += opcoes ? "#\n" : "\r\n";
    texto.truncate(tamanho);
    if (opcoes && !texto.endsWith('\n'))
        texto[texto.size() - 1] = '\n';
    return texto;
}

class ArquivoGrande : public ::testing::TestWithParam<CasoTamanho> {};

TEST_P(ArquivoGrande, IsReadUpToItsLimitAndRefusedNamingItOneByteLarger) {
    const CasoTamanho& c = GetParam();
    {
        PastaTemp pasta;
        pasta.grava(c.arquivo, preenche(c, c.limite));
        EXPECT_NO_THROW(c.operacao(pasta)) << c.arquivo << " of exactly " << c.limite << " bytes";
    }
    PastaTemp pasta;
    pasta.grava(c.arquivo, preenche(c, c.limite + 1));
    try {
        c.operacao(pasta);
        ADD_FAILURE() << c.arquivo << " of " << c.limite + 1 << " bytes was read";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains(pasta.arquivo(c.arquivo))) << e.what();
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("larger than %1 bytes").arg(c.limite)))
            << e.what();
        EXPECT_TRUE(e.naJanela().contains(QStringLiteral("mais de %1 bytes").arg(c.limite)))
            << e.naJanela().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Arquivos, ArquivoGrande, ::testing::ValuesIn(casosTamanho()),
                         [](const ::testing::TestParamInfo<CasoTamanho>& info) {
                             return std::string(info.param.nome);
                         });

// norvaleip.cnf may be a link to a file kept elsewhere; the mode rule then
// applies to what it points at and to every file it pulls in.
class ArquivosPastaCnfLigado : public ::testing::Test {
protected:
    void SetUp() override { sql.limpa(); }
    void gravaFora(const char* nome, const QByteArray& texto, QFile::Permissions modo) {
        fora.grava(nome, texto);
        QFile::setPermissions(fora.arquivo(nome), modo);
    }
    void ligaCnf(const char* alvo) {
        ASSERT_EQ(symlink(QFile::encodeName(fora.arquivo(alvo)).constData(),
                          QFile::encodeName(pasta.arquivo("norvaleip.cnf")).constData()),
                  0);
    }
    QString erroAoAbrir() {
        try {
            TConexao(pasta.caminho()).abrir();
        } catch (const Erro& e) {
            return e.naJanela();
        }
        return QString();
    }

    static constexpr QFile::Permissions dono = QFile::ReadOwner | QFile::WriteOwner;
    SqlTeste sql;
    PastaTemp pasta;
    PastaTemp fora;
};

TEST_F(ArquivosPastaCnfLigado, LinkToAClosedFileOpens) {
    gravaFora("central.cnf", cnfTeste(), dono | QFile::ReadGroup);
    ligaCnf("central.cnf");
    EXPECT_EQ(erroAoAbrir(), QString());
}

TEST_F(ArquivosPastaCnfLigado, LinkToAFileEveryoneReadsIsRefusedNamingTheTarget) {
    gravaFora("central.cnf", cnfTeste(), dono | QFile::ReadGroup | QFile::ReadOther);
    ligaCnf("central.cnf");
    const QString erro = erroAoAbrir();
    EXPECT_TRUE(erro.contains(fora.arquivo("central.cnf"))) << erro.toStdString();
    EXPECT_TRUE(erro.contains("chmod 640")) << erro.toStdString();
}

TEST_F(ArquivosPastaCnfLigado, IncludedFilesPassTheSameRule) {
    // The password lives in an included file that everyone may read.
    gravaFora("senha.cnf", "[client]\npassword=norvaleip-test\n",
              dono | QFile::ReadGroup | QFile::ReadOther);
    pasta.grava("norvaleip.cnf",
                cnfTeste() + "!include " + QFile::encodeName(fora.arquivo("senha.cnf")) + "\n");
    QFile::setPermissions(pasta.arquivo("norvaleip.cnf"), dono);
    QString erro = erroAoAbrir();
    EXPECT_TRUE(erro.contains(fora.arquivo("senha.cnf"))) << erro.toStdString();

    // The same through a folder of option files, where the library reads
    // my.cnf alone: a FIFO there.
    PastaTemp inclusos;
    pasta.grava("norvaleip.cnf",
                cnfTeste() + "!includedir " + QFile::encodeName(inclusos.caminho()) + "\n");
    ASSERT_EQ(mkfifo(QFile::encodeName(inclusos.arquivo("my.cnf")).constData(), 0600), 0);
    erro = erroAoAbrir();
    EXPECT_TRUE(erro.contains(inclusos.arquivo("my.cnf"))) << erro.toStdString();
}
} // namespace

// A read that finds no file says whether the folder or only the file is
// missing: the fixes differ (a folder not configured yet needs the dialog).
TEST(ArquivoAusente, NamesWhatIsMissing) {
    PastaTemp pasta;
    const QString semPasta = pasta.arquivo("sumiu/ultimo_ip.cfg");
    struct Caso {
        const char* nome;
        std::function<void()> operacao;
        const char* motivo;
    } casos[] = {
        {"file", [&] { leArquivo(pasta.arquivo("ultimo_ip.cfg"), 100); }, "o arquivo não existe"},
        {"folder", [&] { leArquivo(semPasta, 100); }, "a pasta não existe"},
        {"bases.cfg", [&] { le_bases(pasta.caminho()); }, "\"Configurações\""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            c.operacao();
            ADD_FAILURE() << "read a file that does not exist";
        } catch (const Erro& e) {
            EXPECT_TRUE(e.naJanela().contains(QString::fromUtf8(c.motivo)))
                << e.naJanela().toStdString();
            EXPECT_FALSE(e.mensagem().isEmpty());
        }
    }
}
