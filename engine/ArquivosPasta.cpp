#include "ArquivosPasta.h"

#include "Erro.h"
#include "Mensagens.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
/// Why a file operation failed: in English for the logs and the journal,
/// and worded for the person who reads it in a window.
struct TMotivo {
    QString texto;
    QString naJanela;
    bool vazio() const { return texto.isEmpty(); }
};

TMotivo motivoErrno(int erro) {
    return {QString::fromLocal8Bit(std::strerror(erro)), Mensagens::motivoArquivo(erro)};
}

[[noreturn]] void falhaLeitura(const QString& caminho, const TMotivo& m) {
    throw Erro(QStringLiteral("Cannot open %1 for reading: %2").arg(caminho, m.texto),
               Mensagens::naoLeu(caminho, m.naJanela));
}

[[noreturn]] void falhaCriacao(const QString& caminho, const TMotivo& m) {
    throw Erro(QStringLiteral("Cannot create %1: %2").arg(caminho, m.texto),
               Mensagens::naoGravou(caminho, m.naJanela));
}

[[noreturn]] void falhaEscrita(const QString& caminho, int erro) {
    const TMotivo m = motivoErrno(erro);
    throw Erro(QStringLiteral("Cannot write %1: %2").arg(caminho, m.texto),
               Mensagens::naoGravou(caminho, m.naJanela));
}

// Closes the descriptor when the scope ends.
struct Descritor {
    int fd = -1;
    ~Descritor() {
        if (fd >= 0)
            ::close(fd);
    }
};

TMotivo tipoDe(mode_t modo) {
    if (S_ISLNK(modo))
        return {QStringLiteral("it is a symbolic link"),
                Mensagens::naoEArquivoComum(QStringLiteral("um link simbólico"))};
    if (S_ISDIR(modo))
        return {QStringLiteral("it is a folder"),
                Mensagens::naoEArquivoComum(QStringLiteral("uma pasta"))};
    if (S_ISFIFO(modo))
        return {QStringLiteral("it is a FIFO"),
                Mensagens::naoEArquivoComum(QStringLiteral("um FIFO"))};
    if (S_ISCHR(modo) || S_ISBLK(modo))
        return {QStringLiteral("it is a device"),
                Mensagens::naoEArquivoComum(QStringLiteral("um dispositivo"))};
    return {QStringLiteral("it is not a regular file"),
            Mensagens::naoEArquivoComum(QStringLiteral("algo que não é um arquivo comum"))};
}

// What stands at the name now, when that is anything but a regular file
// (a link counts unless it may be followed); empty when it is one or absent.
TMotivo recusaPorTipo(const QByteArray& nome, TLink link) {
    struct stat st {};
    const int r =
        link == TLink::Segue ? ::stat(nome.constData(), &st) : ::lstat(nome.constData(), &st);
    if (r != 0 || S_ISREG(st.st_mode))
        return {};
    return tipoDe(st.st_mode);
}

// The open that raced a check: the descriptor must be a regular file too.
TMotivo recusaDescritor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return motivoErrno(errno);
    return S_ISREG(st.st_mode) ? TMotivo{} : tipoDe(st.st_mode);
}

[[noreturn]] void falhaTamanho(const QString& caminho, qint64 maximo) {
    throw Erro(QStringLiteral("Cannot read %1: it is larger than %2 bytes, more than such a file "
                              "ever holds")
                   .arg(caminho)
                   .arg(maximo),
               Mensagens::naoLeu(caminho, Mensagens::grandeDemais(maximo)));
}

TMotivo motivoAbertura(int erro) {
    // O_NOFOLLOW says ELOOP when the name is a symbolic link.
    return erro == ELOOP ? tipoDe(S_IFLNK) : motivoErrno(erro);
}

// A read that finds no file: the folder may be there and the file not yet
// (a folder not configured yet), which is another fix than a missing folder.
TMotivo motivoLeitura(const QByteArray& nome, int erro) {
    if (erro == ENOENT) {
        const qsizetype barra = nome.lastIndexOf('/');
        const QByteArray pasta = barra < 0 ? "." : barra == 0 ? "/" : nome.left(barra);
        struct stat st {};
        if (::stat(pasta.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return {QStringLiteral("the file does not exist"), Mensagens::arquivoNaoExiste()};
    }
    return motivoAbertura(erro);
}

void gravaTudo(int fd, const QByteArray& bytes, const QString& caminho) {
    qsizetype feito = 0;
    while (feito < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + feito, size_t(bytes.size() - feito));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            falhaEscrita(caminho, n < 0 ? errno : EIO);
        feito += n;
    }
}

QByteArray juntaLinhas(const QList<QByteArray>& linhas) {
    QByteArray bytes;
    for (const QByteArray& linha : linhas)
        bytes += linha + "\r\n";
    return bytes;
}

mode_t modoNovo() {
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    return 0666 & ~mascara;
}

// The service and the desktop users share the folder through its group, each
// under its own account: a file one of them made must stay writable by the
// others, whatever that process's umask.
constexpr mode_t grupoLeGrava = S_IRGRP | S_IWGRP;

void abreAoGrupo(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
        (st.st_mode & grupoLeGrava) != grupoLeGrava)
        (void)::fchmod(fd, (st.st_mode & 07777) | grupoLeGrava); // only the owner may; best effort
}
} // namespace

QByteArray leArquivo(const QString& caminho, qint64 maximo, TLink link) {
    const QByteArray nome = QFile::encodeName(caminho);
    // Checked before opening, so that opening never touches a device.
    TMotivo recusa = recusaPorTipo(nome, link);
    if (!recusa.vazio())
        falhaLeitura(caminho, recusa);
    // Non-blocking, so that a FIFO put there in the meantime cannot hold the open.
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (link == TLink::Recusa ? O_NOFOLLOW : 0);
    Descritor d{::open(nome.constData(), flags)};
    if (d.fd < 0)
        falhaLeitura(caminho, motivoLeitura(nome, errno));
    recusa = recusaDescritor(d.fd);
    if (!recusa.vazio())
        falhaLeitura(caminho, recusa);
    struct stat st {};
    if (::fstat(d.fd, &st) == 0 && st.st_size > maximo)
        falhaTamanho(caminho, maximo);
    QByteArray conteudo;
    char bloco[16384];
    for (;;) {
        // One byte past the limit is enough to know the file is too large,
        // also when it grew after the size was looked at.
        const qint64 falta = maximo + 1 - conteudo.size();
        const ssize_t n =
            ::read(d.fd, bloco, static_cast<size_t>(qMin<qint64>(qint64(sizeof bloco), falta)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const TMotivo m = motivoErrno(errno);
            throw Erro(QStringLiteral("Cannot read %1: %2").arg(caminho, m.texto),
                       Mensagens::naoLeu(caminho, m.naJanela));
        }
        if (n == 0)
            return conteudo;
        conteudo.append(bloco, n);
        if (conteudo.size() > maximo)
            falhaTamanho(caminho, maximo);
    }
}

void gravaLinhas(const QString& caminho, const QList<QByteArray>& linhas) {
    const QByteArray nome = QFile::encodeName(caminho);
    TMotivo recusa = recusaPorTipo(nome, TLink::Recusa);
    if (!recusa.vazio())
        falhaCriacao(caminho, recusa);
    // No O_TRUNC here: only a descriptor known to be a regular file is cut.
    Descritor d{::open(nome.constData(),
                       O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666)};
    if (d.fd < 0)
        falhaCriacao(caminho, motivoAbertura(errno));
    recusa = recusaDescritor(d.fd);
    if (!recusa.vazio())
        falhaCriacao(caminho, recusa);
    if (::ftruncate(d.fd, 0) != 0)
        falhaCriacao(caminho, motivoErrno(errno));
    abreAoGrupo(d.fd);
    gravaTudo(d.fd, juntaLinhas(linhas), caminho);
    const int fd = d.fd;
    d.fd = -1;
    if (::close(fd) != 0)
        falhaEscrita(caminho, errno);
}

void substituiArquivo(const QString& caminho, const QList<QByteArray>& linhas) {
    const QByteArray nome = QFile::encodeName(caminho);
    const TMotivo recusa = recusaPorTipo(nome, TLink::Recusa);
    if (!recusa.vazio())
        falhaCriacao(caminho, recusa);
    struct stat antigo {};
    const mode_t modo =
        (::lstat(nome.constData(), &antigo) == 0 ? antigo.st_mode & 0777 : modoNovo()) |
        grupoLeGrava;

    // A fresh name beside the file: O_EXCL never opens what someone put there.
    QByteArray temporario;
    Descritor d;
    for (int tentativa = 0; d.fd < 0; ++tentativa) {
        temporario =
            nome + ".novo-" + QByteArray::number(QRandomGenerator::system()->generate(), 36);
        d.fd = ::open(temporario.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      0600);
        if (d.fd < 0 && (errno != EEXIST || tentativa >= 16))
            falhaCriacao(caminho, motivoErrno(errno));
    }
    try {
        gravaTudo(d.fd, juntaLinhas(linhas), caminho);
        if (::fchmod(d.fd, modo) != 0 || ::fsync(d.fd) != 0)
            falhaEscrita(caminho, errno);
        const int fd = d.fd;
        d.fd = -1;
        if (::close(fd) != 0)
            falhaEscrita(caminho, errno);
        // rename() replaces the name itself: whatever was planted there since
        // the check is replaced, never written through.
        if (::rename(temporario.constData(), nome.constData()) != 0)
            falhaEscrita(caminho, errno);
    } catch (...) {
        ::unlink(temporario.constData());
        throw;
    }
}
