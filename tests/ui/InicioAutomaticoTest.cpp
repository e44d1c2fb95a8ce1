// The autostart stays away where the desktop copy cannot or need not publish.
#include "InicioAutomatico.h"
#include "Ambiente.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct CasoAutostart {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* nome;
    bool autostart;
    bool podeGravar;
    bool servicoAtivo;
    const char* motivo; // a piece of the syslog line, or nullptr: it runs
};

// GoogleTest finds this by argument type; without it a failing case would be printed as raw bytes.
void PrintTo(const CasoAutostart& c, std::ostream* os) {
    *os << c.nome;
}

class InicioAutomatico : public ::testing::TestWithParam<CasoAutostart> {};

TEST_P(InicioAutomatico, EndsOnlyWhenTheSessionStartedItAndItCannotHelp) {
    const CasoAutostart& c = GetParam();
    QStringList args{QStringLiteral("/opt/norvaleip/NorvaleIP")};
    if (c.autostart)
        args << ARGUMENTO_AUTOSTART;
    // Both facts are plain bools, so swapping them would still compile: first whether the folder
    // can be written, then whether the service is active.
    const auto motivo =
        motivoParaEncerrar(args, {c.podeGravar, c.servicoAtivo}, QStringLiteral("/opt/norvaleip"));
    if (!c.motivo) {
        EXPECT_FALSE(motivo.has_value()) << motivo->toStdString();
        return;
    }
    ASSERT_TRUE(motivo.has_value());
    EXPECT_TRUE(motivo->contains(QLatin1String(c.motivo))) << motivo->toStdString();
    EXPECT_TRUE(motivo->contains(QStringLiteral("/opt/norvaleip"))) << motivo->toStdString();
    // The reason goes out as one syslog line, so it must not contain a line break.
    EXPECT_FALSE(motivo->contains(QLatin1Char('\n')));
}

// Started from the menu, the program goes on whatever the folder is like. When the service is
// active and the folder is also unwritable, the marker file is the reason given.
INSTANTIATE_TEST_SUITE_P(
    Situacoes, InicioAutomatico,
    ::testing::Values(CasoAutostart{"MenuNaPastaDoServico", false, true, true, nullptr},
                      CasoAutostart{"MenuSemPoderGravar", false, false, false, nullptr},
                      CasoAutostart{"AutostartQuePodeGravar", true, true, false, nullptr},
                      CasoAutostart{"AutostartSemPoderGravar", true, false, false, "cannot write"},
                      CasoAutostart{"AutostartComServico", true, true, true,
                                    "servico_iniciado.txt"},
                      CasoAutostart{"AutostartComServicoSemPoderGravar", true, false, true,
                                    "servico_iniciado.txt"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The facts come from the folder itself: the marker file, and what the
// kernel lets this user do (root included: an immutable folder stops it).
TEST(InicioAutomatico, TheSituationIsReadFromTheFolder) {
    PastaTemp pasta;
    TSituacaoPasta s = situacaoDa(pasta.caminho());
    EXPECT_TRUE(s.podeGravar);
    EXPECT_FALSE(s.servicoAtivo);

    pasta.grava(QStringLiteral("servico_iniciado.txt"), "S\r\n");
    EXPECT_TRUE(situacaoDa(pasta.caminho()).servicoAtivo);

    // A folder inside the temporary one is locked, so the outer one can still be cleaned up.
    const QString trancada = pasta.arquivo(QStringLiteral("trancada"));
    ASSERT_TRUE(QDir().mkdir(trancada));
    ASSERT_TRUE(QFile::setPermissions(trancada, QFile::ReadOwner | QFile::ExeOwner));
    bool imutavel = false;
    // Root passes over the mode bits, hence the immutable flag. Where chattr is absent or refused,
    // the result is not 0 and the check below is left out.
    if (geteuid() == 0)
        imutavel =
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), trancada}) == 0;
    if (geteuid() != 0 || imutavel) {
        EXPECT_FALSE(situacaoDa(trancada).podeGravar);
    }
    // The flag goes first, since an immutable folder refuses the change of permissions that
    // follows.
    if (imutavel)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), trancada});
    QFile::setPermissions(trancada, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Skipping comes last, after the folder has been restored and the earlier checks have run.
    if (geteuid() == 0 && !imutavel)
        GTEST_SKIP() << "root without chattr on this file system: no folder is unwritable";
}

} // namespace
