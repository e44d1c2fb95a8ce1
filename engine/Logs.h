#pragma once

#include <QString>

/// The fixed prefixes of the activity logs' lines, in one list: what a line
/// of salva*.log starts with says where it came from.
namespace Prefixo {
/// salva.log: a failed detection of the address.
inline const QString IP = QStringLiteral("Erro ip: ");
/// A cycle's open: salva1.log for the failed close, salva.log for the failed
/// open (and for the servers a successful open passed over).
inline const QString DATA0 = QStringLiteral("Erro data0: ");
inline const QString DATA1 = QStringLiteral("Erro data1: ");
/// salva.log: what a publication left out on purpose (keys, PATH_FOTOS).
inline const QString DATA2 = QStringLiteral("Erro data2: ");
/// The start-up's open: salva1.log and salva.log.
inline const QString DATA3 = QStringLiteral("Erro data3: ");
inline const QString DATA4 = QStringLiteral("Erro data4: ");
/// The configuration flow's open: salva1.log and salva.log; also
/// salva2.log for a connection lost during an operation.
inline const QString DATA7 = QStringLiteral("Erro data7: ");
inline const QString DATA8 = QStringLiteral("Erro data8: ");
} // namespace Prefixo

/// The three one-line activity logs of the program's folder. Each call
/// replaces the file with the message and CR LF, in Windows-1252; no time
/// stamp, no appending. Control characters in the message are written as
/// "?". A failure raises Erro naming the file.
class TLogs {
public:
    explicit TLogs(QString pastaPrograma) : m_pasta(std::move(pastaPrograma)) {}

    /// salva.log: failed detection, failed open of the connection.
    void salva_log(const QString& s) const;
    /// salva1.log: failed close after a failed open.
    void salva_log1(const QString& s) const;
    /// salva2.log: connection lost during an operation.
    void salva_log2(const QString& s) const;

private:
    void grava(const QString& nome, const QString& s) const;
    QString m_pasta;
};
