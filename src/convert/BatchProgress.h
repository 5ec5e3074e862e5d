// How far a batch has come, by the length of its audio: each file weighs its audio length, a
// file under way counts by the fraction its codec reports, a finished or failed file counts
// whole, and a file that is not converted at all (skipped, passed over, not done) leaves the
// total unless it had begun. The fraction therefore only rises. The time left is estimated from the rate so far.
// Runs on the user-interface thread.
#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <optional>
#include <vector>

namespace tb {

class BatchProgress {
public:
    // Weights in milliseconds of audio; a weight of 0 or less (unknown) counts as the mean of
    // the known ones, or one second when none is known.
    void Begin(const std::vector<int64_t> &audioLengthsMs);
    void SetFraction(int file, double fraction);
    void Complete(int file);
    void Drop(int file);

    // 0 .. 1 of the audio to convert.
    double Fraction() const;
    int FilesDone() const { return filesDone_; }
    int FilesTotal() const { return filesTotal_; }
    // Milliseconds since Begin.
    int64_t ElapsedMs() const { return clock_.isValid() ? clock_.elapsed() : 0; }
    // Estimated milliseconds left, once enough has been done to tell.
    std::optional<int64_t> RemainingMs() const;
    // For tests: the estimate at a given elapsed time.
    std::optional<int64_t> RemainingMsAt(int64_t elapsedMs) const;
    // Audio converted per second of work (1.0 = real time), once known.
    std::optional<double> Speed() const;

private:
    enum class State { Waiting, Running, Complete, Dropped };
    struct File {
        double weight = 0;
        double fraction = 0;
        State state = State::Waiting;
    };
    std::vector<File> files_;
    double total_ = 0;
    double done_ = 0;
    int filesDone_ = 0;
    int filesTotal_ = 0;
    QElapsedTimer clock_;
};

} // namespace tb
