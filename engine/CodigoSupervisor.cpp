/*
 * Derives two codes from the date and time texts passed in, by character position, and accepts an
 * entry equal to either one.
 */
#include "CodigoSupervisor.h"

#include "Texto.h"

namespace {
QString maiusculasAZ(QString texto) {
    for (QChar& c : texto)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return texto;
}

QString dia(const QString& data) {
    return STRZERO(data.mid(0, 2), 2);
}
} // namespace

QString MES(int N) {
    static const char* const nomes[] = {"janeiro",  "fevereiro", "março",   "abril",
                                        "maio",     "junho",     "julho",   "agosto",
                                        "setembro", "outubro",   "novembro"};
    if (N >= 1 && N <= 11)
        return QString::fromUtf8(nomes[N - 1]);
    // Month 12 lands here, and so does month text that toInt cannot read, which gives 0.
    return QStringLiteral("dezembro");
}

QString codigoSupervisor(const QString& data, const QString& hora, QChar letraPar,
                         QChar letraImpar) {
    const QString d = dia(data);
    const int mes = data.mid(3, 2).toInt();
    const QString minutos = STRZERO(hora.mid(3, 2), 2);
    const QChar paridade = d.toInt() % 2 == 0 ? letraPar : letraImpar;
    // For 25/12/2024 at 14:37:00, an odd day, this gives 5, letraImpar, 2, 2, D, 3; segundoCodigo
    // gives 252414.
    return d.mid(1, 1) + paridade + d.mid(0, 1) + data.mid(4, 1) + MES(mes).left(1).toUpper() +
           minutos.mid(0, 1);
}

QString segundoCodigo(const QString& data, const QString& hora) {
    return dia(data) + data.mid(8, 2) + STRZERO(hora.mid(0, 2), 2);
}

bool senhaAceita(const QString& entrada, const QString& data, const QString& hora, QChar letraPar,
                 QChar letraImpar) {
    // Only the entry is capitalised, so the parity letters must be passed as capitals to match.
    const QString e = maiusculasAZ(entrada);
    return e == codigoSupervisor(data, hora, letraPar, letraImpar) ||
           e == segundoCodigo(data, hora);
}
