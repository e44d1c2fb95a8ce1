#include "Falsos.h"
#include "Ambiente.h"
#include "Controlador.h"
#include "GerenciadorSystemd.h"
#include "UnitServico.h"

#include <gtest/gtest.h>

namespace {

// What `systemctl status` shows after each kind of cycle: the last published
// address stays until something goes wrong, and an error shows its first line.
TEST(StatusServico, LastPublishedAddressOrTheLatestErrorsFirstLine) {
    PastaTemp pasta;
    HttpParado http;
    AvisosGravados avisos;
    TControlador controlador(pasta.caminho(), http, avisos);
    TGerenciadorSystemd gerenciador;
    TNorvaleIPServico servico(controlador, gerenciador, avisos);
    const QDateTime t(QDate(2026, 12, 16), QTime(10, 30, 5));

    struct Caso {
        TDesfecho desfecho;
        const char* status;
    } casos[] = {
        {{TDesfecho::Nada, {}, {}, t}, "Nothing to publish at 2026-12-16 10:30:05"},
        {{TDesfecho::Adotado, "203.0.113.7", {}, t}, "Published 203.0.113.7 at 2026-12-16 10:30:05"},
        {{TDesfecho::Nada, {}, {}, t.addSecs(60)}, "Published 203.0.113.7 at 2026-12-16 10:30:05"},
        {{TDesfecho::SemConexao, {}, "Can't connect\rsecond line", t},
         "Cannot connect to the central database at 2026-12-16 10:30:05: Can't connect"},
        {{TDesfecho::Falhou, {}, "Data too long for column 'ip'\nmore", t},
         "Cycle failed at 2026-12-16 10:30:05: Data too long for column 'ip'"},
        {{TDesfecho::Off, "off", {}, t},
         "No public address found at 2026-12-16 10:30:05 (see salva.log); retrying in 10 s"},
        // With a list of central servers, the one that took the publication.
        {{TDesfecho::Adotado, "203.0.113.8", {}, t, "db2.example:3307"},
         "Published 203.0.113.8 at 2026-12-16 10:30:05 on db2.example:3307"},
        {{TDesfecho::Nada, {}, {}, t.addSecs(60)},
         "Published 203.0.113.8 at 2026-12-16 10:30:05 on db2.example:3307"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(servico.textoStatus(c.desfecho), QString::fromUtf8(c.status));
    }
}

} // namespace
