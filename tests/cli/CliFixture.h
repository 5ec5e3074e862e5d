// A scratch folder for runs of `kestrel --convert`: sources in src/, outputs in out/, the options
// file in prog/ (the program folder the program is pointed at). The program runs in the scratch
// folder, so its messages name the files as the tests do ("src/a.mp3").
#pragma once

#include "KestrelProcess.h"
#include "decoderlib/MpegFixtures.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

namespace tb::test {

class CliFixture : public ::testing::Test {
public:
    struct Result {
        int status = -1;
        QByteArray out;
        QList<QByteArray> err;
    };

    CliFixture()
    {
        QDir().mkpath(dir.file("src"));
        QDir().mkpath(dir.file("prog"));
    }

    KestrelProcess::Setup setup(bool terminal = false) const
    {
        KestrelProcess::Setup s;
        s.programFolder = dir.file("prog/").toUtf8();
        s.workingFolder = dir.path().toUtf8();
        s.terminal = terminal;
        return s;
    }
    static std::vector<QByteArray> bytes(const QStringList &arguments)
    {
        std::vector<QByteArray> out{"--convert"};
        for (const QString &a : arguments)
            out.push_back(a.toUtf8());
        return out;
    }
    // Runs `kestrel --convert ARGUMENTS` to its end.
    Result convert(const QStringList &arguments) const { return run(bytes(arguments)); }
    // Runs the program with these arguments (bytes, "--convert" among them) to its end.
    Result run(const std::vector<QByteArray> &arguments) const
    {
        KestrelProcess program(arguments, setup());
        EXPECT_TRUE(program.started());
        Result result;
        result.status = program.wait();
        result.out = program.out;
        result.err = program.errLines();
        return result;
    }

    // The options file, section [Options] with these lines.
    void options(const QByteArray &lines) const { dir.write("prog/kestrel.ini", "[Options]\r\n" + lines); }

    QString mp3(const QString &name, double seconds = 1.0) const
    {
        const MpegKind kind{"stereo", 44100, 2, "lame --quiet -b 128 {in} {out}"};
        const QString path = makeMpeg(dir.file("src/"), kind, seconds, QFileInfo(name).completeBaseName());
        EXPECT_FALSE(path.isEmpty()) << "lame and sox make the fixtures";
        return path;
    }
    QString mp2(const QString &name, double seconds = 1.0) const
    {
        const QString path = makeMpeg(dir.file("src/"), mpegKind("layer2"), seconds, QFileInfo(name).completeBaseName());
        EXPECT_FALSE(path.isEmpty()) << "twolame and sox make the fixtures";
        return path;
    }
    // A WAV file by our own writer.
    QString wav(const QString &name, double seconds = 1.0, double frequency = 440.0, bool floatSamples = false) const
    {
        Tone tone;
        tone.frames = int64_t(44100 * seconds);
        tone.frequency = frequency;
        tone.floatSamples = floatSamples;
        if (floatSamples)
            tone.bits = 32;
        const QString path = dir.file("src/" + name);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(writeSineWav(path, tone));
        return path;
    }
    // A WAV file by sox, in any of its encodings ("signed-integer", "ms-adpcm", ...).
    QString soxWav(const QString &name, const QString &encoding, double seconds = 1.0) const
    {
        const QString path = dir.file("src/" + name);
        EXPECT_TRUE(runCommand("sox -n -r 44100 -c 2 -e " + encoding.toStdString() + " '" + path.toStdString() +
                               "' synth " + std::to_string(seconds) + " sine 440 sine 1250 gain -3"));
        return path;
    }

    // Every name in a folder of the scratch folder, hidden ones included, sorted.
    QStringList names(const QString &folder) const
    {
        return QDir(dir.file(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The hidden files a writer leaves while it works.
    QStringList temporaries(const QString &folder) const { return names(folder).filter(QRegularExpression("^\\.")); }
    // Each file of a folder with the hash of its bytes.
    std::map<QString, QByteArray> hashes(const QString &folder) const
    {
        std::map<QString, QByteArray> found;
        for (const QString &name : names(folder))
            found[name] = QCryptographicHash::hash(TempDir::read(dir.file(folder + "/" + name)), QCryptographicHash::Sha256);
        return found;
    }

    TempDir dir;
};

} // namespace tb::test
