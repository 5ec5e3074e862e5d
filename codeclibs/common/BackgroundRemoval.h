// Removes files on a thread of its own, so that a writer never waits while the file system frees
// a large old file (ext4 discards its blocks inside the unlink).
//
// Threads: removeLater() and waitForRemovals() are called from any thread; the removals run on
// one worker thread per loaded image (program or codec library), started by the first request
// and ended, after the last removal, when the image is unloaded or the process ends.
#pragma once

#include <string>

namespace tb::codec {

// Unlinks `path` soon. A file that is gone by then is no failure.
void removeLater(std::string path);

// Returns once every removal asked for so far has been done.
void waitForRemovals();

} // namespace tb::codec
