#include "ComandosPublicacao.h"

QString chaveBase(qint64 empresa, qint64 filial) {
    return QStringLiteral("%1#%2#Base %2").arg(empresa).arg(filial);
}

// Same text as TMotor::atualiza_bases builds, so the server sees the very
// statement the program sends.
TComando comandoPrograma(const QString& endereco, qint64 empresa,
                         const std::vector<qint64>& filiais) {
    TComando c{QStringLiteral("UPDATE ips_filiais SET ip = ? WHERE "), {endereco}};
    for (size_t i = 0; i < filiais.size(); ++i) {
        if (i > 0)
            c.sql += QStringLiteral(" OR ");
        c.sql += QStringLiteral("(empresa = ? AND filial = ? AND "
                                "concat(empresa,'#',filial,'#',descricao) = ?)");
        c.valores.push_back(empresa);
        c.valores.push_back(filiais[i]);
        c.valores.push_back(chaveBase(empresa, filiais[i]));
    }
    return c;
}

TComando comandoSimples(const QString& endereco, qint64 empresa,
                        const std::vector<qint64>& filiais) {
    TComando c{QStringLiteral("UPDATE ips_filiais SET ip = ? WHERE "
                              "concat(empresa,'#',filial,'#',descricao) IN ("),
               {endereco}};
    for (size_t i = 0; i < filiais.size(); ++i) {
        c.sql += i > 0 ? QStringLiteral(", ?") : QStringLiteral("?");
        c.valores.push_back(chaveBase(empresa, filiais[i]));
    }
    c.sql += QLatin1Char(')');
    return c;
}
