#pragma once

#include <QIcon>

// Pictures drawn at run time, so the program ships no artwork files.

/// The program's picture: the window icon and the notification-area icon.
QIcon iconeNorvale();

/// The glyph of the "&Configurações" button: a gear.
QIcon glifoConfiguracoes();
