#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The program's folder is shared with a group, whose members can plant
// links, FIFOs or device nodes under the names the program uses. So files
// there are read only when they are regular files, and written without
// following a symbolic link; every refusal raises Erro naming the file.

/// Whether a symbolic link in the file's place may be followed.
enum class TLink { Recusa, Segue };

/// Reads a whole regular file; raises Erro naming the file when it cannot,
/// when it is no regular file (FIFO, device, folder) or, unless `link` is
/// Segue, when it is a symbolic link. Never waits on a FIFO.
QByteArray leArquivo(const QString& caminho, TLink link = TLink::Recusa);

/// Creates or truncates a regular file and writes the given lines, each
/// followed by CR LF. A symbolic link or anything but a regular file in its
/// place is refused, not written through. A file this process owns is left
/// readable and writable by the group, whatever the umask, so that the
/// service and the desktop users keep sharing it. Raises Erro naming the file.
void gravaLinhas(const QString& caminho, const QList<QByteArray>& linhas);

/// Replaces a file whole: the lines go to a new file beside it, which then
/// takes its name, so a failure leaves the old file as it was. The new file
/// keeps the old one's mode (a new one gets the usual mode less the umask),
/// with group read and write added.
/// Refuses, like gravaLinhas, when a link or no regular file has the name.
void substituiArquivo(const QString& caminho, const QList<QByteArray>& linhas);
