#include "Fundo.h"

#include "Icones.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor AZUL(0x1F, 0x4E, 0x9A);
const QColor AZUL_ESCURO(0x14, 0x33, 0x66);
const QColor TINTA(0x22, 0x2A, 0x35);

QFont fonte(int pixels, bool negrito = false) {
    QFont f(familiaDoFundo());
    f.setPixelSize(pixels);
    f.setBold(negrito);
    return f;
}
} // namespace

QString familiaDoFundo() {
    return QStringLiteral("Liberation Sans");
}

QImage desenhaFundoPrincipal() {
    // Image1 stands at (-2,-2): a control at (x,y) of the window is at
    // (x+2,y+2) here.
    QImage img(452, 364, QImage::Format_RGB32);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient ceu(0, 0, 0, img.height());
    ceu.setColorAt(0, QColor(0xF4, 0xF7, 0xFB));
    ceu.setColorAt(1, QColor(0xD9, 0xE3, 0xF0));
    g.fillRect(img.rect(), ceu);

    // Title band with the product's name.
    QLinearGradient faixa(0, 0, img.width(), 0);
    faixa.setColorAt(0, AZUL_ESCURO);
    faixa.setColorAt(1, AZUL);
    g.fillRect(QRect(0, 0, img.width(), 56), faixa);
    g.drawPixmap(14, 8, iconeNorvale().pixmap(40, 40));
    g.setPen(Qt::white);
    g.setFont(fonte(26, true));
    g.drawText(QRect(62, 4, 380, 32), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("NorvaleIP"));
    g.setFont(fonte(11));
    g.drawText(QRect(63, 34, 380, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Endereço IP público da loja para o NWS - Norvale Web Service"));

    // A card around the address (22,79 138×18) and "Atualizar Agora"
    // (21,104 83×17), with the address's caption above it.
    QPainterPath cartao;
    cartao.addRoundedRect(QRectF(12, 64, 160, 66), 6, 6);
    g.setPen(QPen(QColor(0xA8, 0xB8, 0xCF), 1));
    g.setBrush(QColor(0xFF, 0xFF, 0xFF, 150));
    g.drawPath(cartao);
    g.setPen(AZUL_ESCURO);
    g.setFont(fonte(11, true));
    g.drawText(QRect(22, 65, 150, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Último IP publicado:"));

    // What the window offers, right of the card.
    g.setPen(TINTA);
    g.setFont(fonte(12));
    const QRect texto(186, 66, 252, 150);
    g.drawText(texto, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("O NorvaleIP confere o endereço IP público deste local a cada "
                              "intervalo e, quando ele muda, publica-o nas bases escolhidas.\n\n"
                              "Atualizar Agora: publica já, sem esperar o intervalo.\n\n"
                              "Configurações: conta, bases e intervalo (acesso do "
                              "supervisor)."));

    // The badge, large and faint, where no control stands.
    g.setOpacity(0.16);
    g.drawPixmap(40, 170, iconeNorvale().pixmap(150, 150));
    g.setOpacity(1.0);
    g.end();
    return img;
}
