// The files a command line names, each with the direction it converts in: a named file by its
// extension, a named folder by the audio files below it (recursively, sorted by path, as the
// window's command line adds them). What cannot be converted is noted with its reason.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace tb::cli {

struct InputFile {
    QString path;   // what the codecs open
    QString shown;  // how messages name it: as named, or below the folder as named
    int32_t doWhat; // dwMp3ToWav or dwWavToMp3
};

struct InputNote {
    QString shown;
    QString text;
    bool failure; // something named that cannot be converted; otherwise a file left out on purpose
};

class ConvertInputs {
public:
    // onlyDirection: files of the other direction are left out with a note. A file named twice
    // (also through a folder, or a link) is converted once.
    static ConvertInputs Collect(const QStringList &named, std::optional<int32_t> onlyDirection);

    std::vector<InputFile> files;
    std::vector<InputNote> notes; // in the order of the names
};

} // namespace tb::cli
