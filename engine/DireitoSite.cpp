/*
 * Turns four database refusals, told apart by error number, into a pair of messages: English with
 * the server's text quoted, and Portuguese for a window. The function first rejects other codes,
 * then picks the account number out of the database name and the table, action and column out of
 * the server's message, with the statement as a second source for the column. Each code family
 * then fills its own wording. The parsing depends on the server's English phrasing; a piece that
 * is not found gets a placeholder or is left out, so a message still comes out.
 */
#include "DireitoSite.h"

#include <QRegularExpression>

namespace {
constexpr unsigned int semDireitoTabela = 1142; // ER_TABLEACCESS_DENIED_ERROR
constexpr unsigned int semDireitoColuna = 1143; // ER_COLUMNACCESS_DENIED_ERROR
constexpr unsigned int vistaRecusou = 1369;     // ER_VIEW_CHECK_FAILED
constexpr unsigned int vistaInvalida = 1356;    // ER_VIEW_INVALID

// The server quotes names with backquotes (older ones with single quotes)
// and may put the schema before the table.
const QString NOME = QStringLiteral(R"([`']?(?:[^`'.\s]+[`']?\.[`']?)?([^`'\s]+)[`']?)");

// Returns an empty string when nothing matches, which callers test to choose a fallback. The
// default group 1 works with NOME because its schema part is a non-capturing group.
QString captura(const QString& texto, const QString& padrao, int grupo = 1) {
    const QRegularExpressionMatch m = QRegularExpression(padrao).match(texto);
    return m.hasMatch() ? m.captured(grupo) : QString();
}
} // namespace

// An empty optional means the error is of another kind and the caller must explain it otherwise. A
// returned value has both texts filled.
std::optional<TFaltaDireito> explicaFaltaDeDireito(unsigned int codigo, const QString& servidor,
                                                   const QString& banco, const QString& comando) {
    if (codigo != semDireitoTabela && codigo != semDireitoColuna && codigo != vistaRecusou &&
        codigo != vistaInvalida)
        return std::nullopt;
    // Anchored at the end of the name: "x_site_12" gives 12, while "x_site_07" or "x_site_12b"
    // gives nothing and the command shows NUMBER or NÚMERO instead.
    const QString numero = captura(banco, QStringLiteral(R"(_site_([1-9][0-9]*)$)"));
    const QString renova = QStringLiteral("NorvaleIPCentral conta %1")
                               .arg(numero.isEmpty() ? QStringLiteral("NUMBER") : numero);
    const QString renovaPt = QStringLiteral("NorvaleIPCentral conta %1")
                                 .arg(numero.isEmpty() ? QStringLiteral("NÚMERO") : numero);
    // For "... for table `db`.`t`" the schema is skipped and the result is t.
    QString tabela = captura(servidor, QStringLiteral(" table ") + NOME);
    if (codigo == vistaRecusou)
        tabela = captura(servidor, QStringLiteral("CHECK OPTION failed ") + NOME);
    if (tabela.isEmpty())
        tabela = QStringLiteral("?");
    // Takes the leading word, so "UPDATE command denied ..." yields UPDATE. Other openings leave
    // it empty and the final message says "access" or "acesso".
    const QString acao = captura(servidor, QStringLiteral(R"(^(\w+) command denied)"));
    // The server's column wins; otherwise "UPDATE t SET ip = 1, b = 2" yields ip, the first
    // assignment.
    QString coluna = captura(servidor, QStringLiteral(" column ") + NOME);
    // The server names no column when the login may write none of the
    // table's: the statement's own SET does.
    if (coluna.isEmpty())
        coluna = captura(comando, QStringLiteral(R"(^\s*UPDATE\s+\S+\s+SET\s+`?(\w+))"));
    if (codigo == vistaInvalida) {
        // This error's text opens with "View 'db.v'", so the name is read again from there,
        // replacing the earlier result.
        tabela = captura(servidor, QStringLiteral("^View ") + NOME);
        if (tabela.isEmpty())
            tabela = QStringLiteral("?");
        // The separator travels with the name, so the sentence reads correctly with no column.
        const QString colunaEn =
            coluna.isEmpty() ? QString() : QStringLiteral(", column ") + coluna;
        const QString colunaPt =
            coluna.isEmpty() ? QString() : QStringLiteral(", coluna ") + coluna;
        TFaltaDireito f;
        // One arg call with all the values substitutes in a single pass, so a percent sequence
        // inside the server's text is not taken for a placeholder; chained calls would replace it.
        f.mensagem = QStringLiteral("The site login's view %1%2 cannot reach its central table: "
                                    "the views' account lacks a right there, or the table changed "
                                    "(server: %3). Renew the site login at the center with %4")
                         .arg(tabela, colunaEn, servidor, renova);
        f.naJanela = QStringLiteral("A visão %1%2 do login do site não alcança a sua tabela "
                                    "central: falta um direito à conta das visões, ou a tabela "
                                    "mudou (servidor: %3). Renove o login do site na central com "
                                    "%4.")
                         .arg(tabela, colunaPt, servidor, renovaPt);
        return f;
    }
    TFaltaDireito f;
    if (codigo == vistaRecusou) {
        f.mensagem = QStringLiteral("The site login's view %1 refused the change (CHECK OPTION: "
                                    "the row would leave the site's account; server: %2). The "
                                    "views do not fit this site's account: renew the site login "
                                    "at the center with %3 and use the norvaleip.cnf it prints")
                         .arg(tabela, servidor, renova);
        f.naJanela = QStringLiteral("A visão %1 do login do site recusou a alteração (CHECK "
                                    "OPTION: a linha sairia da conta do site; servidor: %2). As "
                                    "visões não correspondem à conta deste site: renove o login "
                                    "do site na central com %3 e use o norvaleip.cnf que ele "
                                    "imprime.")
                         .arg(tabela, servidor, renovaPt);
        return f;
    }
    // Only the English text below adds "column " separately, giving "column ip" or "any column";
    // the Portuguese value already includes its noun.
    const QString colunaEn = coluna.isEmpty() ? QStringLiteral("any column") : coluna;
    const QString colunaPt =
        coluna.isEmpty() ? QStringLiteral("qualquer coluna") : QStringLiteral("coluna ") + coluna;
    f.mensagem = QStringLiteral("The site login lacks a right at the central database: %1 on "
                                "table %2, %3%4 (server: %5). Renew the site login at the center "
                                "with %6 and use the norvaleip.cnf it prints")
                     .arg(acao.isEmpty() ? QStringLiteral("access") : acao, tabela,
                          coluna.isEmpty() ? QString() : QStringLiteral("column "), colunaEn,
                          servidor, renova);
    f.naJanela = QStringLiteral("Falta um direito ao login do site no banco central: %1 na "
                                "tabela %2, %3 (servidor: %4). Renove o login do site na central "
                                "com %5 e use o norvaleip.cnf que ele imprime.")
                     .arg(acao.isEmpty() ? QStringLiteral("acesso") : acao, tabela, colunaPt,
                          servidor, renovaPt);
    return f;
}
