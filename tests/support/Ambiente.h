#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// A fresh program folder for one test, removed afterwards.
class PastaTemp {
public:
    PastaTemp();
    /// Inside `base` instead of the system's temporary folder (empty: there).
    explicit PastaTemp(const QString& base);
    QString caminho() const { return m_dir.path(); }
    QString arquivo(const QString& nome) const { return m_dir.filePath(nome); }
    void grava(const QString& nome, const QByteArray& conteudo) const;
    QByteArray le(const QString& nome) const;
    bool existe(const QString& nome) const;

private:
    QTemporaryDir m_dir;
};

/// Client option text for the test MariaDB started by scripts/test.
QByteArray cnfTeste();
/// Writes norvaleip.cnf (mode 600) pointing at the test MariaDB.
void gravaCnf(const PastaTemp& pasta);
/// Writes a norvaleip.cnf (mode 600) pointing at a closed loopback port.
void gravaCnfPortaFechada(const PastaTemp& pasta);

/// Runs scripts/dbctl on the test instance: "stop", "start", "kill".
void controlaBanco(const QString& comando);

/// The test server down for as long as this lives: stopped ("stop") or
/// killed ("kill") at construction, and running again afterwards however
/// the test leaves (an assertion that returns early, an exception), so the
/// tests after it find it up. Tests that take the server down use this,
/// never controlaBanco("stop") alone.
class ServidorParado {
public:
    explicit ServidorParado(const char* comando = "stop");
    ~ServidorParado();
    ServidorParado(const ServidorParado&) = delete;
    ServidorParado& operator=(const ServidorParado&) = delete;

    /// Starts the server again now (once); the end of the guard then has
    /// nothing left to do.
    void retoma();

private:
    bool m_parado = false;
};

/// Direct fixture access to the test database, outside the code under test.
class SqlTeste {
public:
    SqlTeste();
    ~SqlTeste();
    SqlTeste(const SqlTeste&) = delete;
    SqlTeste& operator=(const SqlTeste&) = delete;

    void exec(const QString& sql);
    /// First column of every row; NULL reads as "<NULL>".
    QStringList coluna(const QString& sql);
    QString valor(const QString& sql);
    /// Empties the four central tables.
    void limpa();

private:
    struct st_mysql* m_mysql = nullptr;
};

/// Stand-ins in `pasta` for every tool the service registration runs
/// (systemctl and the account tools): each appends its name and arguments to
/// chamadas.txt there; systemctl fails with a message and `status` when that
/// is not 0. Put `pasta` first on PATH to use them.
void gravaFerramentasFalsas(const PastaTemp& pasta, int status);
