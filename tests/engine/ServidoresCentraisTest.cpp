/*
 * Checks the rules for working with several database servers, without contacting one: leServidores
 * parses the configured list, ordemTentativas gives the order in which its entries are tried, and
 * passaAoSeguinte tells from an error code whether the next server is worth trying. Each group
 * pairs a struct holding one case with an empty parameterised fixture, a TEST_P body that makes
 * the comparison and a table of cases. The nome of each case becomes part of the test name, so
 * within a table it must be unique and hold only characters googletest accepts there.
 */
#include "ServidoresCentrais.h"

#include "Erro.h"

#include <errmsg.h>
#include <gtest/gtest.h>

namespace {

// In esperado, port 0 means that the entry gave no port; it can't be mistaken for a configured
// one, since an explicit 0 is refused.
struct CasoLista {
    const char* nome;
    const char* valor;
    std::vector<TServidor> esperado;
};

class LeServidoresTest : public ::testing::TestWithParam<CasoLista> {};

TEST_P(LeServidoresTest, ReadsHostsAndPortsInOrder) {
    // Comparing vectors also checks length and order, and the order matters because
    // ordemTentativas works with positions in this list.
    EXPECT_EQ(leServidores(QString::fromUtf8(GetParam().valor)), GetParam().esperado);
}

// A blank value is an empty list, not an error, although an empty entry between commas is one.
// Spaces around an entry are dropped, and brackets are removed from the host: "[::1]:3307" gives
// host ::1 and port 3307. The same host with two ports stays as two servers.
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

// valor is the whole setting and entrada only the part at fault, so "db1,,db2" expects an empty
// quoted entry.
struct CasoInvalido {
    const char* nome;
    const char* valor;
    const char* entrada;  ///< the entry the error quotes
    const char* motivo;   ///< why, for the journal
    const char* naJanela; ///< why, for salva.log and the window
};

class LeServidoresInvalidoTest : public ::testing::TestWithParam<CasoInvalido> {};

// A malformed list must not quietly drop a server: the error names the key,
// the entry and why, in English for the journal and in Portuguese for
// salva.log and the window.
TEST_P(LeServidoresInvalidoTest, RefusesNamingTheEntryInBothTexts) {
    const CasoInvalido& c = GetParam();
    try {
        leServidores(QString::fromUtf8(c.valor));
        // Reached only when no exception came; without it a malformed list that was accepted would
        // pass the test.
        FAIL() << "accepted " << c.valor;
    } catch (const Erro& e) {
        // The full text is compared, so any change of wording has to be made here as well. The
        // two-argument arg() fills both places in one pass, so a "%" in the entry would not be
        // taken for a placeholder.
        EXPECT_EQ(e.mensagem(),
                  QStringLiteral("servidores: the entry \"%1\" is not a valid server (%2); use "
                                 "host or host:port separated by commas")
                      .arg(QString::fromUtf8(c.entrada), QString::fromUtf8(c.motivo)));
        EXPECT_EQ(e.naJanela(),
                  QStringLiteral("servidores: a entrada \"%1\" não é um servidor válido (%2); use "
                                 "host ou host:porta separados por vírgula")
                      .arg(QString::fromUtf8(c.entrada), QString::fromUtf8(c.naJanela)));
    }
}

// The ports 0 and 65536 sit just outside the range on either side. "+33" is refused although many
// number parsers accept a sign, and "db1," fails because the trailing comma opens an empty last
// entry. A bare "::1" needs brackets because its colons could not be told from the one before a
// port.
INSTANTIATE_TEST_SUITE_P(
    Casos, LeServidoresInvalidoTest,
    ::testing::Values(
        CasoInvalido{"EntradaVazia", "db1,,db2", "", "empty", "vazia"},
        CasoInvalido{"VirgulaNoFim", "db1,", "", "empty", "vazia"},
        CasoInvalido{"SoPorta", ":3306", ":3306", "no host", "sem host"},
        CasoInvalido{"PortaVazia", "db1:", "db1:", "empty port", "porta vazia"},
        CasoInvalido{"PortaZero", "db1:0", "db1:0", "port outside 1-65535",
                     "porta fora de 1-65535"},
        CasoInvalido{"PortaGrande", "db1:65536", "db1:65536", "port outside 1-65535",
                     "porta fora de 1-65535"},
        CasoInvalido{"PortaComSinal", "db1:+33", "db1:+33", "port outside 1-65535",
                     "porta fora de 1-65535"},
        CasoInvalido{"PortaNaoNumero", "db1:abc", "db1:abc", "port outside 1-65535",
                     "porta fora de 1-65535"},
        CasoInvalido{"Ipv6SemColchetes", "::1", "::1", "an IPv6 address goes in brackets",
                     "um endereço IPv6 vai entre colchetes"},
        CasoInvalido{"ColcheteAberto", "[::1", "[::1", "the \"]\" is missing", "falta o \"]\""},
        CasoInvalido{"TextoDepoisDoColchete", "[::1]x", "[::1]x", "text after the \"]\"",
                     "texto depois do \"]\""},
        CasoInvalido{"EspacoNoHost", "db 1", "db 1", "a character no host name has",
                     "caractere inválido no host"},
        CasoInvalido{"BarraNoHost", "db1/x", "db1/x", "a character no host name has",
                     "caractere inválido no host"}),
    [](const auto& info) { return std::string(info.param.nome); });

// ultimoBom is a position in the list, counted from 0, and -1 means that no server has worked yet.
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

// The order is a rotation that keeps the list's sequence: with 3 servers and 1 as the last good
// one, it goes 1, 2 and back to 0. A position outside the list, such as 7 after the list got
// shorter, falls back to the plain order and is not wrapped round, which would start at 1.
INSTANTIATE_TEST_SUITE_P(Casos, OrdemTentativasTest,
                         ::testing::Values(CasoOrdem{"NenhumAinda", 3, -1, {0, 1, 2}},
                                           CasoOrdem{"OPrimeiro", 3, 0, {0, 1, 2}},
                                           CasoOrdem{"OSegundo", 3, 1, {1, 2, 0}},
                                           CasoOrdem{"OUltimo", 3, 2, {2, 0, 1}},
                                           CasoOrdem{"ForaDaLista", 3, 7, {0, 1, 2}},
                                           CasoOrdem{"UmSo", 1, 0, {0}},
                                           CasoOrdem{"Nenhum", 0, -1, {}}),
                         [](const auto& info) { return std::string(info.param.nome); });

// seguinte is the expected answer of passaAoSeguinte: true to try the next server, false to stop
// the open.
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
    // Checked for every code in the table, so 1213 is the only one here that counts as a
    // certification conflict. It does not move on to the next server either, so the two answers
    // have to be asked separately.
    EXPECT_EQ(conflitoCertificacao(GetParam().codigo), GetParam().codigo == 1213);
}

// The CR_ names are client library codes from errmsg.h and the plain numbers are codes sent by the
// server. The origin does not decide the answer: CR_SSL_CONNECTION_ERROR stops the open although
// the other client codes here move on, and the server codes fall on both sides.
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
