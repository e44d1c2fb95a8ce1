#include "UltimoEndereco.h"

#include <gtest/gtest.h>

// ultimo_ip.cfg's first line is the one place the marker texts are read:
// each becomes its state, every other text an address text, and what is
// written back is the same line.
TEST(UltimoEndereco, TheFileLineAndTheStates) {
    using T = TUltimoEndereco::Tipo;
    struct Caso {
        const char* linha;
        T tipo;
        bool gravavel;
    } casos[] = {
        {"203.0.113.9", T::Endereco, true},
        {"", T::Endereco, true},
        {" 203.0.113.9", T::Endereco, true},
        {"off", T::Off, true},
        {"OFF", T::Endereco, true},
        {"###Conf.###", T::SemArquivo, false},
        {"##@Conf.###", T::ServicoIniciado, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linha);
        const TUltimoEndereco u = TUltimoEndereco::daLinha(QString::fromUtf8(c.linha));
        EXPECT_EQ(u.tipo(), c.tipo);
        EXPECT_EQ(u.legenda(), QString::fromUtf8(c.linha));
        EXPECT_EQ(u.gravavel(), c.gravavel);
    }
}

// A marked state equals no detected address, even one that spells its
// marker; an address text compares exactly.
TEST(UltimoEndereco, OnlyTheSameAddressTextIsNothingNew) {
    EXPECT_TRUE(TUltimoEndereco::endereco("203.0.113.9").igualA("203.0.113.9"));
    EXPECT_FALSE(TUltimoEndereco::endereco("203.0.113.9 ").igualA("203.0.113.9"));
    EXPECT_FALSE(TUltimoEndereco::endereco("").igualA("203.0.113.9"));
    for (const TUltimoEndereco& marcado : {TUltimoEndereco::off(), TUltimoEndereco::semArquivo(),
                                           TUltimoEndereco::servicoIniciado()})
        EXPECT_FALSE(marcado.igualA(marcado.legenda())) << marcado.legenda().toStdString();
}
