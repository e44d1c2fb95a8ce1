#pragma once

#include <QImage>

/// The main window's background picture, as the build writes it into nip.bmp
/// beside the program: the product's name, a caption for the address shown
/// at (20,77) and a word on what the two buttons do, with the places of the
/// window's controls left plain. 452 × 364, the size of Image1.
QImage desenhaFundoPrincipal();

/// The one family the picture is lettered in; the build hands the drawing
/// its font files (tools/DesenhaFundo.cpp).
QString familiaDoFundo();
