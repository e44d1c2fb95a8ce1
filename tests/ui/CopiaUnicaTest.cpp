// One desktop copy per program folder, and the autostart that stays away
// where the desktop copy cannot or need not publish.
#include "CopiaUnica.h"
#include "Ambiente.h"
#include "InicioAutomatico.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
/// Processes events until `feito` holds or `ms` pass.
template <class F> bool esperaAte(F feito, int ms = 5000) {
    const QDeadlineTimer prazo(ms);
    while (!feito() && !prazo.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return feito();
}

/// The real desktop binary, copied into a test folder so that the folder is
/// its program folder.
class CopiaUnicaNoPrograma : public ::testing::Test {
protected:
    void SetUp() override {
        programa = pasta.arquivo(QStringLiteral("NorvaleIP"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(NORVALEIP_BIN), programa));
        QFile::setPermissions(programa, QFile::permissions(programa) | QFile::ExeOwner);
    }

    /// Runs it to its end; nothing must be left to wait on a box.
    int executa(const QStringList& argumentos) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(programa, argumentos);
        const bool terminou = esperaAte([&] { return p.state() == QProcess::NotRunning; }, 15000);
        if (!terminou) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the program did not end by itself";
            return -1;
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    }

    /// What any cycle or start-up sequence would have left in the folder.
    void semRastrosDeCiclo() const {
        for (const char* nome : {"salva.log", "salva1.log", "salva2.log", "ultimo_ip.cfg"})
            EXPECT_FALSE(pasta.existe(QLatin1String(nome))) << nome;
    }

    PastaTemp pasta;
    QString programa;
};

TEST(CopiaUnica, ASecondCopyInTheSameFolderAsksTheFirstToShow) {
    PastaTemp pasta, outra;
    TCopiaUnica primeira(pasta.caminho());
    ASSERT_TRUE(primeira.primeira());
    int pedidos = 0;
    QObject::connect(&primeira, &TCopiaUnica::pedidoParaMostrar, [&] { ++pedidos; });

    TCopiaUnica segunda(pasta.caminho());
    EXPECT_FALSE(segunda.primeira());
    // The same folder through a link is the same folder.
    const QString atalho = outra.arquivo(QStringLiteral("atalho"));
    ASSERT_TRUE(QFile::link(pasta.caminho(), atalho));
    EXPECT_FALSE(TCopiaUnica(atalho).primeira());
    EXPECT_TRUE(TCopiaUnica(outra.caminho()).primeira()) << "another folder, another copy";

    EXPECT_TRUE(segunda.pedeParaMostrar());
    EXPECT_TRUE(esperaAte([&] { return pedidos == 1; }));
}

TEST(CopiaUnica, ACopyThatEndsFreesTheFolder) {
    PastaTemp pasta;
    {
        TCopiaUnica primeira(pasta.caminho());
        ASSERT_TRUE(primeira.primeira());
    }
    TCopiaUnica depois(pasta.caminho());
    EXPECT_TRUE(depois.primeira());
}

/// The lock files (and sockets) of the copies made meanwhile live in a
/// temporary folder of their own.
class TemporariosProprios {
public:
    TemporariosProprios() : m_antigo(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(m_pasta.caminho()));
    }
    ~TemporariosProprios() {
        if (m_antigo.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_antigo);
    }
    QStringList travas() const {
        return QDir(m_pasta.caminho()).entryList({QStringLiteral("norvaleip-*.lock")}, QDir::Files);
    }

private:
    PastaTemp m_pasta;
    QByteArray m_antigo;
};

TEST(CopiaUnica, TheLockFileGoesWhenTheCopyHoldingItEnds) {
    TemporariosProprios temporarios;
    PastaTemp pasta;
    {
        TCopiaUnica primeira(pasta.caminho());
        ASSERT_TRUE(primeira.primeira());
        EXPECT_EQ(temporarios.travas().size(), 1);
        {
            TCopiaUnica segunda(pasta.caminho());
            EXPECT_FALSE(segunda.primeira());
        }
        // A later copy that ends leaves the running one its lock.
        EXPECT_EQ(temporarios.travas().size(), 1);
        EXPECT_FALSE(TCopiaUnica(pasta.caminho()).primeira());
    }
    EXPECT_EQ(temporarios.travas(), QStringList());
    // And the folder is free for the next copy, which takes a fresh file.
    TCopiaUnica depois(pasta.caminho());
    EXPECT_TRUE(depois.primeira());
    EXPECT_EQ(temporarios.travas().size(), 1);
}

TEST_F(CopiaUnicaNoPrograma, ASecondProgramBringsUpTheFirstsWindowAndExitsWithZero) {
    TCopiaUnica primeira(pasta.caminho());
    ASSERT_TRUE(primeira.primeira());
    int pedidos = 0;
    QObject::connect(&primeira, &TCopiaUnica::pedidoParaMostrar, [&] { ++pedidos; });

    EXPECT_EQ(executa({}), 0);
    EXPECT_TRUE(esperaAte([&] { return pedidos == 1; }));
    semRastrosDeCiclo();
}

TEST_F(CopiaUnicaNoPrograma, AutostartWithTheServiceInTheFolderEndsQuietly) {
    pasta.grava(QStringLiteral("servico_iniciado.txt"), "S\r\n");
    EXPECT_EQ(executa({ARGUMENTO_AUTOSTART}), 0);
    semRastrosDeCiclo();
}

} // namespace
