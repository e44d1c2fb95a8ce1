#pragma once

/// Fonts and widget style of the desktop program. The windows are laid out in
/// fixed pixels for the fonts they name ("MS Sans Serif", "Verdana", "Times
/// New Roman", "Courier New"), which a Linux desktop does not have; each name
/// is mapped to a free font with the same or narrower widths, and the style
/// is fixed, so that every caption fits its control on any desktop. Call once,
/// after the QApplication exists and before the first window.
void aplicaAparencia();
