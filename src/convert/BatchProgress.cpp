#include "BatchProgress.h"

#include <algorithm>

namespace tb {

namespace {
// The estimate waits until this much is done, so the first seconds do not promise nonsense.
constexpr double EstimateFrom = 0.02;
constexpr int64_t EstimateAfterMs = 1500;
} // namespace

void BatchProgress::Begin(const std::vector<int64_t> &audioLengthsMs)
{
    double known = 0;
    int knownCount = 0;
    for (int64_t length : audioLengthsMs) {
        if (length > 0) {
            known += double(length);
            ++knownCount;
        }
    }
    const double fallback = knownCount > 0 ? known / knownCount : 1000.0;
    files_.assign(audioLengthsMs.size(), File{});
    total_ = 0;
    for (size_t i = 0; i < audioLengthsMs.size(); ++i) {
        files_[i].weight = audioLengthsMs[i] > 0 ? double(audioLengthsMs[i]) : fallback;
        total_ += files_[i].weight;
    }
    done_ = 0;
    filesDone_ = 0;
    filesTotal_ = int(files_.size());
    clock_.start();
}

void BatchProgress::SetFraction(int file, double fraction)
{
    if (file < 0 || size_t(file) >= files_.size())
        return;
    File &f = files_[size_t(file)];
    if (f.state == State::Complete || f.state == State::Dropped)
        return;
    f.state = State::Running;
    // Never backwards: a codec's first report may come after a later one was estimated.
    const double clamped = std::clamp(fraction, f.fraction, 1.0);
    done_ += (clamped - f.fraction) * f.weight;
    f.fraction = clamped;
}

void BatchProgress::Complete(int file)
{
    if (file < 0 || size_t(file) >= files_.size())
        return;
    File &f = files_[size_t(file)];
    if (f.state == State::Complete || f.state == State::Dropped)
        return;
    done_ += (1.0 - f.fraction) * f.weight;
    f.fraction = 1.0;
    f.state = State::Complete;
    ++filesDone_;
}

void BatchProgress::Drop(int file)
{
    if (file < 0 || size_t(file) >= files_.size())
        return;
    File &f = files_[size_t(file)];
    if (f.state == State::Complete || f.state == State::Dropped)
        return;
    // A file that got under way keeps its place, so the fraction cannot fall.
    if (f.fraction > 0) {
        Complete(file);
        return;
    }
    total_ -= f.weight;
    f.state = State::Dropped;
    ++filesDone_;
}

double BatchProgress::Fraction() const
{
    // Exactly the whole at the end, whatever the sums of the parts rounded to.
    if (filesDone_ == filesTotal_)
        return files_.empty() ? 0.0 : 1.0;
    if (total_ <= 0)
        return files_.empty() ? 0.0 : 1.0;
    return std::clamp(done_ / total_, 0.0, 1.0);
}

std::optional<int64_t> BatchProgress::RemainingMsAt(int64_t elapsedMs) const
{
    const double fraction = Fraction();
    if (fraction >= 1.0)
        return 0;
    if (fraction < EstimateFrom || elapsedMs < EstimateAfterMs)
        return std::nullopt;
    return int64_t(double(elapsedMs) * (1.0 - fraction) / fraction + 0.5);
}

std::optional<int64_t> BatchProgress::RemainingMs() const { return RemainingMsAt(ElapsedMs()); }

std::optional<double> BatchProgress::Speed() const
{
    const int64_t elapsed = ElapsedMs();
    if (elapsed < EstimateAfterMs || done_ <= 0)
        return std::nullopt;
    return done_ / double(elapsed);
}

} // namespace tb
