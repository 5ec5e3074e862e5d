// A WAV file and the MP3 of it for the batch benchmarks: sox synthesises a sweep over pink noise
// (the n-th of a set sweeps a range of its own), lame encodes it at 192 kbit/s.
#pragma once

#include <QString>
#include <cstdlib>
#include <string>

namespace tb::bench {

inline bool makeMusicPair(const QString &wav, const QString &mp3, int seconds, int n)
{
    auto quoted = [](const QString &path) {
        // Appended, not "'" + path: GCC 12 warns wrongly about the insert at the front.
        std::string text(1, '\'');
        text += path.toStdString();
        text += '\'';
        return text;
    };
    const std::string w = quoted(wav), m = quoted(mp3);
    const std::string make = "sox -n -r 44100 -c 2 -b 16 " + w + " synth " + std::to_string(seconds) + " sine " +
                             std::to_string(200 + 37 * n) + "-" + std::to_string(900 + 50 * n) +
                             " pinknoise gain -6 >/dev/null 2>&1 && lame --quiet -b 192 " + w + " " + m +
                             " >/dev/null 2>&1";
    return std::system(make.c_str()) == 0;
}

} // namespace tb::bench
