// One conversion job: a codec of its own that converts one file at a time in one direction
// (MPEG audio to WAV, or WAV to MP3). A batch runs several jobs of a direction at once, each its
// own Conversion object on its own decoder or encoder instance; the batch tells it which files to
// convert and it reports back through the ConversionReporter it was given.
// Everything here runs on the user-interface thread.
#pragma once

#include <QString>
#include <cstdint>

namespace tb {

class Conversion;

// Where a conversion job reports: the run that gave it its file.
class ConversionReporter {
public:
    virtual ~ConversionReporter() = default;
    // Whether the job has a file of the run under way; news about anything else is stale.
    virtual bool Runs(const Conversion &job) const = 0;
    // Whether the window shows this job's file, so its clocks may change the window.
    virtual bool Shows(const Conversion &job) const = 0;
    // How much of the file is done, 0 .. 1.
    virtual void FileProgress(Conversion &job, double fraction) = 0;
    virtual void FileFinished(Conversion &job) = 0;
    virtual void FileFailed(Conversion &job, const QString &reason) = 0;
};

class Conversion {
public:
    virtual ~Conversion() = default;

    void SetReporter(ConversionReporter *reporter) { reporter_ = reporter; }

    // What the direction is: the same for every job of it.
    virtual QString DestinationFolder() const = 0;
    virtual QString DestinationExtension() const = 0; // ".wav" or ".mp3"
    virtual QString StatusPrefix() const = 0;
    // "All checked ... files have been converted to ... files!"
    virtual QString EndMessage() const = 0;
    // Whether a queued file can be converted at all (a silent test).
    virtual bool IsEligible(const QString &path) = 0;
    // After IsEligible said no: why the file could not be read, or empty when it was readable
    // but of a kind this direction passes over.
    virtual QString IneligibleReason() const { return {}; }
    // The length of a file's audio in milliseconds, for the progress of the whole batch; 0 when
    // it cannot be told cheaply.
    virtual int64_t AudioLengthMs(const QString &path) = 0;

    // One file. Display shows its title, format line and length (right after IsEligible said
    // yes to it); StartFile starts it and is false when the codec refused it. The first file a
    // job converts in a batch sets the codec up; processors is how many cores it may use.
    virtual void Display(const QString &path) = 0;
    virtual bool StartFile(const QString &source, const QString &destination, bool firstOfBatch, int processors) = 0;
    // After StartFile failed: why, in the codec's or the system's words.
    virtual QString StartFailureReason() const { return {}; }

    // The whole batch: the codec lets go of its files at the end; the stop question holds it,
    // then it goes on or stops for good (which lets go of the files as the end does). A stop
    // returns once the codec has taken it: a file the codec completed before is reported finished
    // on the way, and nothing is saved after it.
    virtual void EndBatch() = 0;
    virtual void HoldForQuestion() = 0;
    virtual void ContinueAfterQuestion() = 0;
    virtual void StopAfterQuestion() { EndBatch(); }

protected:
    ConversionReporter *reporter_ = nullptr;
};

} // namespace tb
