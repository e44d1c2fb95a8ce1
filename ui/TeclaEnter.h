#pragma once

#include <QObject>

class QWidget;

/// Enter on a focused push button presses it, as Space does. The dialogs
/// have no default button (Enter walks the fields and must never save or
/// cancel from a text field), which in Qt also leaves a focused button deaf
/// to Enter; people expect it to answer.
class TTeclaEnter : public QObject {
    Q_OBJECT
public:
    /// Makes Enter press every push button that `janela` holds now.
    static void instalaEm(QWidget* janela);

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    using QObject::QObject;
};
