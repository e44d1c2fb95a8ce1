/*
 * Turns a service definition into the text of a systemd unit, and reads from a unit template which
 * folders its sandbox hides. textoUnidade fills the markers, passing paths through the escaping
 * that the setting around them needs. lugaresOcultos goes the other way: it walks the [Service]
 * lines, keeps what the last assignments leave in force and undoes the percent escaping of listed
 * paths. A change to how paths are escaped therefore concerns caminhoDoItem as well.
 */
#include "UnidadeSystemd.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace {
bool precisaAspas(const QString& s) {
    return s.contains(QLatin1Char(' ')) || s.contains(QLatin1Char('\t')) ||
           s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\'')) ||
           s.contains(QLatin1Char('\\'));
}

QString entreAspas(QString s) {
    // Backslashes go first; the other way round, the one added before a quote would be doubled
    // too. The text a"b becomes "a\"b".
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}
bool ligado(const QString& valor) {
    for (const char* sim : {"1", "yes", "y", "true", "t", "on"})
        if (valor.compare(QLatin1String(sim), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// One path of InaccessiblePaths= or TemporaryFileSystem=, without the "-"
// (ignore if missing) and "+" prefixes and the ":options" suffix.
QString caminhoDoItem(QString item, bool comOpcoes) {
    // With options allowed, -/srv/a%%b:ro becomes /srv/a%b. Without them a colon stays part of the
    // path.
    while (item.startsWith(QLatin1Char('-')) || item.startsWith(QLatin1Char('+')))
        item.remove(0, 1);
    if (comOpcoes)
        item = item.section(QLatin1Char(':'), 0, 0);
    return item.replace(QStringLiteral("%%"), QStringLiteral("%"));
}
} // namespace

QList<TLugarOculto> lugaresOcultos(const QString& modelo) {
    // The last assignment of each boolean, as written; empty when off.
    QString casas;
    QString temporarios;
    QString dispositivos;
    QList<TLugarOculto> inacessiveis;
    QList<TLugarOculto> vazios;
    bool noServico = false;
    for (const QString& bruta : modelo.split(QLatin1Char('\n'))) {
        const QString linha = bruta.trimmed();
        if (linha.startsWith(QLatin1Char('['))) {
            noServico = linha == QLatin1String("[Service]");
            continue;
        }
        if (!noServico || linha.isEmpty() || linha.startsWith(QLatin1Char('#')) ||
            linha.startsWith(QLatin1Char(';')) || !linha.contains(QLatin1Char('=')))
            continue;
        const QString chave = linha.section(QLatin1Char('='), 0, 0).trimmed();
        const QString valor = linha.section(QLatin1Char('='), 1).trimmed();
        const QString ajuste = chave + QLatin1Char('=') + valor;
        // A later line replaces an earlier one even to switch it off: ProtectHome=yes followed by
        // ProtectHome=no leaves this empty.
        if (chave == QLatin1String("ProtectHome")) {
            // "read-only" leaves the homes visible.
            casas = ligado(valor) || valor == QLatin1String("tmpfs") ? ajuste : QString();
        } else if (chave == QLatin1String("PrivateTmp")) {
            temporarios =
                ligado(valor) || valor == QLatin1String("disconnected") ? ajuste : QString();
        } else if (chave == QLatin1String("PrivateDevices")) {
            dispositivos = ligado(valor) ? ajuste : QString();
        } else if (chave == QLatin1String("InaccessiblePaths") ||
                   chave == QLatin1String("TemporaryFileSystem")) {
            const bool vazio = chave == QLatin1String("TemporaryFileSystem");
            QList<TLugarOculto>& lista = vazio ? vazios : inacessiveis;
            // An empty value drops what earlier lines listed, and the loop below then has nothing
            // to add.
            if (valor.isEmpty())
                lista.clear();
            // The setting is kept per item, so a message can name the path concerned: two paths on
            // one line become two entries with the same key.
            for (const QString& item : QProcess::splitCommand(valor))
                lista.append({caminhoDoItem(item, vazio), chave + QLatin1Char('=') + item});
        }
    }
    QList<TLugarOculto> lugares;
    if (!casas.isEmpty())
        for (const char* pasta : {"/home", "/root", "/run/user"})
            lugares.append({QLatin1String(pasta), casas});
    if (!temporarios.isEmpty())
        for (const char* pasta : {"/tmp", "/var/tmp"})
            lugares.append({QLatin1String(pasta), temporarios});
    // The service gets a /dev of its own holding the pseudo devices alone.
    if (!dispositivos.isEmpty())
        lugares.append({QStringLiteral("/dev"), dispositivos});
    // lugarQueOculta takes the first match, so a boolean setting is named before a list where both
    // hide the folder.
    return lugares + inacessiveis + vazios;
}

QString caminhoUnidade(const QString& caminho) {
    // "%" starts a specifier in every unit setting.
    QString s = caminho;
    return s.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QString execStart(const QString& executavel) {
    // "$" would start a variable in a command line.
    const QString s = caminhoUnidade(executavel).replace(QLatin1Char('$'), QStringLiteral("$$"));
    // Quoting comes after the doubling: /opt/a b/$x comes out as "/opt/a b/$$x", quotes included.
    return precisaAspas(s) ? entreAspas(s) : s;
}

QString itemListaUnidade(const QString& caminho) {
    // List settings split at blanks and take quotes; "$" means nothing there.
    const QString s = caminhoUnidade(caminho);
    return precisaAspas(s) ? entreAspas(s) : s;
}

QString textoUnidade(const TDefinicaoServico& servico) {
    const QString pasta = QFileInfo(servico.executavel).absolutePath();
    QString texto = QString::fromUtf8(MODELO_UNIDADE);
    texto.replace(QStringLiteral("@NORVALEIP_DESCRICAO@"), servico.nomeExibicao);
    texto.replace(QStringLiteral("@NORVALEIP_EXEC_START@"), execStart(servico.executavel));
    // This marker gets the list form, since a blank in the path would otherwise split it into two
    // items; the next marker takes the path unquoted.
    texto.replace(QStringLiteral("@NORVALEIP_PASTA_RW@"), itemListaUnidade(pasta));
    texto.replace(QStringLiteral("@NORVALEIP_PASTA@"), caminhoUnidade(pasta));
    return texto;
}
