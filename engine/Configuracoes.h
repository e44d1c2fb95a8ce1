#pragma once

#include "Cifra.h"

#include <QString>
#include <QStringList>
#include <optional>

/// The four lines of system.cfg as the dialog shows them: lines 1-3
/// deciphered and trimmed, line 4 exactly as stored.
struct TLinhasSistema {
    QString conta;
    QString ipFixo;
    QString refresh;
    QString trocaHttp;
};

/// Settings the running program holds; only ler_configuracoes sets them.
struct TConfiguracoes {
    QString aluguel;
    QString ip_fixo;
    QString troca_http = QStringLiteral("N");
    int intervaloMs = 2000;
    /// The account, address and switch came from system.cfg (or its absence).
    bool lidas = false;
};

/// Reads system.cfg of the folder; nothing when the file is missing.
/// A missing line reads as empty. Raises Erro when the file cannot be read.
std::optional<TLinhasSistema> le_sistema(const QString& pasta);

/// The refresh interval the configuration dialog offers, in seconds, and the
/// one that applies without a usable setting.
constexpr int REFRESH_MINIMO = 1;
constexpr int REFRESH_MAXIMO = 9000;
constexpr int REFRESH_PADRAO = 300;

/// Refresh seconds (line 3) to the timer interval in milliseconds. Raises
/// Erro naming system.cfg when the text is not a whole number within
/// REFRESH_MINIMO to REFRESH_MAXIMO.
int intervaloDe(const QString& refresh);

/// Loads system.cfg into `c`. Missing file: empty account and address,
/// "N", 300 s. A line 3 that intervaloDe refuses raises Erro after the other
/// three settings took their new values, with the interval at 300 s. A file
/// that cannot be read raises Erro, changes no setting and sets 300 s.
void ler_configuracoes(const QString& pasta, TConfiguracoes& c);

/// Writes system.cfg (lines 1-3 enciphered, line 4 "S" or "N"). The file is
/// replaced whole or not at all.
void grava_sistema(const QString& pasta, const QString& conta, const QString& ipFixo, int segundos,
                   bool trocaHttp, const SorteioDigito& sorteio = digitoAoAcaso);

/// Writes bases.cfg, one enciphered key per line; no key gives an empty file.
void grava_bases(const QString& pasta, const QStringList& chaves,
                 const SorteioDigito& sorteio = digitoAoAcaso);

/// What the configuration dialog saves: system.cfg's settings as typed and
/// the keys of the bases chosen, in list order.
struct TConfiguracaoEscolhida {
    QString conta;
    QString ipFixo;
    int segundos = REFRESH_PADRAO;
    bool trocaHttp = false;
    QStringList chaves;

    bool operator==(const TConfiguracaoEscolhida&) const = default;
};

/// The settings a saved choice gives, the same that ler_configuracoes would
/// read back from the files: the texts pass the files' code page and are
/// trimmed. Raises Erro as intervaloDe does.
TConfiguracoes configuracoesDe(const TConfiguracaoEscolhida& escolha);

/// The settings dialog's save: system.cfg and bases.cfg as a pair. Both are
/// made before either is replaced, and when bases.cfg cannot be replaced the
/// previous system.cfg is put back (or the new one removed when there was
/// none), so the folder holds the old pair or the new pair, never an account
/// with another account's bases. Raises Erro naming the file that failed.
void grava_configuracao(const QString& pasta, const TConfiguracaoEscolhida& escolha,
                        const SorteioDigito& sorteio = digitoAoAcaso);

/// The keys of bases.cfg in file order, deciphered and trimmed; every line
/// counts, an empty one too. Raises Erro naming the file when it is missing
/// or unreadable.
QStringList le_bases(const QString& pasta);
