// Texts for a person that are decided by cases rather than fixed.
#include "Mensagens.h"

#include "Ambiente.h"

#include <QFile>
#include <errmsg.h>
#include <gtest/gtest.h>
#include <mysqld_error.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString inicio = QStringLiteral(
    "O usuário ana não pode gravar na pasta do NorvaleIP (/opt/nip). Assim o último IP publicado "
    "não é guardado ao fechar, e as configurações e os registros de erro (salva.log) não podem "
    "ser gravados. ");
} // namespace

// The advice names the folder's own group and the login name, and the fix
// that helps with what is missing.
TEST(Mensagens, TheFolderAdviceFitsWhatIsMissing) {
    struct Caso {
        const char* nome;
        Mensagens::TAcessoPasta acesso;
        const char* correcao;
    } casos[] = {
        {"group lacks write, user outside",
         {"ana", "nipgrp", false, true, false, false, false},
         "Para corrigir, dê ao grupo nipgrp, dono da pasta, permissão de gravação nela (sudo chmod "
         "g+w /opt/nip) e entre nesse grupo (sudo adduser ana nipgrp; depois saia da sessão e "
         "entre de novo), ou peça ao administrador."},
        {"group lacks write, user inside",
         {"ana", "nipgrp", false, true, false, true, true},
         "ana já está no grupo nipgrp, dono da pasta, mas o grupo não tem permissão de gravação "
         "nela: dê essa permissão ao grupo (sudo chmod g+w /opt/nip) ou peça ao administrador."},
        {"group writes, user outside",
         {"ana", "norvaleip", false, true, true, false, false},
         "Para corrigir, entre no grupo norvaleip, dono da pasta (sudo adduser ana norvaleip; "
         "depois saia da sessão e entre de novo) ou peça ao administrador."},
        {"group writes, joined after the session began",
         {"ana", "norvaleip", false, true, true, true, false},
         "ana já está no grupo norvaleip, dono da pasta, mas esta sessão começou antes disso: saia "
         "da sessão e entre de novo."},
        {"owner without write",
         {"ana", "ana", true, false, true, true, true},
         "A pasta é de ana, mas sem permissão de gravação para o dono: dê essa permissão (chmod "
         "u+w /opt/nip) ou peça ao administrador."},
        {"bits allow it",
         {"ana", "norvaleip", false, true, true, true, true},
         "As permissões da pasta deixariam ana gravar nela; peça ao administrador que confira as "
         "listas de acesso e o disco."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Mensagens::pastaSemGravacao(QStringLiteral("/opt/nip"), c.acesso).toStdString(),
                  (inicio + QString::fromUtf8(c.correcao)).toStdString());
    }
}

// What the folder's mode and owner give, read for the user running this.
TEST(Mensagens, TheFolderAccessIsReadFromTheFolder) {
    PastaTemp pasta;
    const QByteArray caminho = QFile::encodeName(pasta.caminho());
    ASSERT_EQ(::chmod(caminho.constData(), 0550), 0);
    Mensagens::TAcessoPasta a = Mensagens::acessoPasta(pasta.caminho());
    EXPECT_TRUE(a.doUsuario);
    EXPECT_EQ(a.donoGrava, ::geteuid() == 0); // root writes whatever the bits say
    EXPECT_FALSE(a.grupoGrava);
    EXPECT_TRUE(a.noGrupoAgora); // a new folder takes the user's group
    EXPECT_FALSE(a.login.isEmpty());
    EXPECT_FALSE(a.login.at(0).isDigit()) << a.login.toStdString();
    ASSERT_EQ(::chmod(caminho.constData(), 0770), 0);
    a = Mensagens::acessoPasta(pasta.caminho());
    EXPECT_TRUE(a.donoGrava);
    EXPECT_TRUE(a.grupoGrava);
}

// The server's and client's common errors: the cause in Portuguese, the
// server's words kept in brackets; an error without a cause keeps its words.
TEST(Mensagens, CommonDatabaseErrorsHaveAPortugueseCause) {
    struct Caso {
        unsigned int codigo;
        const char* causa; // empty: none
    } casos[] = {
        {ER_ACCESS_DENIED_ERROR, "o servidor central recusou o usuário ou a senha (confira user e "
                                 "password em norvaleip.cnf, grupo [client])"},
        {ER_BAD_DB_ERROR, "o banco de dados indicado em norvaleip.cnf (database, grupo [client]) "
                          "não existe no servidor central"},
        {ER_DBACCESS_DENIED_ERROR, "o usuário de norvaleip.cnf não tem acesso a esse banco de "
                                   "dados no servidor central; peça ao administrador do banco que "
                                   "o libere"},
        {CR_CONNECTION_ERROR, "o servidor central não pôde ser alcançado (recusou a conexão, não "
                              "há rota ou não respondeu)"},
        {CR_CONN_HOST_ERROR, "o servidor central não pôde ser alcançado (recusou a conexão, não há "
                             "rota ou não respondeu)"},
        {CR_UNKNOWN_HOST, "o nome do servidor central não pôde ser resolvido"},
        {CR_SERVER_GONE_ERROR, "o servidor central fechou a conexão"},
        {CR_SERVER_LOST, "a conexão com o servidor central caiu no meio da conversa (rede "
                         "instável, ou o servidor parou ou não respondeu a tempo)"},
        {ER_CON_COUNT_ERROR, "o servidor central está com conexões demais"},
        {ER_HOST_NOT_PRIVILEGED, "o servidor central não aceita conexões vindas desta máquina"},
        {ER_PARSE_ERROR, ""},
    };
    const QString servidor = QStringLiteral("server's own words");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        const QString causa = QString::fromUtf8(c.causa);
        EXPECT_EQ(Mensagens::causaBanco(c.codigo), causa);
        EXPECT_EQ(Mensagens::erroBanco(c.codigo, servidor),
                  causa.isEmpty() ? servidor : causa + " (" + servidor + ")");
    }
}
