#include "Temporaries.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tb::codec {

namespace {
constexpr std::string_view Marker = ".tonebridge-";
constexpr size_t RandomPart = 6; // mkostemp's XXXXXX
// The longest file name the common file systems take.
constexpr size_t NameLimit = 255;
// What the temporary adds to the name: ".", the marker, two numbers of at most 20 digits, two
// dashes and the random part.
constexpr size_t Added = 1 + Marker.size() + 20 + 1 + 20 + 1 + RandomPart;

bool allDigits(std::string_view text)
{
    if (text.empty() || text.size() > 20)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool isRandomChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

uint64_t toNumber(std::string_view digits)
{
    uint64_t value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<uint64_t>(c - '0');
    return value;
}

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks after boot. Nothing
// when the process does not exist.
std::optional<uint64_t> startTimeOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE *file = std::fopen(path, "re");
    if (!file)
        return std::nullopt;
    char text[1024];
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    // The program name (field 2) is in parentheses and may hold anything: count from the last ")".
    const char *at = std::strrchr(text, ')');
    if (!at)
        return std::nullopt;
    // `at` is on the space before field 3; field 22 is 19 spaces on.
    ++at;
    for (int field = 3; field < 22 && at; ++field)
        at = std::strchr(at + 1, ' ');
    if (!at)
        return std::nullopt;
    return std::strtoull(at + 1, nullptr, 10);
}
} // namespace

TemporaryOwner thisProcess()
{
    // The id changes in a child made by fork(), which then has its own start time.
    static thread_local TemporaryOwner cached;
    const pid_t pid = ::getpid();
    if (cached.pid != pid)
        cached = TemporaryOwner{pid, startTimeOf(pid).value_or(0)};
    return cached;
}

std::string temporaryTemplate(const std::string &folder, const std::string &name)
{
    const TemporaryOwner owner = thisProcess();
    std::string kept = name.substr(0, std::min(name.size(), NameLimit - Added));
    return folder + "." + kept + std::string(Marker) + std::to_string(owner.pid) + "-" +
           std::to_string(owner.start) + "-" + std::string(RandomPart, 'X');
}

std::optional<TemporaryOwner> ownerOfTemporary(std::string_view fileName)
{
    if (fileName.size() < 2 || fileName[0] != '.')
        return std::nullopt;
    const size_t marker = fileName.rfind(Marker);
    if (marker == std::string_view::npos || marker < 1)
        return std::nullopt;
    // "<pid>-<start>-XXXXXX" after the marker, nothing else.
    std::string_view rest = fileName.substr(marker + Marker.size());
    const size_t firstDash = rest.find('-');
    if (firstDash == std::string_view::npos)
        return std::nullopt;
    const size_t secondDash = rest.find('-', firstDash + 1);
    if (secondDash == std::string_view::npos)
        return std::nullopt;
    const std::string_view pid = rest.substr(0, firstDash);
    const std::string_view start = rest.substr(firstDash + 1, secondDash - firstDash - 1);
    const std::string_view random = rest.substr(secondDash + 1);
    if (!allDigits(pid) || !allDigits(start) || random.size() != RandomPart)
        return std::nullopt;
    for (char c : random)
        if (!isRandomChar(c))
            return std::nullopt;
    const uint64_t pidValue = toNumber(pid);
    if (pidValue == 0 || pidValue > static_cast<uint64_t>(INT_MAX))
        return std::nullopt;
    return TemporaryOwner{static_cast<pid_t>(pidValue), toNumber(start)};
}

bool isRunning(const TemporaryOwner &owner)
{
    const std::optional<uint64_t> start = startTimeOf(owner.pid);
    return start && *start == owner.start;
}

int removeOrphanedTemporaries(const std::string &folder)
{
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    DIR *listing = ::fdopendir(folderFd);
    if (!listing) {
        ::close(folderFd);
        return 0;
    }
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const std::optional<TemporaryOwner> owner = ownerOfTemporary(entry->d_name);
        if (!owner || isRunning(*owner))
            continue;
        // Only a plain file of our own, looked at without following a link.
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != me)
            continue;
        if (::unlinkat(folderFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing); // closes folderFd
    return removed;
}

} // namespace tb::codec
