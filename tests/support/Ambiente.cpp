/*
 * Prepares the surroundings the tests run in: temporary folders, option files and a direct SQL
 * connection for the test MariaDB, control over that server, and scripts that replace system
 * tools. The server's port, its folder and the control tool come from environment variables, read
 * at each use. Failures detected here are thrown as std::runtime_error, which ends the test that
 * needed the fixture; the destructor of ServidorParado records a test failure instead. An SqlTeste
 * keeps the one connection it opened at construction and asks for no automatic reconnection, so
 * stopping the server under it matters to later queries.
 */
#include "Ambiente.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <mysql.h>
#include <stdexcept>

PastaTemp::PastaTemp() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

// Replaces whatever the file held before, and throws when fewer bytes are accepted than were
// given.
void PastaTemp::grava(const QString& nome, const QByteArray& conteudo) const {
    QFile f(arquivo(nome));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(conteudo) != conteudo.size())
        throw std::runtime_error("cannot write test file " + nome.toStdString());
}

// QTemporaryDir replaces the XXXXXX with characters that make the name unique. It does not create
// missing parents, so a base that does not exist ends in the exception.
PastaTemp::PastaTemp(const QString& base)
    : m_dir(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/norvaleip-XXXXXX")
                           : base + QStringLiteral("/norvaleip-XXXXXX")) {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder in " + base.toStdString());
}

QByteArray PastaTemp::le(const QString& nome) const {
    QFile f(arquivo(nome));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read test file " + nome.toStdString());
    return f.readAll();
}

bool PastaTemp::existe(const QString& nome) const {
    return QFile::exists(arquivo(nome));
}

namespace {
// An empty value must stop here: SqlTeste would turn it into port 0, which the client library
// takes as its default port, possibly another server.
QByteArray porta() {
    QByteArray p = qgetenv("NORVALEIP_TEST_DBPORT");
    if (p.isEmpty())
        throw std::runtime_error(
            "NORVALEIP_TEST_DBPORT is not set: run the tests through scripts/test");
    return p;
}

void gravaModo600(const QString& caminho, const QByteArray& texto) {
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(texto) != texto.size())
        throw std::runtime_error("cannot write " + caminho.toStdString());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}
} // namespace

QByteArray cnfTeste() {
    return "[client]\nhost=127.0.0.1\nport=" + porta() +
           "\ndatabase=norvale\nuser=norvaleip\npassword=norvaleip-test\n";
}

void gravaCnf(const PastaTemp& pasta) {
    gravaModo600(pasta.arquivo("norvaleip.cnf"), cnfTeste());
}

// Apart from the port, the options are those of cnfTeste, so the refused connection is the only
// difference a test sees.
void gravaCnfPortaFechada(const PastaTemp& pasta) {
    gravaModo600(pasta.arquivo("norvaleip.cnf"),
                 "[client]\nhost=127.0.0.1\nport=1\ndatabase=norvale\nuser=norvaleip\n"
                 "password=norvaleip-test\n");
}

void controlaBanco(const QString& comando) {
    const QString dbctl = qEnvironmentVariable("NORVALEIP_DBCTL");
    const QString dir = qEnvironmentVariable("NORVALEIP_TEST_DBDIR");
    if (dbctl.isEmpty() || dir.isEmpty())
        throw std::runtime_error("NORVALEIP_DBCTL is not set: run the tests through scripts/test");
    QProcess p;
    p.start(dbctl, {comando, dir, QString::fromLatin1(porta())});
    // waitForFinished also returns false when the tool could not be started. After 60 seconds
    // without an end this throws, and the QProcess destructor kills the tool.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error("dbctl " + comando.toStdString() +
                                 " failed: " + p.readAllStandardError().toStdString());
}

ServidorParado::ServidorParado(const char* comando) {
    m_parado = true;
    controlaBanco(QString::fromLatin1(comando));
}

// An exception leaving a destructor would terminate the whole test program, so a failed start is
// reported as a failure of the current test.
ServidorParado::~ServidorParado() {
    try {
        retoma();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the test server did not start again: " << e.what();
    }
}

void ServidorParado::retoma() {
    if (!m_parado)
        return;
    // Cleared before the start is tried, so when a test's own call throws, the destructor does not
    // try a second time.
    m_parado = false;
    controlaBanco(QStringLiteral("start"));
}

SqlTeste::SqlTeste() {
    m_mysql = mysql_init(nullptr);
    unsigned int timeout = 10;
    mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m_mysql, "127.0.0.1", "norvaleip", "norvaleip-test", "norvale",
                            porta().toUInt(), nullptr, 0)) {
        // The message belongs to the handle, so it is copied before the close. The handle is
        // closed here because the destructor does not run for an object whose constructor throws.
        std::string erro = mysql_error(m_mysql);
        mysql_close(m_mysql);
        m_mysql = nullptr;
        throw std::runtime_error("fixture connection failed: " + erro);
    }
}

SqlTeste::~SqlTeste() {
    if (m_mysql)
        mysql_close(m_mysql);
}

void SqlTeste::exec(const QString& sql) {
    QByteArray q = sql.toUtf8();
    if (mysql_real_query(m_mysql, q.constData(), q.size()) != 0)
        throw std::runtime_error("fixture SQL failed: " + std::string(mysql_error(m_mysql)) +
                                 " in " + q.toStdString());
    // A result set has to be fetched and freed before the connection accepts another statement;
    // statements that return no rows give null here.
    if (MYSQL_RES* r = mysql_store_result(m_mysql))
        mysql_free_result(r);
}

QStringList SqlTeste::coluna(const QString& sql) {
    QByteArray q = sql.toUtf8();
    if (mysql_real_query(m_mysql, q.constData(), q.size()) != 0)
        throw std::runtime_error("fixture SQL failed: " + std::string(mysql_error(m_mysql)));
    MYSQL_RES* r = mysql_store_result(m_mysql);
    QStringList valores;
    // A statement that produces no result set, such as an UPDATE, yields an empty list.
    if (!r)
        return valores;
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        // The lengths hold for the current row only, so they are fetched inside the loop. Using
        // them keeps values that contain zero bytes whole.
        unsigned long* lens = mysql_fetch_lengths(r);
        valores << (row[0] ? QString::fromUtf8(row[0], static_cast<qsizetype>(lens[0]))
                           : QStringLiteral("<NULL>"));
    }
    mysql_free_result(r);
    return valores;
}

// No row gives a null string, while a row holding NULL gives "<NULL>", so a test can tell the two
// apart.
QString SqlTeste::valor(const QString& sql) {
    QStringList v = coluna(sql);
    return v.isEmpty() ? QString() : v.first();
}

void SqlTeste::limpa() {
    for (const char* t : {"ips_filiais", "export_produtos_notas_filiais", "aluguel", "endereco_ip"})
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
}

void gravaFerramentasFalsas(const PastaTemp& pasta, int status) {
    for (const char* ferramenta : {"systemctl", "systemd-sysusers", "chgrp", "chmod"}) {
        // Running `systemctl start x` appends the line "systemctl start x": basename drops the
        // folder, and $* joins the arguments with spaces.
        QByteArray script = "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" +
                            QFile::encodeName(pasta.arquivo("chamadas.txt")) + "'\n";
        // Only systemctl refuses, and it does so after the call was logged, so refused calls
        // appear in chamadas.txt too.
        if (status != 0 && QByteArray(ferramenta) == "systemctl")
            script += "echo 'Failed to do it: simulated refusal' >&2\nexit " +
                      QByteArray::number(status) + "\n";
        pasta.grava(ferramenta, script);
        // Without the execute permission a search through PATH would not run the script.
        QFile::setPermissions(pasta.arquivo(ferramenta),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}
