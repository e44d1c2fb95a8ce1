#pragma once

#include <QIcon>

// Pictures drawn at run time, so the program ships no artwork files.

/// The program's picture: the window icon and the notification-area icon.
QIcon iconeNorvale();

/// The notification-area icon while the latest publication cycle failed.
QIcon iconeFalha();

/// The glyph of the "&Configurações" button: a gear.
QIcon glifoConfiguracoes();
