// One MP3 file made for a benchmark in a temporary folder: sox synthesises the sound, lame
// encodes it. The folder also takes the benchmark's outputs.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

namespace tb::bench {

struct Mp3Fixture {
    QTemporaryDir dir;
    QString mp3;
    bool ok = false;

    // `synth` is sox's synth effect after "synth", e.g. "360 sine 220-880 sine 1250".
    Mp3Fixture(const QString &name, const std::string &synth, int kbps)
    {
        const QString source = dir.filePath("source.wav");
        mp3 = dir.filePath(name);
        const std::string make = "sox -n -r 44100 -c 2 -b 16 " + source.toStdString() + " synth " + synth +
                                 " gain -3 >/dev/null 2>&1 && lame --quiet -b " + std::to_string(kbps) + " " +
                                 source.toStdString() + " " + mp3.toStdString() + " && rm " + source.toStdString();
        ok = std::system(make.c_str()) == 0;
    }
    QString filePath(const QString &name) const { return dir.filePath(name); }
};

} // namespace tb::bench
