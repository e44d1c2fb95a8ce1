/*
 * Runs novo_path_fotos over a table of stored values with one fixed address and compares each
 * outcome with its row: either the exact rewritten text or an Erro whose message gives the reason.
 * Both outcomes go through the same loop, so a row that returns when it should raise, or raises
 * when it should return, fails. A last check outside the table covers a very long value.
 */
#include "PathFotos.h"
#include "Erro.h"

#include <gtest/gtest.h>

namespace {

// Only the host span changes; every other character stays as stored.
TEST(PathFotos, ReplacesOnlyTheHost) {
    const QString A = QStringLiteral("203.0.113.77");
    struct Caso {
        const char* P;
        const char* esperado; // nullptr: no recognisable host, raises with this reason
        const char* motivo = nullptr;
    } casos[] = {
        {"http://10.0.0.1:8080/fotos/", "http://203.0.113.77:8080/fotos/"},
        {"http://10.0.0.1/fotos", "http://203.0.113.77/fotos"},
        {"http://10.0.0.1", "http://203.0.113.77"},
        {"10.0.0.1/fotos", "//203.0.113.77/fotos"},
        {"10.0.0.1:8080/fotos", "//203.0.113.77:8080/fotos"},
        {"10.0.0.1", "//203.0.113.77"},
        {"[::1]:8080/fotos", "//203.0.113.77:8080/fotos"},
        {"http://user:pw@10.0.0.1:8080/fotos/", "http://user:pw@203.0.113.77:8080/fotos/"},
        {"http://us@er:p@w@10.0.0.1/f", "http://us@er:p@w@203.0.113.77/f"},
        {"http://[::1]:8080/fotos/", "http://203.0.113.77:8080/fotos/"},
        {"http://[fe80::1%25eth0]/f", "http://203.0.113.77/f"},
        {"https://old.example.com:443", "https://203.0.113.77:443"},
        {"HTTP://Old.Example.COM/F", "HTTP://203.0.113.77/F"},
        {"svn+ssh://h/r", "svn+ssh://203.0.113.77/r"},
        {"ftp://h/a:b/c", "ftp://203.0.113.77/a:b/c"},
        {"http://h?x=1:2", "http://203.0.113.77?x=1:2"},
        {"http://h#a@b", "http://203.0.113.77#a@b"},
        {"http://h/p@q", "http://203.0.113.77/p@q"},
        {"http://h:/f", "http://203.0.113.77:/f"},
        {"http://", "http://203.0.113.77"},
        {"http:///f", "http://203.0.113.77/f"},
        {"//h:81/f", "//203.0.113.77:81/f"},
        {"host.example.com:8080/f", "//203.0.113.77:8080/f"},
        {"x", "//203.0.113.77"},
        {"http://[::1/fotos", nullptr, "the \"[\" of an IPv6 literal is never closed"},
        {"http://[]/f", nullptr, "the brackets hold no IPv6 literal"},
        {"http://[::1]x/f", nullptr, "\"x\" follows the host"},
        {"http://h:80a/f", nullptr, "the port is not a number"},
        {"http://h o/f", nullptr, "\" \" in the host"},
        {"http://h\\o/f", nullptr, "\"\\\" in the host"},
        {"http://h\to/f", nullptr, "U+0009 in the host"},
        {"user:pw@10.0.0.1/fotos", nullptr, "user information without a scheme and \"//\""},
        {"mailto:a@b", nullptr, "user information without a scheme and \"//\""},
        {"http:/f", nullptr, "a \":\" with no port after the host"},
        {"/fotos", nullptr, "the value starts with no host"},
        {"'; DROP TABLE ips_filiais; --", nullptr, "\" \" in the host"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.P);
        const QString P = QString::fromLatin1(c.P);
        try {
            const QString r = novo_path_fotos(P, A);
            if (c.esperado) {
                EXPECT_EQ(r, QString::fromLatin1(c.esperado));
            } else {
                // Without this, a row that expects a refusal would pass unchecked when a value
                // comes back.
                ADD_FAILURE() << "rewritten to " << r.toStdString();
            }
        } catch (const Erro& e) {
            // A non-null esperado means a rewrite was due, so the refusal's own message is
            // printed.
            EXPECT_FALSE(c.esperado) << e.mensagem().toStdString();
            if (c.motivo) {
                EXPECT_EQ(e.mensagem(), "no recognisable host: " + QString::fromLatin1(c.motivo));
            }
        }
    }
    // Any length: nothing is cut.
    const QString longo = "http://h/" + QString(5000, QChar('p'));
    // The 5009 characters given become 5020, because a one-letter host gives way to twelve
    // characters.
    EXPECT_EQ(novo_path_fotos(longo, A), "http://203.0.113.77/" + QString(5000, QChar('p')));
}
} // namespace
