/*
 * Writes a branch as one line of text and recovers its base key from that line, so the displayed
 * text itself carries the key.
 */
#include "LinhaBase.h"

#include "Ansi.h"
#include "ContaAluguel.h"
#include "Texto.h"

namespace {
const QString CONTROLE = QStringLiteral("[Controle:");
// The key plus the closing "]": bases.cfg holds keys of up to 999 characters.
constexpr qsizetype maximoChaveComFecho = 1000;
} // namespace

QString linhaDaFilial(const TFilialConta& f) {
    const QString espaco = QStringLiteral(" ");
    return STRZERO(f.filial, 6) + QStringLiteral("-") + TAM(f.descricao, 8, espaco) +
           QStringLiteral(" => ") + TAM(f.nome, 30, espaco) + QStringLiteral(" Cnpj: ") +
           TAM(f.cnpj, 18, espaco) + espaco + CONTROLE + f.chave + QStringLiteral("]");
}

QString chaveDaLinha(const QString& linha) {
    const qsizetype p = linha.indexOf(CONTROLE);
    if (p < 0)
        return {};
    // From "[Controle:abc]" this takes "abc]" and the chop leaves "abc"; the last character goes
    // whatever it is.
    QString chave = linha.mid(p + CONTROLE.size(), maximoChaveComFecho);
    chave.chop(1);
    return chave;
}

bool chaveGravada(const QString& chave, const QStringList& gravadas) {
    // A blank key trims to nothing and must not match a blank stored entry.
    const QString aparada = apara(chave);
    if (aparada.isEmpty())
        return false;
    for (const QString& gravada : gravadas) {
        if (apara(gravada) == aparada)
            return true;
    }
    return false;
}
