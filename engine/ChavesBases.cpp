/*
 * Turns a list of base keys into UPDATE statements without touching the database. separaChaves
 * parses the keys and splits them by account; comandosAtualizaBases batches parsed keys into SQL
 * with bound values. The second step does not check the account again, so that filter rests on the
 * first.
 */
#include "ChavesBases.h"

#include "Ansi.h"

#include <QSet>
#include <algorithm>

namespace {
// The first two fields are the row's empresa and filial, which hold numbers
// and so never a "#".
std::optional<TChaveBase> campos(const QString& chave) {
    const QStringList partes = chave.split(QLatin1Char('#'));
    // More than three parts are fine: a description may contain "#", and the key is kept whole.
    if (partes.size() < 3)
        return std::nullopt;
    const std::optional<qint64> empresa = inteiroEstrito(partes[0]);
    const std::optional<qint64> filial = inteiroEstrito(partes[1]);
    if (!empresa || !filial)
        return std::nullopt;
    return TChaveBase{*empresa, *filial, chave};
}
} // namespace

TChavesPublicadas separaChaves(const QStringList& chaves, std::optional<qint64> conta) {
    TChavesPublicadas r;
    QSet<QString> vistas;
    for (const QString& chave : chaves) {
        if (vistas.contains(chave))
            continue;
        vistas.insert(chave);
        const std::optional<TChaveBase> c = campos(chave);
        if (!c)
            continue;
        if (conta && c->empresa == *conta)
            r.daConta.push_back(*c);
        else
            r.alheias << chave;
    }
    return r;
}

std::vector<TComando> comandosAtualizaBases(const QString& endereco,
                                            const std::vector<TChaveBase>& chaves,
                                            qsizetype porComando) {
    std::vector<TComando> comandos;
    // A step of zero or less would keep the loop below from ever ending.
    porComando = std::max<qsizetype>(1, porComando);
    const qsizetype total = qsizetype(chaves.size());
    for (qsizetype inicio = 0; inicio < total; inicio += porComando) {
        // With 1200 keys and 500 per command, the ranges are 0-499, 500-999 and 1000-1199.
        const qsizetype fim = std::min(total, inicio + porComando);
        TComando c{QStringLiteral("UPDATE ips_filiais SET ip = ? WHERE "), {endereco}};
        for (qsizetype i = inicio; i < fim; ++i) {
            if (i > inicio)
                c.sql += QStringLiteral(" OR ");
            c.sql += QStringLiteral("(empresa = ? AND filial = ? AND "
                                    "concat(empresa,'#',filial,'#',descricao) = ?)");
            const TChaveBase& k = chaves[size_t(i)];
            // Values follow the placeholders' order, after the address: 500 keys bind 1501 values,
            // and TPreparada rejects a different count.
            c.valores.push_back(k.empresa);
            c.valores.push_back(k.filial);
            c.valores.push_back(k.chave);
        }
        comandos.push_back(std::move(c));
    }
    return comandos;
}
