// TVigiaRede: what is a change (rtnetlink messages built here), its debounce
// driven by hand, and the real rtnetlink socket in a network namespace the
// test makes for itself.
#include "VigiaRede.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/if.h>
#include <linux/rtnetlink.h>
#include <ostream>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
/// Runs the event loop until `condicao` holds or `ms` have passed.
bool rodaAte(const std::function<bool()>& condicao, int ms) {
    // The condition is looked at before the deadline, so one that already holds gives true even
    // with ms at 0, and one that comes true in the last pass still counts.
    QDeadlineTimer prazo(ms);
    while (!condicao()) {
        if (prazo.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// A condition that never holds turns rodaAte into a plain wait with the event loop running; its
// false result is of no interest here.
void rodaPor(int ms) {
    rodaAte([] { return false; }, ms);
}

// Counts the mudou signals of one watcher. The connected lambda holds this object's address, so a
// counter has to stay where it is, and alive, while its watcher can still signal.
class Contador {
public:
    explicit Contador(TVigiaRede& vigia) {
        QObject::connect(&vigia, &TVigiaRede::mudou, [this] { ++sinais; });
    }
    int sinais = 0;
};

// rtnetlink messages as the kernel sends them: header, fixed part, attributes.
template <typename T>
std::string mensagem(std::uint16_t tipo, std::uint16_t bandeiras, const T& fixo,
                     const std::vector<std::pair<std::uint16_t, std::string>>& atributos) {
    // Attributes start on a 4-byte boundary, so the fixed part is padded with zeros up to
    // NLMSG_ALIGN before the first one is appended.
    std::string corpo(NLMSG_ALIGN(sizeof fixo), '\0');
    std::memcpy(corpo.data(), &fixo, sizeof fixo);
    for (const auto& [tipoAtributo, dados] : atributos) {
        rtattr a{};
        a.rta_type = tipoAtributo;
        // rta_len counts the attribute's header and data without padding, while the piece itself
        // is RTA_SPACE long so that the next attribute starts aligned. Five bytes of data would
        // give a length of 9 in a piece of 12 bytes; a 4-byte IPv4 address gives 8 for both.
        a.rta_len = std::uint16_t(RTA_LENGTH(dados.size()));
        std::string pedaco(RTA_SPACE(dados.size()), '\0');
        std::memcpy(pedaco.data(), &a, sizeof a);
        std::memcpy(pedaco.data() + RTA_LENGTH(0), dados.data(), dados.size());
        corpo += pedaco;
    }
    nlmsghdr h{};
    // The length covers the header and the padded body. An IPv4 address message has 8 bytes of
    // ifaddrmsg and attributes of 8, 8 and 20 bytes, so 44 of body and 60 with the 16-byte header.
    // That is a multiple of four, which lets the table join messages with + into one datagram.
    h.nlmsg_len = std::uint32_t(NLMSG_LENGTH(corpo.size()));
    h.nlmsg_type = tipo;
    h.nlmsg_flags = bandeiras;
    std::string m(NLMSG_HDRLEN, '\0');
    std::memcpy(m.data(), &h, sizeof h);
    return m + corpo;
}

// Gives the address as the raw bytes in network order that an attribute carries, 4 for IPv4 and 16
// for IPv6. EXPECT is used because ASSERT cannot return from a function with a result; a mistyped
// address is reported with its text.
std::string ip(int familia, const char* texto) {
    std::string b(familia == AF_INET ? 4 : 16, '\0');
    EXPECT_EQ(inet_pton(familia, texto, b.data()), 1) << texto;
    return b;
}

// Takes the bytes as they lie in memory, since rtnetlink carries its integers in the host's byte
// order.
std::string u32(std::uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// An address announcement with ready defaults, so that a case spells out only what it varies:
// family, interface index, address or prefix length.
struct TEnd {
    int familia = AF_INET;
    int indice = 2;
    const char* endereco = "192.0.2.10";
    int prefixo = 24;
};

std::string endereco(std::uint16_t tipo, TEnd e, std::uint16_t bandeiras = 0) {
    ifaddrmsg m{};
    m.ifa_family = std::uint8_t(e.familia);
    m.ifa_prefixlen = std::uint8_t(e.prefixo);
    m.ifa_index = std::uint32_t(e.indice);
    const std::string a = ip(e.familia, e.endereco);
    // The lifetimes a refresh changes travel in IFA_CACHEINFO.
    return mensagem(tipo, bandeiras, m,
                    {{IFA_ADDRESS, a}, {IFA_LOCAL, a}, {IFA_CACHEINFO, std::string(16, '\7')}});
}

// A route announcement with ready defaults: an IPv4 default route in the main table. The case
// table varies one or more of these fields to tell a change from a repetition.
struct TRt {
    int familia = AF_INET;
    int destino = 0; // prefix length: 0 is a default route
    std::uint32_t tabela = RT_TABLE_MAIN;
    const char* gateway = "192.0.2.1";
    int interface = 2;
    std::uint32_t metrica = 100;
};

std::string rota(std::uint16_t tipo, TRt r, std::uint16_t bandeiras = 0) {
    rtmsg m{};
    m.rtm_family = std::uint8_t(r.familia);
    m.rtm_dst_len = std::uint8_t(r.destino);
    // rtm_table is a single byte. A table number such as 51820 does not fit, so the byte says
    // RT_TABLE_COMPAT and the full number travels in RTA_TABLE, which is sent for small numbers
    // too.
    m.rtm_table = std::uint8_t(r.tabela < 256 ? r.tabela : RT_TABLE_COMPAT);
    m.rtm_protocol = RTPROT_DHCP;
    m.rtm_scope = RT_SCOPE_UNIVERSE;
    m.rtm_type = RTN_UNICAST;
    std::vector<std::pair<std::uint16_t, std::string>> a = {
        {RTA_TABLE, u32(r.tabela)},
        {RTA_PRIORITY, u32(r.metrica)},
        {RTA_GATEWAY, ip(r.familia, r.gateway)},
        {RTA_OIF, u32(std::uint32_t(r.interface))}};
    // A default route has no destination attribute, only the prefix length 0. Any other length
    // gets a destination of the route's own family.
    if (r.destino != 0)
        a.push_back({RTA_DST, ip(r.familia, r.familia == AF_INET ? "198.51.100.0" : "2001:db8::")});
    return mensagem(tipo, bandeiras, m, a);
}

// Announces a link by its flags: up with carrier, or all flags clear when ligado is false. No
// attributes are sent, so the interface index is all there is to tell which link it is.
std::string enlace(std::uint16_t tipo, int indice, bool ligado) {
    ifinfomsg m{};
    m.ifi_family = AF_UNSPEC;
    m.ifi_index = indice;
    m.ifi_flags = ligado ? IFF_UP | IFF_RUNNING | IFF_LOWER_UP : 0;
    return mensagem(tipo, 0, m, {});
}

// The message that closes a dump; its body is the dump's status, 0 for success.
std::string fim() {
    return mensagem(NLMSG_DONE, NLM_F_MULTI, int(0), {});
}

// The flag on messages that answer a dump request. The cases use it to separate what was already
// there when watching began from what is announced later.
const std::uint16_t DESPEJO = NLM_F_MULTI;

// One row of the table. Each string of antes is passed as a datagram of its own, agora may hold
// several messages in one datagram, and mudou is the answer expected for agora as a whole.
struct TCasoRede {
    const char* nome;
    std::vector<std::string> antes; // what was learnt before
    std::string agora;
    bool mudou;
};

// The addresses and routes the rows share. OUTRO_GATEWAY differs from PADRAO in the gateway alone,
// so it stands for a replaced route; OUTRA_METRICA has another interface and metric as well, so it
// stands for a second route beside the first.
const TEnd V4;
const TEnd V6{AF_INET6, 2, "2001:db8::10", 64};
const TRt PADRAO;
const TRt OUTRO_GATEWAY{AF_INET, 0, RT_TABLE_MAIN, "192.0.2.254", 2, 100};
const TRt OUTRA_METRICA{AF_INET, 0, RT_TABLE_MAIN, "192.0.2.254", 3, 200};

// The rows pair up: the same message is a change or not depending on what came before it. PADRAO
// after its own dump line is a repetition, but after interface 2 went down or its address was
// deleted it is a change, because the route was lost with them. Interface 7 going down takes
// nothing from a route on interface 2. The last row cuts the message to its header and 4 bytes,
// fewer than its stated length, and must simply give no change.
const TCasoRede casosRede[] = {
    {"new IPv4 address", {}, endereco(RTM_NEWADDR, V4), true},
    {"lifetime refresh of an address from the dump",
     {endereco(RTM_NEWADDR, V4, DESPEJO), fim()},
     endereco(RTM_NEWADDR, V4),
     false},
    {"lifetime refresh of an address announced before",
     {endereco(RTM_NEWADDR, V4)},
     endereco(RTM_NEWADDR, V4),
     false},
    {"known address with another prefix",
     {endereco(RTM_NEWADDR, V4, DESPEJO)},
     endereco(RTM_NEWADDR, {AF_INET, 2, "192.0.2.10", 32}),
     true},
    {"known address on another interface",
     {endereco(RTM_NEWADDR, V4, DESPEJO)},
     endereco(RTM_NEWADDR, {AF_INET, 3, "192.0.2.10", 24}),
     true},
    {"IPv4 address removed", {endereco(RTM_NEWADDR, V4, DESPEJO)}, endereco(RTM_DELADDR, V4), true},
    {"removed address added back",
     {endereco(RTM_NEWADDR, V4, DESPEJO), endereco(RTM_DELADDR, V4)},
     endereco(RTM_NEWADDR, V4),
     true},
    {"the dump's own lines",
     {},
     endereco(RTM_NEWADDR, V4, DESPEJO) + rota(RTM_NEWROUTE, PADRAO, DESPEJO),
     false},
    {"new IPv6 address", {}, endereco(RTM_NEWADDR, V6), false},
    {"IPv6 address refreshed", {endereco(RTM_NEWADDR, V6)}, endereco(RTM_NEWADDR, V6), false},
    {"IPv6 address removed", {endereco(RTM_NEWADDR, V6)}, endereco(RTM_DELADDR, V6), false},
    {"a refresh and a new address in one datagram",
     {endereco(RTM_NEWADDR, V4, DESPEJO)},
     endereco(RTM_NEWADDR, V4) + endereco(RTM_NEWADDR, {AF_INET, 2, "192.0.2.11", 24}),
     true},
    {"default route added", {}, rota(RTM_NEWROUTE, PADRAO), true},
    {"default route announced again",
     {rota(RTM_NEWROUTE, PADRAO, DESPEJO)},
     rota(RTM_NEWROUTE, PADRAO, NLM_F_REPLACE),
     false},
    {"default route through another gateway",
     {rota(RTM_NEWROUTE, PADRAO, DESPEJO)},
     rota(RTM_NEWROUTE, OUTRO_GATEWAY, NLM_F_REPLACE),
     true},
    {"default route back to the first gateway",
     {rota(RTM_NEWROUTE, PADRAO, DESPEJO), rota(RTM_NEWROUTE, OUTRO_GATEWAY, NLM_F_REPLACE)},
     rota(RTM_NEWROUTE, PADRAO, NLM_F_REPLACE),
     true},
    {"second default route with another metric",
     {rota(RTM_NEWROUTE, PADRAO, DESPEJO)},
     rota(RTM_NEWROUTE, OUTRA_METRICA, NLM_F_CREATE),
     true},
    {"default route removed",
     {rota(RTM_NEWROUTE, PADRAO, DESPEJO)},
     rota(RTM_DELROUTE, PADRAO),
     true},
    {"default route again after its interface went down",
     {rota(RTM_NEWROUTE, PADRAO, DESPEJO), enlace(RTM_NEWLINK, 2, false)},
     rota(RTM_NEWROUTE, PADRAO, NLM_F_REPLACE),
     true},
    {"default route again after its address went",
     {endereco(RTM_NEWADDR, V4, DESPEJO), rota(RTM_NEWROUTE, PADRAO, DESPEJO),
      endereco(RTM_DELADDR, V4)},
     rota(RTM_NEWROUTE, PADRAO),
     true},
    {"default route again after another interface went down",
     {rota(RTM_NEWROUTE, PADRAO, DESPEJO), enlace(RTM_NEWLINK, 7, false)},
     rota(RTM_NEWROUTE, PADRAO, NLM_F_REPLACE),
     false},
    {"a link going up or down is no change itself",
     {rota(RTM_NEWROUTE, PADRAO, DESPEJO)},
     enlace(RTM_NEWLINK, 2, false) + enlace(RTM_NEWLINK, 2, true) + enlace(RTM_DELLINK, 3, false),
     false},
    {"route to a network, not a default one",
     {},
     rota(RTM_NEWROUTE, {AF_INET, 24, RT_TABLE_MAIN, "192.0.2.1", 2, 0}),
     false},
    {"default route in another table",
     {},
     rota(RTM_NEWROUTE, {AF_INET, 0, 51820, "192.0.2.1", 2, 0}),
     false},
    {"default route in the local table",
     {},
     rota(RTM_NEWROUTE, {AF_INET, 0, RT_TABLE_LOCAL, "192.0.2.1", 2, 0}),
     false},
    {"IPv6 default route",
     {},
     rota(RTM_NEWROUTE, {AF_INET6, 0, RT_TABLE_MAIN, "fe80::1", 2, 1024}),
     false},
    {"truncated message", {}, endereco(RTM_NEWADDR, V4).substr(0, NLMSG_HDRLEN + 4), false},
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure instead of the
// bytes of the struct.
void PrintTo(const TCasoRede& c, std::ostream* saida) {
    *saida << c.nome;
}

class QueMuda : public ::testing::TestWithParam<TCasoRede> {};

TEST_P(QueMuda, OnlyWhatCanChangeThePublicIpv4AddressIsAChange) {
    const TCasoRede& c = GetParam();
    // Each row starts with nothing learnt. The answers to the earlier messages are dropped; only
    // the one for agora is compared.
    TRedeIpv4 rede;
    for (const std::string& m : c.antes)
        rede.le(m.data(), m.size());
    EXPECT_EQ(rede.le(c.agora.data(), c.agora.size()), c.mudou) << c.nome;
}

INSTANTIATE_TEST_SUITE_P(VigiaRede, QueMuda, ::testing::ValuesIn(casosRede),
                         [](const ::testing::TestParamInfo<TCasoRede>& i) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "the dump's own lines" becomes "the_dump_s_own_lines".
                             // Two row names must not become equal this way, since the names have
                             // to be unique.
                             std::string n;
                             for (const char* p = i.param.nome; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

/// This thread in a fresh network namespace (its children with it) for as
/// long as the object lives; nothing of the machine's own network is touched.
class RedePrivada {
public:
    // A network namespace belongs to a thread, hence thread-self. The open descriptor is the way
    // back to the first namespace, so without it the thread does not leave; O_CLOEXEC keeps it out
    // of the ip commands started later.
    RedePrivada() {
        m_original = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        m_dentro = m_original >= 0 && unshare(CLONE_NEWNET) == 0;
    }
    ~RedePrivada() {
        // Goes back only if the thread did move, and does so before the descriptor that names the
        // first namespace is closed.
        if (m_dentro)
            setns(m_original, CLONE_NEWNET);
        if (m_original >= 0)
            close(m_original);
    }
    // A copy would switch back and close the same descriptor a second time.
    RedePrivada(const RedePrivada&) = delete;
    RedePrivada& operator=(const RedePrivada&) = delete;

    bool dentro() const { return m_dentro; }
    // The child process inherits the calling thread's namespace, so the command acts on the
    // private network. The result is the exit code, or a negative number when ip cannot be started
    // or crashes, so comparing with 0 covers those too.
    static int ip(const QStringList& argumentos) {
        return QProcess::execute(QStringLiteral("ip"), argumentos);
    }

private:
    int m_original = -1;
    bool m_dentro = false;
};
} // namespace

TEST(VigiaRede, ABurstOfEventsGivesOneSignalOnceItSettles) {
    TVigiaRede vigia({100, 1000});
    Contador c(vigia);
    // The calls follow one another without a return to the event loop, so nothing the loop
    // delivers can come between them.
    for (int i = 0; i < 500; ++i)
        vigia.evento();
    ASSERT_TRUE(rodaAte([&] { return c.sinais > 0; }, 10000));
    rodaPor(600);
    EXPECT_EQ(c.sinais, 1);
}

// Bursts three quiet times apart would each give a signal; the minimum gap
// holds them to one per second here, and what came last is still signalled
// once the gap has passed.
TEST(VigiaRede, AFlappingLinkSignalsAtMostOncePerGapAndNeverLeavesAChangeUnsignalled) {
    TVigiaRede vigia({50, 1000});
    Contador c(vigia);
    QElapsedTimer relogio;
    relogio.start();
    // Each round is a burst followed by 150 ms, three times the quiet time of 50 ms, so about
    // thirteen bursts settle within the 2000 ms.
    while (relogio.elapsed() < 2000) {
        for (int i = 0; i < 10; ++i)
            vigia.evento();
        rodaPor(150);
    }
    // No events are processed between this call and the reading of the count, so this last change
    // is surely still unsignalled and must bring exactly one more signal.
    vigia.evento();
    const int durante = c.sinais;
    EXPECT_GE(durante, 1);
    EXPECT_LE(durante, 3); // the first, then one per full second at most
    ASSERT_TRUE(rodaAte([&] { return c.sinais > durante; }, 10000));
    // Longer than the 1000 ms gap, so a surplus signal held back by the gap would show up before
    // the final comparison.
    rodaPor(1500);
    EXPECT_EQ(c.sinais, durante + 1);
}

TEST(VigiaRede, NoEventNoSignal) {
    TVigiaRede vigia({20, 100});
    Contador c(vigia);
    // The wait is fifteen quiet times and three gaps long: a watcher that signalled merely for
    // being created would be caught.
    rodaPor(300);
    EXPECT_EQ(c.sinais, 0);
}

// The real socket: this thread moves into a fresh network namespace (its
// children with it) and opens the watcher there; adding an address to that
// namespace's loopback reaches the watcher.
TEST(VigiaRede, AnAddressAddedInAPrivateNamespaceIsSignalled) {
    if (geteuid() != 0)
        GTEST_SKIP() << "NOT TESTED: needs root to make a private network namespace";
    // Declared before the watcher, so the socket is opened inside the private namespace and the
    // watcher is destroyed before the thread goes back.
    RedePrivada rede;
    ASSERT_TRUE(rede.dentro()) << "unshare(CLONE_NEWNET) failed";
    TVigiaRede vigia({100, 1000});
    QString motivo;
    ASSERT_TRUE(vigia.inicia(&motivo)) << motivo.toStdString();
    ASSERT_EQ(rede.ip({"link", "set", "lo", "up"}), 0);
    Contador c(vigia);
    rodaPor(400); // what bringing loopback up sent
    // Bringing loopback up may or may not have given a signal by now; comparing with this count
    // makes the test independent of it.
    const int antes = c.sinais;
    ASSERT_EQ(rede.ip({"addr", "add", "192.0.2.10/32", "dev", "lo"}), 0);
    EXPECT_TRUE(rodaAte([&] { return c.sinais > antes; }, 10000));
}

// What a router advertisement and a DHCP renewal send: the lifetimes of the
// addresses there were before the watcher started, refreshed again and
// again, and the same default route announced again. None of it is a
// change; an IPv4 address added afterwards still is, and so is the default
// route through another gateway.
TEST(VigiaRede, RefreshesInAPrivateNamespaceAreNotSignalledButChangesAre) {
    if (geteuid() != 0)
        GTEST_SKIP() << "NOT TESTED: needs root to make a private network namespace";
    RedePrivada rede;
    ASSERT_TRUE(rede.dentro()) << "unshare(CLONE_NEWNET) failed";
    // A veth pair needs no hardware. Both ends have to be up before vr0 has a carrier.
    ASSERT_EQ(rede.ip({"link", "add", "vr0", "type", "veth", "peer", "name", "vr1"}), 0);
    ASSERT_EQ(rede.ip({"link", "set", "vr1", "up"}), 0);
    ASSERT_EQ(rede.ip({"link", "set", "vr0", "up"}), 0);
    ASSERT_EQ(rede.ip({"addr", "add", "192.0.2.20/24", "dev", "vr0", "valid_lft", "1000",
                       "preferred_lft", "1000"}),
              0);
    // nodad skips duplicate address detection, so the IPv6 address is usable at once and no later
    // announcement comes from that check.
    ASSERT_EQ(rede.ip({"-6", "addr", "add", "2001:db8::20/64", "dev", "vr0", "nodad", "valid_lft",
                       "1800", "preferred_lft", "1800"}),
              0);
    ASSERT_EQ(rede.ip({"route", "add", "default", "via", "192.0.2.1", "dev", "vr0"}), 0);
    // Started only after the addresses and the route exist, so it has to learn them as already
    // present instead of as announcements.
    TVigiaRede vigia({100, 500});
    QString motivo;
    ASSERT_TRUE(vigia.inicia(&motivo)) << motivo.toStdString();
    Contador c(vigia);

    for (int i = 0; i < 10; ++i) {
        // The lifetime goes from 900 down to 891, so no two rounds ask for the same one.
        const QString vida = QString::number(900 - i);
        ASSERT_EQ(rede.ip({"addr", "change", "192.0.2.20/24", "dev", "vr0", "valid_lft", vida,
                           "preferred_lft", vida}),
                  0);
        ASSERT_EQ(rede.ip({"-6", "addr", "change", "2001:db8::20/64", "dev", "vr0", "valid_lft",
                           "1800", "preferred_lft", "1800"}),
                  0);
        ASSERT_EQ(rede.ip({"route", "replace", "default", "via", "192.0.2.1", "dev", "vr0"}), 0);
        rodaPor(150); // past the quiet time: a change would be signalled
    }
    rodaPor(300);
    EXPECT_EQ(c.sinais, 0);

    ASSERT_EQ(rede.ip({"addr", "add", "192.0.2.21/24", "dev", "vr0"}), 0);
    // Equality also asserts that the ten refreshes added nothing late. The next wait has to
    // outlast the 500 ms gap after this signal, which the 10 s limit does easily.
    ASSERT_TRUE(rodaAte([&] { return c.sinais == 1; }, 10000));
    ASSERT_EQ(rede.ip({"route", "replace", "default", "via", "192.0.2.254", "dev", "vr0"}), 0);
    EXPECT_TRUE(rodaAte([&] { return c.sinais == 2; }, 10000));
}
