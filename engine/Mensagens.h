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

/// At start, once: this user cannot create files in the program's `pasta`.
QString pastaSemGravacao(const QString& pasta);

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
