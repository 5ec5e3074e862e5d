// An output file written under a temporary name beside its destination and renamed to the
// destination only once it is complete. A failed, stopped or abandoned write removes the
// temporary file, so no partial file ever appears under the final name, and an existing
// destination is replaced only by a complete new file.
//
// Links at the destination: a link the user running the program made is followed, so the file it
// names is replaced and the link stays. A link someone else made is never followed: the new file
// takes the link's place (its target is left as it is), where the system lets us replace that
// entry; in a sticky world-writable folder it does not, and the write fails with the reason.
//
// The temporary's name tells that it is ours and which process writes it (see Temporaries.h), so
// one left behind by a crash is removed at the next start.
#pragma once

#include <cstdio>
#include <string>

namespace tb::codec {

class ReplacingFile {
public:
    ReplacingFile() = default;
    // Removes a file that was never committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // With durable commits the file is flushed to the disk before it takes the destination's name,
    // and the folder after, so the new content survives a power cut once commit() returns (for
    // settings and playlists). Without (the default, for converted files) nothing waits for the
    // disk; the program makes those durable on a thread of its own.
    void setDurable(bool durable) { durable_ = durable; }

    // Creates the temporary file for `destination`. An existing destination must be a regular
    // file that may be written; the new file gets its permissions. False with error() set.
    bool create(const std::string &destination);
    // The stream to write through while the file is open; null otherwise.
    std::FILE *stream() const { return stream_; }
    bool isOpen() const { return stream_ != nullptr; }
    // The name the file gets: `destination`, or the file an own link there names.
    const std::string &destination() const { return destination_; }
    const std::string &temporaryName() const { return temporary_; }

    // Closes the file and gives it the destination's name. An old file there is swapped out
    // and removed on a thread of its own (durable commits remove it before returning). On
    // failure the temporary file is removed and error() says why.
    bool commit();
    // Closes and removes the temporary file; the destination stays as it was.
    void abandon();

    // Why the last create or commit failed: the system's text ("No space left on device").
    const std::string &error() const { return error_; }
    // The system's error number of that failure (0 when it has none).
    int errorNumber() const { return errorNumber_; }

private:
    bool failWith(int error);
    bool failWith(int error, const std::string &text);
    bool replaceDestination();
    bool failRename(int error);

    std::FILE *stream_ = nullptr;
    std::string destination_;
    std::string temporary_;
    std::string error_;
    int errorNumber_ = 0;
    bool durable_ = false;
    bool foreignLink_ = false; // the destination is a link someone else made
};

} // namespace tb::codec
