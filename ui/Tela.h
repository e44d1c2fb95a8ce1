#pragma once

#include <QMargins>
#include <QRect>

class QDialog;
class QWidget;

// Windows drawn at fixed sizes on screens of any size and scale: they are
// moved inside the screen and never made smaller than drawn, except a dialog
// that cannot fit at all, whose controls then scroll.

/// The room the window manager's frame takes around a window that was
/// never shown (its frame is only known once it is).
QMargins molduraDe(const QWidget* janela);

/// The available area of the screen the window stands on (the primary
/// screen when it stands on none).
QRect areaDaTela(const QWidget* janela);

/// Moves the top-level `janela`, frame included, inside `area`; never
/// resizes it. A window larger than the area keeps its top left corner
/// (the title bar, the first controls) inside it.
void colocaNaTela(QWidget* janela, const QRect& area);
void colocaNaTela(QWidget* janela);

/// A dialog whose controls stand at fixed places and that does not fit in
/// `area` with its frame: its controls move into a scroll area and the
/// dialog takes the largest size that fits, so that every control can be
/// reached. True when it did; a dialog that fits is left as it is.
bool rolaSeNaoCouber(QDialog* dialogo, const QRect& area);
