#include "AudioFileCollector.h"

#include "ListRouting.h"
#include "platform/FileSystem.h"
#include "platform/PathBytes.h"

#include <QDir>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tb {

bool IsAudioFileName(const QString &path)
{
    const QString extension = FileExtensionOf(path);
    return extension == QLatin1String(".mp3") || extension == QLatin1String(".mp2") ||
           extension == QLatin1String(".mp1") || extension == QLatin1String(".wav");
}

namespace {
// Walks the folder on the bytes of the names, so that names which are not UTF-8 are found as they
// are (Qt's own listing decodes them lossily). Hidden entries are left out; a link to a folder is
// not entered, so a loop of links cannot trap the walk.
void collectBelow(const std::string &folder, QStringList &found)
{
    DIR *listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    const int folderFd = ::dirfd(listing);
    std::vector<std::string> subfolders;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        struct stat own {};
        if (::fstatat(folderFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string path = folder + "/" + name;
        if (S_ISDIR(own.st_mode)) {
            subfolders.push_back(path);
            continue;
        }
        struct stat target {};
        const bool file = S_ISREG(own.st_mode) ||
                          (S_ISLNK(own.st_mode) && ::fstatat(folderFd, name.c_str(), &target, 0) == 0 &&
                           S_ISREG(target.st_mode));
        const QString shown = pathFromBytes(path);
        if (file && IsAudioFileName(shown))
            found << shown;
    }
    ::closedir(listing);
    for (const std::string &subfolder : subfolders)
        collectBelow(subfolder, found);
}

QStringList audioFilesBelow(const QString &folder)
{
    QStringList found;
    std::string bytes = pathToStdBytes(folder);
    while (bytes.size() > 1 && bytes.back() == '/')
        bytes.pop_back();
    collectBelow(bytes, found);
    std::sort(found.begin(), found.end());
    return found;
}

QString absolute(const QString &path)
{
    return QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : withTrailingSlash(workingFolder()) + path);
}
} // namespace

QStringList CollectAudioFiles(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        if (isFolder(path))
            files << audioFilesBelow(absolute(path));
        else if (isRegularFile(path) && IsAudioFileName(path))
            files << absolute(path);
    }
    return files;
}

} // namespace tb
