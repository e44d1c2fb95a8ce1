#pragma once

#include <QString>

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
