// ConvertCommand in-process, on jobs that record what the run tells them instead of converting:
// how many cores each file gets (the same way as the window's batch), and what a crash left in the
// output folders.
#include "appstate/AppState.h"
#include "cli/ConvertArguments.h"
#include "cli/ConvertCommand.h"
#include "common/Temporaries.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tb;
using namespace tb::cli;
using namespace tb::test;

namespace {

struct Started {
    QString file; // the source's name
    int processors;
    bool operator==(const Started &) const = default;
};

void PrintTo(const Started &s, std::ostream *out) { *out << s.file.toStdString() << " on " << s.processors; }

// A job that takes every file, says it is one second long and finishes it once the event loop
// runs again, without writing anything.
class RecordingJob : public Conversion {
public:
    RecordingJob(int32_t doWhat, const ProgramOptions &options, std::vector<Started> &log)
        : doWhat_(doWhat), options_(options), log_(log)
    {
    }
    QString DestinationFolder() const override { return doWhat_ == dwWavToMp3 ? options_.Mp3Dir : options_.WavDir; }
    QString DestinationExtension() const override { return doWhat_ == dwWavToMp3 ? ".mp3" : ".wav"; }
    QString StatusPrefix() const override { return {}; }
    QString EndMessage() const override { return {}; }
    bool IsEligible(const QString &) override { return true; }
    int64_t AudioLengthMs(const QString &) override { return 1000; }
    void Display(const QString &) override {}
    bool StartFile(const QString &source, const QString &, bool, int processors) override
    {
        log_.push_back({QFileInfo(source).fileName(), processors});
        QTimer::singleShot(0, [this] {
            if (reporter_ && reporter_->Runs(*this))
                reporter_->FileFinished(*this);
        });
        return true;
    }
    void EndBatch() override {}
    void HoldForQuestion() override {}
    void ContinueAfterQuestion() override {}

private:
    int32_t doWhat_;
    const ProgramOptions &options_;
    std::vector<Started> &log_;
};

class RecordingJobs : public JobSource {
public:
    RecordingJobs(const ProgramOptions &options, int mostEncoders) : options_(options), mostEncoders_(mostEncoders) {}
    std::shared_ptr<Conversion> Make(int32_t doWhat) override
    {
        return std::make_shared<RecordingJob>(doWhat, options_, log);
    }
    int MostAtOnce(int32_t doWhat) const override { return doWhat == dwWavToMp3 ? mostEncoders_ : 64; }

    std::vector<Started> log;

private:
    const ProgramOptions &options_;
    int mostEncoders_;
};

class Command : public ::testing::Test {
protected:
    Command()
    {
        coreApplication();
        for (const char *folder : {"src", "out", "elsewhere"})
            QDir().mkpath(dir.file(folder));
        EXPECT_EQ(::pipe(messages_), 0);
    }
    ~Command() override
    {
        ::close(messages_[0]);
        ::close(messages_[1]);
    }
    QString source(const QString &name) const { return dir.write("src/" + name, "RIFF"); }

    // Runs `kestrel --convert ARGUMENTS` on recording jobs; the encoders may run mostEncoders at once.
    int run(const QStringList &arguments, int mostEncoders = 64)
    {
        const ConvertArguments parsed = ConvertArguments::Parse(QStringList{"--convert"} + arguments);
        EXPECT_EQ(parsed.action, ConvertArguments::Action::Convert) << parsed.error.toStdString();
        ProgramOptions options = ProgramOptions::Defaults(dir.file("prog/"));
        parsed.settings.ApplyTo(options);
        RecordingJobs jobs(options, mostEncoders);
        const Console console(messages_[1]);
        ConvertCommand command(parsed.settings, options, jobs, console);
        const int status = command.Run();
        log = jobs.log;
        return status;
    }

    TempDir dir;
    std::vector<Started> log;

private:
    int messages_[2] = {-1, -1};
};

struct Cores {
    const char *name;
    QStringList files; // in src/, converted in this order
    int jobs;          // -j
    int mostEncoders;  // how many encoders the library lets run at once
    std::vector<Started> started;
};

void PrintTo(const Cores &c, std::ostream *out) { *out << c.name; }

class CoresForTheLastFiles : public Command, public ::testing::WithParamInterface<Cores> {};

TEST_P(CoresForTheLastFiles, AreTheOnesTheOtherFilesLeaveFree)
{
    const Cores &c = GetParam();
    QStringList arguments{"-j", QString::number(c.jobs), "-o", dir.file("out")};
    for (const QString &name : c.files)
        arguments << source(name);
    EXPECT_EQ(run(arguments, c.mostEncoders), ConvertCommand::AllDone);
    EXPECT_EQ(log, c.started);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CoresForTheLastFiles,
    ::testing::Values(
        Cores{"OneWavTakesEveryCore", {"long.wav"}, 4, 64, {{"long.wav", 4}}},
        Cores{"OneWavOnOneJob", {"long.wav"}, 1, 64, {{"long.wav", 1}}},
        Cores{"ThreeWavsOnFourCores", {"a.wav", "b.wav", "c.wav"}, 4, 64, {{"a.wav", 1}, {"b.wav", 1}, {"c.wav", 2}}},
        Cores{"BothDirectionsShareTheCores", {"a.mp3", "b.wav"}, 4, 64, {{"a.mp3", 2}, {"b.wav", 2}}},
        // An encoder library that encodes one file at a time: each next file has fewer left to
        // share the cores with, the last one has them all.
        Cores{"OneEncoderAtATime", {"a.wav", "b.wav", "c.wav"}, 4, 1, {{"a.wav", 1}, {"b.wav", 2}, {"c.wav", 4}}}),
    [](const auto &info) { return std::string(info.param.name); });

// A temporary in the form our writers give them, owned by that process.
QString temporaryName(const QString &name, const codec::TemporaryOwner &owner)
{
    return QStringLiteral(".%1.tonebridge-%2-%3-Ab12Cd").arg(name).arg(owner.pid).arg(owner.start);
}

codec::TemporaryOwner ended()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return {child, codec::thisProcess().start + 1};
}

TEST_F(Command, WhatACrashLeftInTheOutputFoldersGoesAndWhatRunningWritersWriteStays)
{
    const QString crashed = temporaryName("a.mp3", ended());
    const QString running = temporaryName("b.mp3", codec::thisProcess());
    for (const char *folder : {"out", "src"}) {
        dir.write(QString(folder) + "/" + crashed, "half");
        dir.write(QString(folder) + "/" + running, "writing");
    }
    dir.write("elsewhere/" + crashed, "not ours to look at");
    EXPECT_EQ(run({"-o", dir.file("out"), source("a.wav")}), ConvertCommand::AllDone);
    EXPECT_FALSE(QFileInfo::exists(dir.file("out/" + crashed)));
    EXPECT_TRUE(QFileInfo::exists(dir.file("out/" + running))) << "another kestrel may write into the same folder";
    EXPECT_TRUE(QFileInfo::exists(dir.file("src/" + crashed))) << "no output goes beside the sources";
    EXPECT_TRUE(QFileInfo::exists(dir.file("elsewhere/" + crashed)));

    EXPECT_EQ(run({"--next-to-source", source("a.wav")}), ConvertCommand::AllDone);
    EXPECT_FALSE(QFileInfo::exists(dir.file("src/" + crashed))) << "the outputs go beside the sources now";
    EXPECT_TRUE(QFileInfo::exists(dir.file("src/" + running)));
    EXPECT_TRUE(QFileInfo::exists(dir.file("elsewhere/" + crashed)));
}

} // namespace
