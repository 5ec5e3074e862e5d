// The names of our temporary files, and the removal of those a crash left behind.
//
// Every file this program writes (converted files, settings, playlists) is first written under
// a hidden name beside its destination: ".<name>.tonebridge-<pid>-<start>-XXXXXX", where <pid>
// is the writing process and <start> its start time (clock ticks after boot, as /proc gives it),
// and XXXXXX is mkostemp's random part. The name tells that the file is ours and who owns it:
// a temporary whose owner no longer runs (or whose process id now belongs to a process started
// later) was left by a crash and can go. Nothing else matches the pattern.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tb::codec {

struct TemporaryOwner {
    pid_t pid = 0;
    uint64_t start = 0;
    bool operator==(const TemporaryOwner &) const = default;
};

// This process.
TemporaryOwner thisProcess();

// The mkostemp template of a temporary for the file `name` in `folder` (empty or ending in "/").
// A long name is shortened in the temporary, so the whole stays within the system's name limit.
std::string temporaryTemplate(const std::string &folder, const std::string &name);

// The owner written in a temporary's file name (without folder); nothing when the name is not
// one of our temporaries.
std::optional<TemporaryOwner> ownerOfTemporary(std::string_view fileName);

// Whether that process still runs: the process id exists and started at the same moment.
bool isRunning(const TemporaryOwner &owner);

// Removes the temporaries in `folder` that belong to us (the same user) and whose owner no longer
// runs. Other files, links, folders, other users' files and temporaries of running processes are
// left alone. Returns how many were removed; a folder that cannot be read removes nothing.
int removeOrphanedTemporaries(const std::string &folder);

} // namespace tb::codec
