#pragma once

#include <QString>
#include <QStringList>

struct TDesfecho;

// Every text the program puts in a window, side by side so that they can be
// read and reviewed together. They are Portuguese and written for a site's
// IT person: what went wrong, where, and what fixes it. A text that also
// goes to salva.log is the same text there. The journal and the service's
// status stay English; they are not here.
//
// The first group are fixed texts that sites and their support know by
// heart: they stay exactly as they are.
namespace Mensagens {

// ------------------------------------------------------------ fixed texts

/// Start-up could not open the central connection (followed by CR and why).
inline const QString CONEXAO_INICIO = QStringLiteral(
    "NorvaleIP: não foi possível conectar no mysql para atualizar seu endereço de IP para NWS - "
    "Norvale Web Service");
/// The configuration flow could not open the central connection.
inline const QString CONEXAO_FLUXO =
    QStringLiteral("NorvaleIP: não foi possível conectar no Mysql.");
/// Gravar with a list that was not read for the account typed.
inline const QString CONFIRA_BASES = QStringLiteral("Confira as bases.");
inline const QString DIGITE_SENHA = QStringLiteral("Digite uma senha válida.");
inline const QString SENHA_INVALIDA = QStringLiteral("Senha inválida.");

/// The configuration dialog's caption and the texts of its controls.
namespace Configuracoes {
inline const QString TITULO = QStringLiteral("Configurações");
inline const QString CONTA = QStringLiteral("0-Número Aluguel:");
inline const QString BUSCA = QStringLiteral("...");
inline const QString IP_FIXO = QStringLiteral("1-IP Fixo (opcional):");
inline const QString REFRESH = QStringLiteral("2-Tempo Refresh:");
inline const QString SEGUNDOS = QStringLiteral("Segundos");
inline const QString ATUALIZAR_HTTP = QStringLiteral("Atualizar HTTP");
inline const QString BASES = QStringLiteral("Bases para Atualizar IP:");
inline const QString ATUALIZAR_LISTA = QStringLiteral("&Refresh");
inline const QString GRAVAR = QStringLiteral("&Gravar");
inline const QString CANCELAR = QStringLiteral("&Cancelar");
} // namespace Configuracoes

// ------------------------------------------------------ the program's own

/// A second copy started by hand in a folder where one already runs.
QString jaAberto(const QString& pasta);

/// Who may write in a folder, as far as it decides the advice to a person
/// who cannot.
struct TAcessoPasta {
    QString login;             ///< the user's login name (a number only without one)
    QString grupo;             ///< the folder's group (its number when it has no name)
    bool doUsuario = false;    ///< the user owns the folder
    bool donoGrava = false;    ///< the owner's write bit
    bool grupoGrava = false;   ///< the group's write bit
    bool noGrupo = false;      ///< the user is a member of the group (the group database)
    bool noGrupoAgora = false; ///< ... and this session already has it
};
/// Reads the above for the user running the program.
TAcessoPasta acessoPasta(const QString& pasta);

/// At start, once: this user cannot create files in the program's `pasta`.
/// The fix named is the one that helps with `acesso`: write for the owner,
/// group write on the folder, joining its group, a new session, or (when
/// the bits allow it all) the administrator.
QString pastaSemGravacao(const QString& pasta, const TAcessoPasta& acesso);
inline QString pastaSemGravacao(const QString& pasta) {
    return pastaSemGravacao(pasta, acessoPasta(pasta));
}

/// "Fechar" could not keep the last published address; `porque` is the
/// file error. The program ends all the same.
QString fecharSemUltimo(const QString& porque);

/// A file of the program's folder that could not be written or read:
/// `porque` is already worded for a person (see motivoArquivo).
QString naoGravou(const QString& arquivo, const QString& porque);
QString naoLeu(const QString& arquivo, const QString& porque);
/// Why a file operation failed, from its errno; a refused permission names
/// the fix.
QString motivoArquivo(int erro);
/// A file read that found the folder but not the file.
QString arquivoNaoExiste();
/// A settings file the configuration dialog has not written yet: the folder
/// is not configured, and "Configurações" is what sets it up.
QString naoConfigurado(const QString& arquivo);
/// What a window says of a folder whose settings files do not exist yet.
QString pastaNaoConfigurada(const QStringList& faltam);
/// Why a name of the folder was refused as a file: it is a link, a folder...
QString naoEArquivoComum(const QString& oQueE);
/// Why a file of the folder was refused as too large for its kind.
QString grandeDemais(qint64 maximo);

/// Fields named in a conversion error.
inline const QString CAMPO_CONTA = QStringLiteral("O número da conta (0-Número Aluguel)");
inline const QString CAMPO_REFRESH_GRAVADO =
    QStringLiteral("O tempo de refresh gravado em system.cfg (linha 3)");

/// A cycle published on `servidor` after passing over the listed servers in
/// `pulados` ("Servidor central host:porta: why" each).
QString publicadoEmOutroServidor(const QStringList& pulados, const QString& servidor);
/// The start-up (or a cycle completing it) read the central tables on
/// `servidor` after passing over the listed servers in `pulados`.
QString conectadoEmOutroServidor(const QStringList& pulados, const QString& servidor);

/// A field that must hold a whole number does not.
QString campoNaoNumero(const QString& campo, const QString& texto);
/// The stored refresh interval is a number the dialog could not have set.
QString refreshForaDaFaixa(qint64 segundos, int minimo, int maximo);
/// Added to either: what the running program does meanwhile.
inline const QString REFRESH_PADRAO_VALE =
    QStringLiteral(" Até o supervisor gravar as Configurações de novo, vale o intervalo de 300 s.");

/// The settings pair could not be saved, and the previous system.cfg could
/// not be put back (or the new one removed) either.
QString sistemaSemVolta(const QString& erro, const QString& sistema, const QString& volta);
QString naoRemoveu(const QString& arquivo);

/// What the program was doing when the central database refused or lost a
/// statement; `porque` is the server's or client's own text.
QString publicarBases(const QString& endereco, const QString& porque);
QString publicarPathFotos(const QString& endereco, qint64 conta, const QString& porque);
QString lerNomeDaConta(qint64 conta, const QString& porque);
QString lerBasesDaConta(qint64 conta, const QString& porque);
QString lerContas(const QString& porque);
/// A statement found the central connection closed: it was lost earlier,
/// and nothing reopens it behind the dialog's back.
inline const QString CONEXAO_FECHADA = QStringLiteral(
    "a conexão com o banco central não está mais aberta; feche esta janela e abra as "
    "Configurações de novo para conectar outra vez");

/// The echo reply's address window (characters `primeiro` to `ultimo`) ends
/// inside a run of digits and dots: `naJanela` is only the start of
/// `sequencia`, and may well pass for an address of its own.
QString enderecoCortado(const QString& naJanela, const QString& sequencia, qsizetype primeiro,
                        qsizetype ultimo);

/// Why a text is not an IPv4 address or not any site's address, worded for
/// salva.log beside the English reasons of the address rule.
namespace Endereco {
inline const QString VAZIO = QStringLiteral("está vazio");
inline const QString QUATRO_NUMEROS =
    QStringLiteral("são precisos quatro números separados por pontos");
inline const QString FALTA_NUMERO = QStringLiteral("falta um número entre dois pontos");
QString naoDecimal(const QString& octeto);
QString acimaDe255(const QString& octeto);
QString zeroAEsquerda(const QString& octeto);
inline const QString NENHUMA_MAQUINA = QStringLiteral("0.0.0.0 não indica máquina alguma");
inline const QString ESTA_REDE = QStringLiteral("0.0.0.0/8 indica a própria rede");
inline const QString LOOPBACK =
    QStringLiteral("127.0.0.0/8 é a faixa de loopback (a própria máquina)");
inline const QString LINK_LOCAL =
    QStringLiteral("169.254.0.0/16 é link-local (endereço que a máquina se dá sem DHCP)");
inline const QString MULTICAST = QStringLiteral("224.0.0.0/4 é multicast");
inline const QString BROADCAST = QStringLiteral("255.255.255.255 é o endereço de broadcast");
inline const QString RESERVADO = QStringLiteral("240.0.0.0/4 é reservada");
/// Where the refused text came from.
inline const QString FONTE_FIXO = QStringLiteral("(o IP fixo gravado em system.cfg)");
inline const QString FONTE_TESTE = QStringLiteral("(a primeira linha de teste_ip.cfg)");
QString fonteEco(qsizetype primeiro, qsizetype ultimo);
QString naoEIpv4(const QString& citado, const QString& fonte, const QString& motivo);
QString naoDeSite(const QString& citado, const QString& fonte, const QString& motivo);
QString respostaCurta(qsizetype caracteres, qsizetype primeiro);
QString semEndereco(const QString& fonte);
/// A further echo service left unasked: the detection's `segundos` were up.
QString naoConsultado(double segundos);
} // namespace Endereco

/// Why asking an echo service failed: libcurl's code (CURLcode) read as a
/// cause a person can act on; `cliente` is libcurl's own text, kept in
/// brackets for the codes without a cause of their own.
QString falhaEco(int codigoCurl, const QString& cliente);
/// The echo service answered with a status other than success.
QString statusEco(long status);
/// The deadline of the whole detection had passed before `url` was asked.
QString semTempoParaEco(const QString& url);

/// The cause of a central server's or client library's error number in
/// Portuguese, or empty text for numbers without one: wrong user or
/// password (1045), unknown database (1049), the connection family
/// (2002, 2003, 2005, 2006, 2013...), a busy or blocked server.
QString causaBanco(unsigned int codigo);
/// The server's error as a window shows it: the cause, then the server's
/// own words in brackets; the server's words alone without a cause.
QString erroBanco(unsigned int codigo, const QString& servidor);

/// An entry of the list of central servers (norvaleip.cnf, group
/// [norvaleip], key servidores) that is not a server, and why.
namespace Servidores {
QString entradaInvalida(const QString& entrada, const QString& motivo);
/// The list as read from `cnf`.
QString naPasta(const QString& cnf, const QString& erro);
inline const QString VAZIA = QStringLiteral("vazia");
inline const QString FALTA_COLCHETE = QStringLiteral("falta o \"]\"");
inline const QString TEXTO_DEPOIS = QStringLiteral("texto depois do \"]\"");
inline const QString PORTA_VAZIA = QStringLiteral("porta vazia");
inline const QString CARACTERE_HOST = QStringLiteral("caractere inválido no host");
inline const QString IPV6 = QStringLiteral("um endereço IPv6 vai entre colchetes");
inline const QString SEM_HOST = QStringLiteral("sem host");
inline const QString PORTA_FORA = QStringLiteral("porta fora de 1-65535");
} // namespace Servidores

/// Gravar with a fixed address `ip` that the address rule refuses for
/// `motivo`: nothing was saved.
QString ipFixoRecusado(const QString& ip, const QString& motivo);

/// The account typed has no row in the central table of accounts.
inline const QString CONTA_NAO_ENCONTRADA = QStringLiteral("Conta não encontrada");

/// The background picture nip.bmp is there but cannot be loaded.
QString fundoIlegivel(const QString& arquivo);

/// The last resort of the error report: an error that carries no text.
inline const QString ERRO_DESCONHECIDO = QStringLiteral("Erro desconhecido.");

/// The outcome of the latest publication cycle, one line for the main
/// window and the notification-area hint: what was published and when, that
/// there was nothing to publish (`semConta`: no rental account is set), or
/// the failure and its reason; `retrySegundos` > 0 when a retry is armed.
QString desfechoDoCiclo(const TDesfecho& desfecho, bool semConta, int retrySegundos);

} // namespace Mensagens
