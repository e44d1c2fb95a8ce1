/*
 * Installs one shared filter on a window's buttons and turns a plain Enter press into click(),
 * consuming the key.
 */
#include "TeclaEnter.h"

#include <QKeyEvent>
#include <QPushButton>

void TTeclaEnter::instalaEm(QWidget* janela) {
    auto* filtro = new TTeclaEnter(janela);
    for (QPushButton* b : janela->findChildren<QPushButton*>())
        b->installEventFilter(filtro);
}

bool TTeclaEnter::eventFilter(QObject* alvo, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress)
        return QObject::eventFilter(alvo, evento);
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
    // Keypad Enter arrives with KeypadModifier set, so that one is masked out; Shift+Enter passes
    // through.
    const Qt::KeyboardModifiers outras = tecla->modifiers() & ~Qt::KeypadModifier;
    auto* botao = qobject_cast<QPushButton*>(alvo);
    if (!enter || outras != Qt::NoModifier || !botao || !botao->isEnabled())
        return QObject::eventFilter(alvo, evento);
    // A held key clicks once; its repeats are still swallowed.
    if (!tecla->isAutoRepeat())
        botao->click();
    return true;
}
