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

/// The most each folder file may hold, in bytes: what its format can need,
/// with room to spare, so that a file grown by accident or on purpose is
/// refused instead of filling the memory.
namespace LimitesArquivos {
/// system.cfg: what the configuration dialog can write, the account and the
/// fixed address of at most 32,767 characters each (a text field's limit),
/// one byte each when stored, and two short lines.
constexpr qint64 SISTEMA = 72 * 1024;
/// ultimo_ip.cfg and teste_ip.cfg: one address on their first line.
constexpr qint64 ULTIMO_IP = 4 * 1024;
constexpr qint64 TESTE_IP = 4 * 1024;
/// bases.cfg: one key a line. A key of the longest form (a 20-digit account,
/// an 11-digit branch, a 60-character description) takes 95 bytes with its
/// CR LF, so over 44,000 of them fit, and 100,000 of up to 40 bytes; far more
/// bases than one account has, while a file of nothing but blank lines
/// stays within a couple of hundred MB in memory.
constexpr qint64 BASES = 4 * 1024 * 1024;
/// norvaleip.cnf and each file it includes: a few dozen option lines.
constexpr qint64 CONEXAO = 64 * 1024;
} // namespace LimitesArquivos

/// Reads a whole regular file of at most `maximo` bytes; raises Erro naming
/// the file when it cannot, when it is larger, when it is no regular file
/// (FIFO, device, folder) or, unless `link` is Segue, when it is a symbolic
/// link. Never waits on a FIFO.
QByteArray leArquivo(const QString& caminho, qint64 maximo, TLink link = TLink::Recusa);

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
