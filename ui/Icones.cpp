/*
 * Paints the icons with QPainter in fractions of the requested side, so one routine serves every
 * size. Each public function hands its drawing routine to emTamanhos, which runs it for five sizes
 * and gathers the pixmaps in one QIcon. The failure picture starts from the finished badge, so a
 * change to the badge shows there too.
 */
#include "Icones.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {
const QColor AZUL(0x1F, 0x4E, 0x9A);
const QColor AZUL_CLARO(0x5B, 0x9B, 0xE6);

// A blue badge with a white "IP" and an arc above it: an address going out.
QPixmap desenhaNorvale(int lado) {
    QPixmap p(lado, lado);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Half the outline's width falls outside the box, and this inset leaves room for it: at 64 the
    // pen is 4 wide and covers 2 to 6.
    const qreal m = lado / 16.0;
    const QRectF caixa(m, m, lado - 2 * m, lado - 2 * m);
    QLinearGradient fundo(caixa.topLeft(), caixa.bottomLeft());
    fundo.setColorAt(0, AZUL_CLARO);
    fundo.setColorAt(1, AZUL);
    g.setPen(QPen(AZUL.darker(140), m));
    g.setBrush(fundo);
    g.drawRoundedRect(caixa, lado / 5.0, lado / 5.0);

    g.setPen(QPen(Qt::white, lado / 14.0, Qt::SolidLine, Qt::RoundCap));
    g.setBrush(Qt::NoBrush);
    const QRectF arco(lado * 0.25, lado * 0.16, lado * 0.5, lado * 0.34);
    // Qt counts these angles in sixteenths of a degree, anticlockwise from three o'clock: the arc
    // runs from 20 to 160 degrees.
    g.drawArc(arco, 20 * 16, 140 * 16);

    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // At 16 this gives 6 (6.72 truncated), so the floor of 6 only matters for sides below 15.
    f.setPixelSize(qMax(6, int(lado * 0.42)));
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRectF(0, lado * 0.36, lado, lado * 0.56), Qt::AlignCenter, QStringLiteral("IP"));
    return p;
}

QPixmap desenhaEngrenagem(int lado) {
    QPixmap p(lado, lado);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.translate(lado / 2.0, lado / 2.0);
    const qreal raio = lado * 0.34;
    const qreal dente = lado * 0.14;
    QPainterPath roda;
    roda.addEllipse(QPointF(0, 0), raio, raio);
    for (int i = 0; i < 8; ++i) {
        QPainterPath d;
        // The tooth starts half its width inside the rim, so that united() fuses it with the
        // wheel: at 64 it spans radii 17.28 to 29.82.
        d.addRect(QRectF(-dente / 2, -raio - dente * 0.9, dente, dente * 1.4));
        roda = roda.united(QTransform().rotate(45.0 * i).map(d));
    }
    QPainterPath furo;
    furo.addEllipse(QPointF(0, 0), raio * 0.4, raio * 0.4);
    roda = roda.subtracted(furo);
    g.setPen(QPen(QColor(0x40, 0x40, 0x40), lado / 24.0));
    g.setBrush(QColor(0x9A, 0x9A, 0xA0));
    g.drawPath(roda);
    return p;
}

// The program's badge with a red disc and a white "!" in its lower right
// corner: seen at a glance in the notification area, even at 16 px.
QPixmap desenhaFalha(int lado) {
    QPixmap p = desenhaNorvale(lado);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const qreal d = lado * 0.56;
    const QRectF disco(lado - d, lado - d, d, d);
    g.setPen(QPen(Qt::white, qMax(1.0, lado / 24.0)));
    g.setBrush(QColor(0xC6, 0x28, 0x28));
    g.drawEllipse(disco);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(qMax(6, int(d * 0.8)));
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(disco, Qt::AlignCenter, QStringLiteral("!"));
    return p;
}

QIcon emTamanhos(QPixmap (*desenha)(int)) {
    QIcon icone;
    for (int lado : {16, 22, 32, 48, 64})
        icone.addPixmap(desenha(lado));
    return icone;
}
} // namespace

QIcon iconeNorvale() {
    return emTamanhos(desenhaNorvale);
}

QIcon glifoConfiguracoes() {
    return emTamanhos(desenhaEngrenagem);
}

QIcon iconeFalha() {
    return emTamanhos(desenhaFalha);
}
