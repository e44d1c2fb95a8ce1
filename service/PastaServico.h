#pragma once

#include "UnidadeSystemd.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/stat.h>
#include <vector>

/// The program's folder as the service registration sees it. Registration
/// gives the folder to the service's group with group write, so that the
/// service account and the desktop users share it: a folder that other
/// programs or people use as well (a system folder, a home, a folder holding
/// anything else) must never be handed over that way.

/// True when `nome` is one of the program's own entries in its folder: either
/// program (`executavel` names this one), the files they read and write there,
/// the pictures they show, the sample option file, and a replacement a write
/// left behind (`system.cfg.novo-…`).
bool ehDoPrograma(const QString& nome, const QString& executavel);

/// The place of the unit's sandbox that hides `pasta` (a path with its links
/// resolved) from the service, if one does.
std::optional<TLugarOculto> lugarQueOculta(const QString& pasta);

/// Raises Erro, naming the folder and what to do, when the folder of
/// `executavel` (its links resolved) is a standard system folder, lies where
/// the unit's sandbox hides it from the service (naming the setting), is a
/// home folder, or holds an entry that is not the program's own.
void recusaPastaAlheia(const QString& executavel);

/// Handing the program's folder and its own files to the service's group,
/// looked at in full before anything changes and undone when a later step
/// of the registration fails.
///
/// The files given are the ones the programs write and the option file, so
/// that the service account can rewrite what a run as root created there
/// (the start-up cycle that runs before registration); the written ones also
/// get group read and write, the option file keeps its mode. Only a regular
/// file with one link, owned by root or the service account, is given: the
/// group would reach a hard link's other names too, and a file of someone
/// else is not the program's. Links are never followed.
class TEntregaPasta {
public:
    /// Opens the folder of `executavel` and looks at the files there;
    /// changes nothing. Raises Erro when the folder or a file cannot be read.
    explicit TEntregaPasta(const QString& executavel);
    ~TEntregaPasta();
    TEntregaPasta(const TEntregaPasta&) = delete;
    TEntregaPasta& operator=(const TEntregaPasta&) = delete;

    /// The program's files left as they are, each as "path: reason".
    const QStringList& deixados() const { return m_deixados; }

    /// Gives the files the group the folder has now (the caller gave the
    /// folder its group and mode first). Raises Erro naming the file that
    /// could not be changed; what was changed stays until desfaz().
    void daArquivos();
    /// Puts the folder and every file changed so far back to the group and
    /// mode they had when this was made. Returns the ones that could not be
    /// put back, each as "path: reason".
    QStringList desfaz();

    /// The folder, its links resolved.
    const QString& pasta() const { return m_pasta; }

private:
    void fecha();

    struct TArquivo {
        QString caminho;
        int fd = -1;
        struct stat antes {};
        bool escrito = false; // a file the programs write: gets group write
        bool mudado = false;
    };
    QString m_pasta;
    int m_fdPasta = -1;
    struct stat m_pastaAntes {};
    std::vector<TArquivo> m_arquivos;
    QStringList m_deixados;
};

/// The standard folders that registration refuses, as given (not resolved).
QStringList pastasDoSistema();
