#include "ServidoresCentrais.h"

#include "Erro.h"

#include <errmsg.h>
#include <gtest/gtest.h>

namespace {

struct CasoLista {
    const char* nome;
    const char* valor;
    std::vector<TServidor> esperado;
};

class LeServidoresTest : public ::testing::TestWithParam<CasoLista> {};

TEST_P(LeServidoresTest, ReadsHostsAndPortsInOrder) {
    EXPECT_EQ(leServidores(QString::fromUtf8(GetParam().valor)), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LeServidoresTest,
    ::testing::Values(
        CasoLista{"Vazio", "", {}}, CasoLista{"SoBrancos", "   ", {}},
        CasoLista{"UmHost", "db1.example", {{"db1.example", 0}}},
        CasoLista{"HostsEPortas",
                  " db1.example, db2.example:3307 ,10.0.0.3",
                  {{"db1.example", 0}, {"db2.example", 3307}, {"10.0.0.3", 0}}},
        CasoLista{"Ipv6EntreColchetes", "[::1]:3307,[fe80::1]", {{"::1", 3307}, {"fe80::1", 0}}},
        CasoLista{"MesmoHostDuasPortas",
                  "127.0.0.1:34610,127.0.0.1:34611",
                  {{"127.0.0.1", 34610}, {"127.0.0.1", 34611}}}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoInvalido {
    const char* nome;
    const char* valor;
};

class LeServidoresInvalidoTest : public ::testing::TestWithParam<CasoInvalido> {};

// A malformed list must not quietly drop a server: the error names the key
// and the entry.
TEST_P(LeServidoresInvalidoTest, RefusesNamingTheEntry) {
    try {
        leServidores(QString::fromUtf8(GetParam().valor));
        FAIL() << "accepted " << GetParam().valor;
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("servidores:")))
            << e.mensagem().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LeServidoresInvalidoTest,
    ::testing::Values(
        CasoInvalido{"EntradaVazia", "db1,,db2"}, CasoInvalido{"VirgulaNoFim", "db1,"},
        CasoInvalido{"SoPorta", ":3306"}, CasoInvalido{"PortaVazia", "db1:"},
        CasoInvalido{"PortaZero", "db1:0"}, CasoInvalido{"PortaGrande", "db1:65536"},
        CasoInvalido{"PortaComSinal", "db1:+33"}, CasoInvalido{"PortaNaoNumero", "db1:abc"},
        CasoInvalido{"Ipv6SemColchetes", "::1"}, CasoInvalido{"ColcheteAberto", "[::1"},
        CasoInvalido{"TextoDepoisDoColchete", "[::1]x"}, CasoInvalido{"EspacoNoHost", "db 1"},
        CasoInvalido{"BarraNoHost", "db1/x"}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoOrdem {
    const char* nome;
    int quantos;
    int ultimoBom;
    std::vector<int> ordem;
};

class OrdemTentativasTest : public ::testing::TestWithParam<CasoOrdem> {};

TEST_P(OrdemTentativasTest, StartsWithTheServerThatLastWorked) {
    EXPECT_EQ(ordemTentativas(GetParam().quantos, GetParam().ultimoBom), GetParam().ordem);
}

INSTANTIATE_TEST_SUITE_P(Casos, OrdemTentativasTest,
                         ::testing::Values(CasoOrdem{"NenhumAinda", 3, -1, {0, 1, 2}},
                                           CasoOrdem{"OPrimeiro", 3, 0, {0, 1, 2}},
                                           CasoOrdem{"OSegundo", 3, 1, {1, 2, 0}},
                                           CasoOrdem{"OUltimo", 3, 2, {2, 0, 1}},
                                           CasoOrdem{"ForaDaLista", 3, 7, {0, 1, 2}},
                                           CasoOrdem{"UmSo", 1, 0, {0}},
                                           CasoOrdem{"Nenhum", 0, -1, {}}),
                         [](const auto& info) { return std::string(info.param.nome); });

struct CasoErro {
    const char* nome;
    unsigned int codigo;
    bool seguinte;
};

class ClasseDoErroTest : public ::testing::TestWithParam<CasoErro> {};

// One server's state (unreachable, busy, blocking this host, shutting down,
// dropping the session, not ready): the next server may work. Anything that
// comes from the site's own settings would be answered the same way by every
// server and stops the open at once.
TEST_P(ClasseDoErroTest, MovesOnOnlyForErrorsOfOneServersState) {
    EXPECT_EQ(passaAoSeguinte(GetParam().codigo), GetParam().seguinte);
    EXPECT_EQ(conflitoCertificacao(GetParam().codigo), GetParam().codigo == 1213);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ClasseDoErroTest,
    ::testing::Values(
        CasoErro{"Recusado", CR_CONN_HOST_ERROR, true},
        CasoErro{"SoqueteLocal", CR_CONNECTION_ERROR, true},
        CasoErro{"SemSoquete", CR_SOCKET_CREATE_ERROR, true},
        CasoErro{"NomeDesconhecido", CR_UNKNOWN_HOST, true},
        CasoErro{"PerdidaNoAperto", CR_SERVER_LOST, true},
        CasoErro{"PerdidaComMotivo", CR_SERVER_LOST_EXTENDED, true},
        CasoErro{"ServidorSumiu", CR_SERVER_GONE_ERROR, true}, CasoErro{"NoNaoPronto", 1047, true},
        CasoErro{"ConexoesDemais", 1040, true}, CasoErro{"SemRecursos", 1041, true},
        CasoErro{"ConexoesDemaisDoUsuario", 1203, true}, CasoErro{"HostBloqueado", 1129, true},
        CasoErro{"Desligando", 1053, true}, CasoErro{"ConexaoDerrubada", 1927, true},
        CasoErro{"OciosaDemais", 4031, true}, CasoErro{"SenhaErrada", 1045, false},
        CasoErro{"AcessoNegadoAoBanco", 1044, false}, CasoErro{"BancoDesconhecido", 1049, false},
        CasoErro{"Tls", CR_SSL_CONNECTION_ERROR, false}, CasoErro{"Impasse", 1213, false},
        CasoErro{"TabelaDesconhecida", 1146, false}, CasoErro{"ComandoLongoDemais", 1969, false}),
    [](const auto& info) { return std::string(info.param.nome); });

} // namespace
