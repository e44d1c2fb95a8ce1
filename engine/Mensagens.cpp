/*
 * Builds the Portuguese sentences that tell the user or the log why something failed or how a
 * cycle ended. Some functions return just a cause: motivoArquivo words an errno, falhaEco a
 * libcurl code, causaBanco a database code. Others, such as naoGravou, set a cause behind the
 * file, account or address concerned. For a folder that can't be written, acessoPasta first
 * gathers the facts from the system, and pastaSemGravacao then picks the remedy from those facts
 * alone. No state is kept between calls.
 */
#include "Mensagens.h"
#include "Citacao.h"
#include "Motor.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <errmsg.h>
#include <grp.h>
#include <mysqld_error.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Mensagens {

namespace {
// The name a command such as adduser wants; a user without an entry in the
// user database still has the name the session was given.
QString usuario() {
    // The effective user is the one asked for, since file access is checked against that identity
    // and not against the one that started the process.
    if (const passwd* p = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(p->pw_name);
    for (const char* variavel : {"USER", "LOGNAME"}) {
        const QString nome = qEnvironmentVariable(variavel);
        if (!nome.isEmpty())
            return nome;
    }
    return QString::number(::geteuid());
}

// A permission refused in the shared folder is nearly always a user outside
// the program's group; the package creates that group for this.
QString correcaoGrupo() {
    return QStringLiteral("Para corrigir, entre no grupo norvaleip (sudo adduser %1 norvaleip; "
                          "depois saia da sessão e entre de novo) ou peça ao administrador.")
        .arg(usuario());
}

// Answers from the user database: would a new session of this login have the group? sessaoNoGrupo
// answers for the running process, whose groups were set at login, so the two differ after an
// adduser until the next login.
bool membroDoGrupo(const QString& login, gid_t gid) {
    const QByteArray nome = login.toLocal8Bit();
    if (const passwd* p = ::getpwnam(nome.constData())) {
        if (p->pw_gid == gid)
            return true;
        // getgrouplist takes the room in n and writes back the number found or needed. A user in
        // 70 groups makes the first call return -1 with n = 70; the list grows to 70 and the
        // second call fills it.
        int n = 64;
        std::vector<gid_t> grupos(static_cast<size_t>(n));
        if (::getgrouplist(nome.constData(), p->pw_gid, grupos.data(), &n) < 0) {
            grupos.resize(static_cast<size_t>(n));
            if (::getgrouplist(nome.constData(), p->pw_gid, grupos.data(), &n) < 0)
                return false;
        }
        // The search stops at n, the count filled in: the rest of the list holds zeros, and a zero
        // there would pass for group 0.
        return std::find(grupos.begin(), grupos.begin() + n, gid) != grupos.begin() + n;
    }
    // Without a passwd entry there is no primary group to hand to getgrouplist, so the names
    // listed in the group itself are compared. An unknown group gives false.
    if (const group* g = ::getgrgid(gid))
        for (char** m = g->gr_mem; m && *m; ++m)
            if (nome == *m)
                return true;
    return false;
}

bool sessaoNoGrupo(gid_t gid) {
    // getgroups may leave the effective group out of its list, so that one is compared on its own.
    if (::getegid() == gid)
        return true;
    // Size 0 asks only for the count. Zero means no supplementary groups and -1 a failure; both
    // count as not a member.
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> grupos(static_cast<size_t>(n));
    const int lidos = ::getgroups(n, grupos.data());
    return lidos > 0 &&
           std::find(grupos.begin(), grupos.begin() + lidos, gid) != grupos.begin() + lidos;
}
QString nativo(const QString& caminho) {
    return QDir::toNativeSeparators(caminho);
}
} // namespace

QString jaAberto(const QString& pasta) {
    return QStringLiteral("NorvaleIP já está aberto nesta pasta (%1) em outra sessão.")
        .arg(nativo(pasta));
}

// Collects what the system says of the folder. Nothing here tries a write, so an access list or a
// read-only disk does not show in the result.
TAcessoPasta acessoPasta(const QString& pasta) {
    TAcessoPasta a;
    a.login = usuario();
    struct stat st {};
    // stat follows a symbolic link, so the facts are those of the folder behind it. When it fails,
    // only login and the "?" for the group are set; the other fields keep their initial values.
    if (::stat(QFile::encodeName(pasta).constData(), &st) != 0) {
        a.grupo = QStringLiteral("?");
        return a;
    }
    const group* g = ::getgrgid(st.st_gid);
    a.grupo = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
    a.doUsuario = st.st_uid == ::geteuid();
    // Root writes whatever the bits say.
    a.donoGrava = (st.st_mode & S_IWUSR) != 0 || ::geteuid() == 0;
    a.grupoGrava = (st.st_mode & S_IWGRP) != 0;
    // Both memberships are kept because their difference is the finding: true here and false in
    // noGrupoAgora means that the user database has the membership but this session does not.
    a.noGrupo = membroDoGrupo(a.login, st.st_gid);
    a.noGrupoAgora = sessaoNoGrupo(st.st_gid);
    return a;
}

// Picks one remedy, testing the owner before the group as the system does with permission bits.
// Each branch relies on those above having failed, so moving one changes what the later ones may
// assume.
QString pastaSemGravacao(const QString& pasta, const TAcessoPasta& a) {
    const QString p = nativo(pasta);
    const QString entrar = QStringLiteral("sudo adduser %1 %2; depois saia da sessão e entre de "
                                          "novo")
                               .arg(a.login, a.grupo);
    QString correcao;
    // For the owner only the owner bits count. With mode 0575 the owner is refused although the
    // group may write, so joining the group would not help and chmod u+w is the advice.
    if (a.doUsuario && !a.donoGrava) {
        correcao = QStringLiteral("A pasta é de %1, mas sem permissão de gravação para o dono: "
                                  "dê essa permissão (chmod u+w %2) ou peça ao administrador.")
                       .arg(a.login, p);
    } else if (a.doUsuario || (a.grupoGrava && a.noGrupoAgora)) {
        // The bits allow it: an access list, a read-only disk, a guard.
        correcao = QStringLiteral("As permissões da pasta deixariam %1 gravar nela; peça ao "
                                  "administrador que confira as listas de acesso e o disco.")
                       .arg(a.login);
    } else if (a.grupoGrava && a.noGrupo) {
        // noGrupoAgora is false here, or the branch above would have been taken: only a new
        // session is lacking.
        correcao = QStringLiteral("%1 já está no grupo %2, dono da pasta, mas esta sessão começou "
                                  "antes disso: saia da sessão e entre de novo.")
                       .arg(a.login, a.grupo);
    } else if (a.grupoGrava) {
        correcao = QStringLiteral("Para corrigir, entre no grupo %1, dono da pasta (%2) ou peça ao "
                                  "administrador.")
                       .arg(a.grupo, entrar);
    } else if (a.noGrupo) {
        correcao = QStringLiteral("%1 já está no grupo %2, dono da pasta, mas o grupo não tem "
                                  "permissão de gravação nela: dê essa permissão ao grupo (sudo "
                                  "chmod g+w %3) ou peça ao administrador.")
                       .arg(a.login, a.grupo, p);
    } else {
        // Neither the group's write bit nor the membership is there, and either alone would leave
        // the write refused, so the text gives both steps.
        correcao = QStringLiteral("Para corrigir, dê ao grupo %1, dono da pasta, permissão de "
                                  "gravação nela (sudo chmod g+w %2) e entre nesse grupo (%3), ou "
                                  "peça ao administrador.")
                       .arg(a.grupo, p, entrar);
    }
    // The three texts go in through a single arg call, which does not look for markers inside what
    // it inserts: a folder named "a%1b" appears as it is. With chained calls, the next one would
    // replace that %1.
    return QStringLiteral("O usuário %1 não pode gravar na pasta do NorvaleIP (%2). Assim o último "
                          "IP publicado não é guardado ao fechar, e as configurações e os "
                          "registros de erro (salva.log) não podem ser gravados. %3")
        .arg(a.login, p, correcao);
}

QString fecharSemUltimo(const QString& porque) {
    return QStringLiteral("%1\nO último IP publicado não foi guardado, mas o NorvaleIP fecha assim "
                          "mesmo; ao abrir de novo, ele confere e publica o endereço atual.")
        .arg(porque);
}

// The reason lands behind a colon and no full stop is added, so it has to bring its own, as the
// results of motivoArquivo do.
QString naoGravou(const QString& arquivo, const QString& porque) {
    return QStringLiteral("Não foi possível gravar %1: %2").arg(nativo(arquivo), porque);
}

QString naoLeu(const QString& arquivo, const QString& porque) {
    return QStringLiteral("Não foi possível ler %1: %2").arg(nativo(arquivo), porque);
}

// Returns the end of a sentence, in the form that naoGravou and naoLeu put behind their colon. The
// errno comes as an argument, so a caller can save it before a later call overwrites it.
QString motivoArquivo(int erro) {
    switch (erro) {
    case EACCES:
        return QStringLiteral("permissão negada. ") + correcaoGrupo();
    case EPERM:
        return QStringLiteral("operação não permitida (o arquivo ou a pasta está protegido "
                              "contra alterações). Peça ao administrador.");
    case EROFS:
        return QStringLiteral("o disco está montado só para leitura. Peça ao administrador.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("não há espaço livre no disco. Libere espaço e tente de novo.");
    case ENOENT:
        return QStringLiteral("a pasta não existe.");
    case ELOOP:
        return naoEArquivoComum(QStringLiteral("um link simbólico"));
    case EISDIR:
        return naoEArquivoComum(QStringLiteral("uma pasta"));
    default:
        // The C library words the remaining codes without a final stop, so one is added to match
        // the other branches.
        return QString::fromLocal8Bit(std::strerror(erro)) + QLatin1Char('.');
    }
}

QString arquivoNaoExiste() {
    return QStringLiteral("o arquivo não existe.");
}

QString naoConfigurado(const QString& arquivo) {
    return QStringLiteral("Não foi possível ler %1: o arquivo não existe. A pasta ainda não foi "
                          "configurada: o botão \"Configurações\" escolhe as bases e cria o "
                          "arquivo.")
        .arg(nativo(arquivo));
}

// Missing items a and b read "falta a e b". An empty list would leave a gap after "falta";
// desfechoDoCiclo calls this only when the list has entries.
QString pastaNaoConfigurada(const QStringList& faltam) {
    return QStringLiteral("Pasta ainda não configurada (falta %1): use \"Configurações\".")
        .arg(faltam.join(QStringLiteral(" e ")));
}

QString naoEArquivoComum(const QString& oQueE) {
    return QStringLiteral("no lugar do arquivo há %1, e o NorvaleIP só usa arquivos comuns. Peça "
                          "ao administrador que o remova.")
        .arg(oQueE);
}

QString grandeDemais(qint64 maximo) {
    return QStringLiteral("o arquivo tem mais de %1 bytes, muito mais do que um arquivo desses "
                          "contém. Peça ao administrador que o confira ou o remova.")
        .arg(maximo);
}

QString enderecoCortado(const QString& naJanela, const QString& sequencia, qsizetype primeiro,
                        qsizetype ultimo) {
    // The positions go in first, and one arg call fills every place of its marker, so %1 and %2
    // serve twice. The quoted texts go in last and together, so a % in the reply is not taken for
    // a marker.
    return QStringLiteral("o endereço da resposta de eco foi cortado: os caracteres %1 a %2 "
                          "terminam em %3, mas os dígitos e pontos continuam depois deles (%4); "
                          "o serviço de eco precisa pôr o endereço inteiro entre os caracteres "
                          "%1 e %2")
        .arg(primeiro)
        .arg(ultimo)
        .arg(citacao(naJanela), citacao(sequencia));
}

// Skipped servers with reasons a and b give "a; b; o endereço foi publicado em c."; a reason that
// ends in a full stop would show it before the semicolon.
QString publicadoEmOutroServidor(const QStringList& pulados, const QString& servidor) {
    return QStringLiteral("%1; o endereço foi publicado em %2.")
        .arg(pulados.join(QStringLiteral("; ")), servidor);
}

QString conectadoEmOutroServidor(const QStringList& pulados, const QString& servidor) {
    return QStringLiteral("%1; a conexão foi aberta em %2.")
        .arg(pulados.join(QStringLiteral("; ")), servidor);
}

QString campoNaoNumero(const QString& campo, const QString& texto) {
    return QStringLiteral("%1 precisa ser um número inteiro; \"%2\" não é.").arg(campo, texto);
}

// segundos is 64 bits wide while the limits are int: a stored 3000000000 does not fit an int and
// still appears in full.
QString refreshForaDaFaixa(qint64 segundos, int minimo, int maximo) {
    return QStringLiteral("O tempo de refresh gravado em system.cfg (%1 s) está fora da faixa de "
                          "%2 a %3 s.")
        .arg(segundos)
        .arg(minimo)
        .arg(maximo);
}

QString sistemaSemVolta(const QString& erro, const QString& sistema, const QString& volta) {
    return QStringLiteral("%1\nAlém disso, o %2 anterior não pôde ser restaurado: %3\nConfira as "
                          "Configurações antes de fechar.")
        .arg(erro, nativo(sistema), volta);
}

QString naoRemoveu(const QString& arquivo) {
    return QStringLiteral("Não foi possível remover %1.").arg(nativo(arquivo));
}

QString publicarBases(const QString& endereco, const QString& porque) {
    return QStringLiteral("Não foi possível gravar o endereço %1 nas bases escolhidas (tabela "
                          "ips_filiais do banco central); o próximo ciclo tenta de novo. O banco "
                          "respondeu: %2")
        .arg(endereco, porque);
}

// The account number becomes a string first so that all three values fit one arg call; a % in the
// database's reply then stays unaltered.
QString publicarPathFotos(const QString& endereco, qint64 conta, const QString& porque) {
    return QStringLiteral("Não foi possível trocar o endereço de PATH_FOTOS da conta %1 (tabela "
                          "aluguel do banco central) para %2. O banco respondeu: %3")
        .arg(QString::number(conta), endereco, porque);
}

QString lerNomeDaConta(qint64 conta, const QString& porque) {
    return QStringLiteral("Não foi possível ler o nome da conta %1 no banco central: %2")
        .arg(QString::number(conta), porque);
}

QString lerBasesDaConta(qint64 conta, const QString& porque) {
    return QStringLiteral("Não foi possível ler as bases da conta %1 no banco central; a lista "
                          "ficou como estava. %2")
        .arg(QString::number(conta), porque);
}

QString lerContas(const QString& porque) {
    return QStringLiteral("Não foi possível ler a lista de contas no banco central: %1")
        .arg(porque);
}

namespace Endereco {
// Like the next two, names the defect of one octet as a fragment that fits as the motivo of
// naoEIpv4 or ipFixoRecusado.
QString naoDecimal(const QString& octeto) {
    return QStringLiteral("%1 não é um número decimal").arg(citacao(octeto));
}

QString acimaDe255(const QString& octeto) {
    return QStringLiteral("%1 passa de 255").arg(citacao(octeto));
}

// A leading zero makes an octet ambiguous: parsers in the manner of inet_aton take 010 as octal,
// which is 8, and others as 10.
QString zeroAEsquerda(const QString& octeto) {
    return QStringLiteral("%1 tem zero à esquerda").arg(citacao(octeto));
}

QString fonteEco(qsizetype primeiro, qsizetype ultimo) {
    return QStringLiteral("nos caracteres %1 a %2 da resposta de eco").arg(primeiro).arg(ultimo);
}

QString naoEIpv4(const QString& citado, const QString& fonte, const QString& motivo) {
    return QStringLiteral("%1 %2 não é um endereço IPv4: %3").arg(citado, fonte, motivo);
}

QString naoDeSite(const QString& citado, const QString& fonte, const QString& motivo) {
    return QStringLiteral("%1 %2 é um endereço que nenhum site pode ter: %3")
        .arg(citado, fonte, motivo);
}

QString respostaCurta(qsizetype caracteres, qsizetype primeiro) {
    return QStringLiteral("a resposta de eco tem %1 caracteres; o endereço precisa começar no "
                          "caractere %2")
        .arg(caracteres)
        .arg(primeiro);
}

QString semEndereco(const QString& fonte) {
    return QStringLiteral("nenhum endereço %1").arg(fonte);
}

// arg writes a double in its shortest form, so 10.0 reads "10 s" and 2.5 reads "2.5 s".
QString naoConsultado(double segundos) {
    return QStringLiteral("não consultado, os %1 s da detecção inteira já tinham passado")
        .arg(segundos);
}
} // namespace Endereco

// Groups libcurl's codes by what the user can check. Only the default branch shows cliente; for
// the codes listed it is dropped.
QString falhaEco(int codigoCurl, const QString& cliente) {
    switch (codigoCurl) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("o serviço de eco não respondeu no tempo limite (a internet desta "
                              "máquina está lenta ou fora, ou um firewall descarta o pedido)");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("a conexão com o serviço de eco foi recusada ou não chegou a ele "
                              "(nenhum servidor atende nessa porta, não há rota, ou um firewall a "
                              "rejeita)");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("o nome do serviço de eco não pôde ser resolvido (confira o DNS "
                              "desta máquina e a URL da tabela endereco_ip)");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("o nome do proxy não pôde ser resolvido");
    // Certificate, cipher and handshake failures share one sentence, which mentions the clock
    // because a wrong date makes a valid certificate look expired or not yet valid.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QStringLiteral("a conexão segura (HTTPS) com o serviço de eco falhou: o certificado "
                              "não foi aceito ou não houve acordo de protocolo (confira a data e "
                              "a hora desta máquina)");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("a URL do serviço de eco (tabela endereco_ip) não é uma URL http "
                              "ou https válida");
    // Also a reply without an HTTP status line (HTTP/0.9, another protocol).
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("o serviço de eco não fala HTTP: a URL da tabela endereco_ip não é "
                              "http ou https, ou a resposta não é HTTP");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("o serviço de eco fechou a conexão sem dar uma resposta completa");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("o serviço de eco respondeu algo que não é HTTP");
    default:
        return QStringLiteral("a consulta ao serviço de eco falhou (libcurl: %1)").arg(cliente);
    }
}

// Unless told otherwise, libcurl counts a transfer that ends in status 404 or 500 as a success, so
// the status needs a message apart from falhaEco.
QString statusEco(long status) {
    return QStringLiteral("o serviço de eco respondeu com o status HTTP %1 em vez de um status de "
                          "sucesso (200)")
        .arg(status);
}

QString semTempoParaEco(const QString& url) {
    return QStringLiteral("não restava tempo para consultar %1").arg(url);
}

// Server codes (ER_) and client codes (CR_) share one switch, which works because their numbers do
// not overlap. The result is a fragment without a full stop, and empty for a code not listed,
// which erroBanco relies on.
QString causaBanco(unsigned int codigo) {
    switch (codigo) {
    case ER_ACCESS_DENIED_ERROR:
        return QStringLiteral("o servidor central recusou o usuário ou a senha (confira user e "
                              "password em norvaleip.cnf, grupo [client])");
    case ER_DBACCESS_DENIED_ERROR:
        return QStringLiteral("o usuário de norvaleip.cnf não tem acesso a esse banco de dados "
                              "no servidor central; peça ao administrador do banco que o libere");
    case ER_BAD_DB_ERROR:
        return QStringLiteral("o banco de dados indicado em norvaleip.cnf (database, grupo "
                              "[client]) não existe no servidor central");
    case ER_HOST_NOT_PRIVILEGED:
        return QStringLiteral("o servidor central não aceita conexões vindas desta máquina");
    case ER_HOST_IS_BLOCKED:
        return QStringLiteral("o servidor central bloqueou esta máquina depois de muitas "
                              "conexões com erro; o administrador do banco a libera");
    case ER_CON_COUNT_ERROR:
        return QStringLiteral("o servidor central está com conexões demais");
    case ER_TOO_MANY_USER_CONNECTIONS:
        return QStringLiteral("o usuário de norvaleip.cnf já tem conexões demais abertas no "
                              "servidor central");
    case ER_OUT_OF_RESOURCES:
        return QStringLiteral("o servidor central está sem memória para mais uma conexão");
    case ER_SERVER_SHUTDOWN:
        return QStringLiteral("o servidor central está sendo desligado");
    case ER_UNKNOWN_COM_ERROR:
        return QStringLiteral("o servidor central ainda não está pronto para atender");
    case ER_CONNECTION_KILLED:
    case 4031: // the server ended a session left idle too long
        return QStringLiteral("o servidor central encerrou a sessão");
    case ER_LOCK_WAIT_TIMEOUT:
        return QStringLiteral("o servidor central esperou demais por uma linha que outra conexão "
                              "mantinha bloqueada");
    // Unlike the lock wait above, a deadlock is detected by the server, which rolls one of the
    // transactions back instead of letting both wait.
    case ER_LOCK_DEADLOCK:
        return QStringLiteral("outra gravação na mesma linha ao mesmo tempo impediu esta");
    case ER_STATEMENT_TIMEOUT:
        return QStringLiteral("o comando passou do tempo limite no servidor central");
    case ER_TABLEACCESS_DENIED_ERROR:
    case ER_COLUMNACCESS_DENIED_ERROR:
        return QStringLiteral("o usuário de norvaleip.cnf não tem permissão nessa tabela do "
                              "banco central");
    case ER_NO_SUCH_TABLE:
        return QStringLiteral("a tabela não existe no banco central");
    case ER_DATA_TOO_LONG:
        return QStringLiteral("o valor é longo demais para a coluna do banco central");
    // The client gives 2002 for a local socket and for TCP alike.
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
        return QStringLiteral("o servidor central não pôde ser alcançado (recusou a conexão, não "
                              "há rota ou não respondeu)");
    case CR_UNKNOWN_HOST:
        return QStringLiteral("o nome do servidor central não pôde ser resolvido");
    case CR_SERVER_GONE_ERROR:
        return QStringLiteral("o servidor central fechou a conexão");
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
        return QStringLiteral("a conexão com o servidor central caiu no meio da conversa (rede "
                              "instável, ou o servidor parou ou não respondeu a tempo)");
    case CR_SSL_CONNECTION_ERROR:
        return QStringLiteral("a sessão TLS com o servidor central não pôde ser aberta");
    default:
        return {};
    }
}

// ER_ACCESS_DENIED_ERROR with the text "Access denied" gives the cause followed by "(Access
// denied)". An unlisted code gives the text alone, so with an empty text the result is empty too.
QString erroBanco(unsigned int codigo, const QString& texto) {
    const QString causa = causaBanco(codigo);
    if (causa.isEmpty())
        return texto;
    return texto.isEmpty() ? causa : QStringLiteral("%1 (%2)").arg(causa, texto);
}

namespace Servidores {
QString entradaInvalida(const QString& entrada, const QString& motivo) {
    return QStringLiteral("servidores: a entrada \"%1\" não é um servidor válido (%2); use host ou "
                          "host:porta separados por vírgula")
        .arg(entrada, motivo);
}

QString naPasta(const QString& cnf, const QString& erro) {
    return QStringLiteral("%1, grupo [norvaleip]: %2").arg(nativo(cnf), erro);
}
} // namespace Servidores

QString ipFixoRecusado(const QString& ip, const QString& motivo) {
    return QStringLiteral("O IP fixo %1 não foi gravado: não é um endereço IPv4 (%2). Um IP fixo "
                          "são quatro números de 0 a 255 separados por pontos, sem zeros à "
                          "esquerda, como 200.1.1.10. Deixe o campo vazio para que o NorvaleIP "
                          "descubra o endereço sozinho.")
        .arg(citacao(ip), motivo);
}

QString fundoIlegivel(const QString& arquivo) {
    return QStringLiteral("A figura de fundo %1 não pôde ser carregada (não é um BMP legível). "
                          "Substitua-a pela que acompanha o programa ou remova-a.")
        .arg(nativo(arquivo));
}

// Turns a cycle's result into one line of text. Time, reason and retry note are prepared first;
// the kind of outcome then chooses the sentence and which of them it uses.
QString desfechoDoCiclo(const TDesfecho& d, bool semConta, int retrySegundos) {
    const QDateTime quando = d.quando.isValid() ? d.quando : QDateTime::currentDateTime();
    // The quoted parts are literal: unquoted, the m of "em" would be read as minutes and the s of
    // "às" as seconds.
    const QString em = quando.toString(QStringLiteral("'em' dd/MM/yyyy 'às' HH:mm:ss"));
    // One line: a reason that spans lines (a server's reply) is joined.
    QString motivo = (d.erroNaJanela.isEmpty() ? d.erro : d.erroNaJanela).simplified();
    // erroNaJanela wins over erro; when the chosen text is blank, the reader is sent to the log.
    // From here on motivo is never empty, so the branches below test the two fields themselves.
    if (motivo.isEmpty())
        motivo = QStringLiteral("veja salva.log");
    // A reason is a sentence of its own, whatever its source wrote.
    if (!motivo.endsWith(QLatin1Char('.')) && !motivo.endsWith(QLatin1Char('!')) &&
        !motivo.endsWith(QLatin1Char('?')))
        motivo += QLatin1Char('.');
    // The note brings its own leading space, so leaving it out leaves no stray blank. Zero or less
    // announces no retry, and only the sentence for an address not found uses it.
    const QString tentaDeNovo = retrySegundos > 0
                                    ? QStringLiteral(" Nova tentativa em %1 s.").arg(retrySegundos)
                                    : QString();
    switch (d.tipo) {
    case TDesfecho::Adotado:
        return QStringLiteral("Publicado %1 %2").arg(d.endereco, em) +
               (d.servidor.isEmpty() ? QString()
                                     : QStringLiteral(" no servidor central %1").arg(d.servidor)) +
               QLatin1Char('.');
    case TDesfecho::Nada:
        // Missing settings are tested before semConta because this text can say exactly what is
        // lacking.
        if (d.erro.isEmpty() && d.erroNaJanela.isEmpty() && !d.faltam.isEmpty())
            return QStringLiteral("Nada publicado %1. ").arg(em) + pastaNaoConfigurada(d.faltam);
        if (d.erro.isEmpty() && d.erroNaJanela.isEmpty())
            return semConta ? QStringLiteral("Nada publicado %1: nenhuma conta configurada "
                                             "(botão Configurações).")
                                  .arg(em)
                            : QStringLiteral("Conferido %1: o endereço não mudou, nada a "
                                             "publicar.")
                                  .arg(em);
        // A cycle that published nothing but carries an error is told in the words of Off, as an
        // address not found.
        [[fallthrough]];
    case TDesfecho::Off:
        return QStringLiteral("Endereço público não encontrado %1: %2").arg(em, motivo) +
               tentaDeNovo;
    case TDesfecho::SemConexao:
        // The reason (the open's diagnosis) names the server itself.
        return QStringLiteral("Falha de conexão %1: %2").arg(em, motivo);
    // Falhou leaves the switch for the last return, which would also serve a value outside the
    // enum, so no path ends without a text.
    case TDesfecho::Falhou:
        break;
    }
    return QStringLiteral("Falha ao publicar %1: %2").arg(em, motivo);
}

} // namespace Mensagens
