/*
 * Builds the two rival updates that the benchmarks time: one comes from the engine's
 * comandosAtualizaBases, the other compares concatenated columns with key text. Both spell their
 * keys through chaveBase.
 */
#include "ComandosPublicacao.h"

#include "Erro.h"

QString chaveBase(qint64 empresa, qint64 filial) {
    // One arg() fills both %2 marks: 7001 and 25 give `7001#25#Base 25`.
    return QStringLiteral("%1#%2#Base %2").arg(empresa).arg(filial);
}

TComando comandoPrograma(const QString& endereco, qint64 empresa,
                         const std::vector<qint64>& filiais) {
    std::vector<TChaveBase> chaves;
    for (qint64 filial : filiais)
        chaves.push_back({empresa, filial, chaveBase(empresa, filial)});
    std::vector<TComando> comandos = comandosAtualizaBases(endereco, chaves);
    // The figures are for one statement, as the program sends for a site's bases.
    if (comandos.size() != 1)
        throw Erro(
            QStringLiteral("%1 bases need %2 statements").arg(filiais.size()).arg(comandos.size()));
    return std::move(comandos.front());
}

TComando comandoSimples(const QString& endereco, qint64 empresa,
                        const std::vector<qint64>& filiais) {
    TComando c{QStringLiteral("UPDATE ips_filiais SET ip = ? WHERE "
                              "concat(empresa,'#',filial,'#',descricao) IN ("),
               {endereco}};
    // Marks and values must grow together, after the address: two bases give `IN (?, ?)` and three
    // values in all.
    for (size_t i = 0; i < filiais.size(); ++i) {
        c.sql += i > 0 ? QStringLiteral(", ?") : QStringLiteral("?");
        c.valores.push_back(chaveBase(empresa, filiais[i]));
    }
    c.sql += QLatin1Char(')');
    return c;
}
