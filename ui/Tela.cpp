#include "Tela.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

QMargins molduraDe(const QWidget* janela) {
    const QRect quadro = janela->frameGeometry();
    const QRect dentro = janela->geometry();
    if (quadro != dentro)
        return {dentro.left() - quadro.left(), dentro.top() - quadro.top(),
                quadro.right() - dentro.right(), quadro.bottom() - dentro.bottom()};
    // Never shown: a title bar and thin borders as most window managers
    // draw them, rather too large than too small.
    return {4, 30, 4, 4};
}

QRect areaDaTela(const QWidget* janela) {
    const QScreen* tela = janela->screen();
    if (!tela)
        tela = QGuiApplication::primaryScreen();
    return tela ? tela->availableGeometry() : QRect();
}

void colocaNaTela(QWidget* janela, const QRect& area) {
    if (area.isEmpty())
        return;
    // A window's position is its frame's, shown or not.
    const QRect quadro(janela->pos(), janela->size().grownBy(molduraDe(janela)));
    QPoint canto = quadro.topLeft();
    // Right and bottom edges first, so that a window larger than the area
    // ends with its top left corner inside it.
    if (quadro.right() > area.right())
        canto.rx() -= quadro.right() - area.right();
    if (quadro.bottom() > area.bottom())
        canto.ry() -= quadro.bottom() - area.bottom();
    canto.setX(qMax(canto.x(), area.left()));
    canto.setY(qMax(canto.y(), area.top()));
    if (canto != quadro.topLeft())
        janela->move(canto); // move() places the frame's corner
}

void colocaNaTela(QWidget* janela) {
    colocaNaTela(janela, areaDaTela(janela));
}

bool rolaSeNaoCouber(QDialog* dialogo, const QRect& area) {
    if (area.isEmpty())
        return false;
    const QSize cabe = area.size().shrunkBy(molduraDe(dialogo));
    const QSize desenho = dialogo->size();
    if (desenho.width() <= cabe.width() && desenho.height() <= cabe.height())
        return false;

    auto* conteudo = new QWidget;
    conteudo->setObjectName(QStringLiteral("conteudo"));
    conteudo->setFixedSize(desenho);
    const auto filhos = dialogo->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* filho : filhos) {
        if (filho->isWindow())
            continue;
        const bool oculto = filho->isHidden();
        filho->setParent(conteudo); // keeps its place; hides it
        if (!oculto)
            filho->show();
    }
    auto* rolagem = new QScrollArea;
    rolagem->setObjectName(QStringLiteral("rolagem"));
    rolagem->setFrameShape(QFrame::NoFrame);
    rolagem->setWidget(conteudo);
    auto* leiaute = new QVBoxLayout(dialogo);
    leiaute->setContentsMargins(0, 0, 0, 0);
    leiaute->addWidget(rolagem);
    dialogo->setMinimumSize(0, 0);
    dialogo->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    dialogo->setFixedSize(desenho.boundedTo(cabe));
    return true;
}
