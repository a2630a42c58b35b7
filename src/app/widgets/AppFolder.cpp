/*
 * Finds the folders for the program's data, settings and caches, each path ending with '/'. One
 * static string holds the data folder: the first AppFolder call fills it unless SetAppFolder has
 * done so, and later calls return it unchanged. SettingsFolder and CacheFolder start from that
 * string and ask FolderTakesSettings about it; on a no they turn to the XDG variable, then HOME,
 * then the temp folder. The application object must exist before the first AppFolder call, because
 * its result is kept.
 */
#include "widgets/AppFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tessaria {

namespace {
std::string& FolderSlot()
{
    // Empty means not yet looked up; SetAppFolder never leaves it empty, as WithSlash turns ""
    // into "/".
    static std::string folder;
    return folder;
}

std::string WithSlash(std::string s)
{
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}
} // namespace

std::string ProgramFolder() { return WithSlash(QCoreApplication::applicationDirPath().toStdString()); }

const std::string& AppFolder()
{
    std::string& f = FolderSlot();
    if (f.empty()) {
        const QString exe = QCoreApplication::applicationDirPath();
        const QString installed = QDir(exe).filePath(QStringLiteral("../share/tessaria"));
        // A Templates subfolder marks the data pack. The executable's folder wins when both have
        // one, and also when neither has.
        if (!QDir(exe).exists(QStringLiteral("Templates")) && QDir(installed).exists(QStringLiteral("Templates")))
            f = WithSlash(QDir(installed).canonicalPath().toStdString());
        else
            f = WithSlash(exe.toStdString());
    }
    return f;
}

void SetAppFolder(const std::string& folder) { FolderSlot() = WithSlash(folder); }

bool FolderTakesSettings(const std::string& folder)
{
    // The system's folders belong to the package manager, whoever may write there (root does).
    const QString real = QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
    // The canonical path is empty when the folder does not exist.
    if (real.isEmpty())
        return false;
    // The closing slash makes the prefixes match whole names: /usr becomes /usr/ and is refused,
    // while /usrdata/ is not.
    const std::string path = WithSlash(real.toStdString());
    for (const char* system : {"/usr/", "/opt/", "/etc/", "/var/lib/", "/bin/", "/sbin/", "/lib/"})
        if (path.rfind(system, 0) == 0)
            return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string SettingsFolder()
{
    const std::string& app = AppFolder();
    if (FolderTakesSettings(app))
        return app;
    std::string base;
    // A variable set to an empty string counts as unset.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = QDir::tempPath().toStdString();
    const std::string folder = WithSlash(base) + "tessaria/";
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

} // namespace tessaria

namespace tessaria {

std::string CacheFolder(const std::string& name)
{
    const std::string& app = AppFolder();
    std::string folder;
    if (FolderTakesSettings(app)) {
        folder = app + name + "/";
    } else {
        std::string base;
        if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
            base = xdg;
        else if (const char* home = std::getenv("HOME"); home && *home)
            base = std::string(home) + "/.cache";
        else
            base = QDir::tempPath().toStdString();
        folder = WithSlash(base) + "tessaria/" + name + "/";
    }
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

} // namespace tessaria
