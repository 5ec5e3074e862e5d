/*
 * Answers questions about files and folders, mostly through POSIX calls on the bytes that
 * pathToBytes gives, so names that are not valid UTF-8 reach the system unchanged. It also finds
 * the program's folders: the executable through /proc/self/exe, and a writable program folder that
 * falls back to the user's data folder. Calls that can fail answer with false, -1 or an empty
 * string instead of throwing.
 */
#include "FileSystem.h"
#include "PathBytes.h"
#include "common/Temporaries.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tb {

bool LocalFileSystem::fileExists(const QString &path)
{
    struct stat st {};
    // Anything that is not a folder counts as a file, so a device or a pipe answers true here,
    // unlike isRegularFile.
    return ::stat(pathToBytes(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool LocalFileSystem::folderExists(const QString &path)
{
    struct stat st {};
    return ::stat(pathToBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocalFileSystem::createFolders(const QString &path)
{
    // Folder by folder on the bytes of the name, so that names which are not UTF-8 survive.
    QByteArray bytes = pathToBytes(path);
    // Trailing slashes are removed but a lone "/" stays, so "a/b//" becomes "a/b".
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return false;
    // Each prefix that ends before a slash, and then the whole path, is made in turn: for "/a/b"
    // that is "/a" then "/a/b". Starting at 1 skips the empty prefix of an absolute path.
    for (qsizetype at = 1; at <= bytes.size(); ++at) {
        if (at < bytes.size() && bytes[at] != '/')
            continue;
        const QByteArray part = bytes.left(at);
        // An existing part is no error; whether it really is a folder is checked only at the end.
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // mkdir reports an existing non-folder only as EEXIST, so this stat is what catches a file
    // standing at the last step.
    struct stat st {};
    return ::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocalFileSystem::deleteFile(const QString &path) { return ::unlink(pathToBytes(path).constData()) == 0; }

int64_t LocalFileSystem::fileSize(const QString &path)
{
    // Non-blocking, so that a named pipe without a writer cannot hang the caller.
    int fd = ::open(pathToBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    // fstat on the open descriptor answers for the file that was actually opened; a folder or a
    // failed fstat gives -1.
    int64_t size = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
    ::close(fd);
    return size;
}

QString unreadableFileReason(const QString &path)
{
    const int fd = ::open(pathToBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // A failed open is reported in the system's words.
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat st {};
    QString reason;
    if (::fstat(fd, &st) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (S_ISDIR(st.st_mode))
        reason = QString::fromLocal8Bit(std::strerror(EISDIR));
    else if (!S_ISREG(st.st_mode))
        reason = QStringLiteral("not a regular file");
    ::close(fd);
    // Empty means the file opened and is a regular file.
    return reason;
}

bool isRegularFile(const QString &path)
{
    struct stat st {};
    return ::stat(pathToBytes(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const QString &path)
{
    struct stat st {};
    return ::stat(pathToBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int removeOrphanedTemporaries(const QString &folder)
{
    return codec::removeOrphanedTemporaries(pathToStdBytes(folder));
}

QString workingFolder()
{
    // With a null buffer and a size of 0, getcwd allocates the string itself, which is why it is
    // freed with free.
    char *folder = ::getcwd(nullptr, 0);
    if (!folder)
        return {};
    const QString path = pathFromBytes(folder);
    std::free(folder);
    return path;
}

QString executablePath()
{
    // Resolves the link to the running executable; the result is empty when it cannot be resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Everything after the last slash; a path with no slash is returned whole, because lastIndexOf
// gives -1 and mid starts at 0.
QString FileNameOf(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString withTrailingSlash(const QString &folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

QString executableFolder() { return withTrailingSlash(QFileInfo(executablePath()).absolutePath()); }

QString programFolderFor(const QString &exeFolder)
{
    // A writable executable folder is the program folder itself. Otherwise a tonebridge folder is
    // made under XDG_DATA_HOME, or under ~/.local/share when that variable is unset.
    if (::access(QFile::encodeName(exeFolder).constData(), W_OK) == 0)
        return withTrailingSlash(exeFolder);
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    QString base = dataHome.isEmpty() ? QDir::homePath() + "/.local/share" : QString::fromLocal8Bit(dataHome);
    QString folder = withTrailingSlash(base) + "tonebridge/";
    QDir().mkpath(folder);
    return folder;
}

QString programFolder()
{
    // An override lets tests and portable installs point the program at another folder.
    QByteArray overridden = qgetenv("TONEBRIDGE_PROGRAM_FOLDER");
    // An empty variable counts as unset.
    if (!overridden.isEmpty())
        return withTrailingSlash(QString::fromLocal8Bit(overridden));
    return programFolderFor(executableFolder());
}

} // namespace tb
