#include "ChunkPlan.h"

#include <algorithm>

namespace tb::encoder {

namespace {

// Input that settles the psychoacoustic model before a chunk's first frame, beyond the encoder
// delay: four granules of 576 samples (the attack detection, the block switching and the
// masking thresholds look back one or two).
constexpr int WarmUpSamples = 4 * 576;
// Input after a chunk's last frame: LAME makes a frame once it has the frame's samples and 752
// more (its look-ahead); the look-ahead must be the input's, not the zeros of the final flush.
constexpr int PostRollSamples = 1152;
// LAME pads the stream's end with at least this many samples, so that the last granule with
// samples in it decodes completely.
constexpr int ShortestPadding = 576;

} // namespace

ChunkLimits ChunkLimits::forRate(int sampleRate)
{
    ChunkLimits limits;
    limits.shortestInput = int64_t(sampleRate) * 30;
    limits.shortestChunk = int64_t(sampleRate) * 5;
    limits.longestChunk = int64_t(sampleRate) * 30;
    return limits;
}

int paddingForSamples(int64_t samples, int samplesPerFrame, int encoderDelay)
{
    int padding = samplesPerFrame - static_cast<int>((samples + encoderDelay) % samplesPerFrame);
    if (padding < ShortestPadding)
        padding += samplesPerFrame;
    return padding;
}

int64_t framesForSamples(int64_t samples, int samplesPerFrame, int encoderDelay)
{
    return (samples + encoderDelay + paddingForSamples(samples, samplesPerFrame, encoderDelay)) / samplesPerFrame;
}

int64_t ChunkPlan::inputBegin(size_t chunk) const
{
    return (first[chunk] - skippedFrames(chunk)) * samplesPerFrame;
}

int64_t ChunkPlan::inputEnd(size_t chunk) const
{
    if (chunk + 1 == first.size())
        return inputSamples;
    // The input under the chunk's last frame, and the post-roll.
    return std::min(inputSamples, (end(chunk) + postRollFrames) * samplesPerFrame - encoderDelay);
}

ChunkPlan planChunks(int64_t samples, int samplesPerFrame, int encoderDelay, int processors, const ChunkLimits &limits)
{
    ChunkPlan plan;
    plan.samplesPerFrame = samplesPerFrame;
    plan.encoderDelay = encoderDelay;
    plan.preRollFrames = (encoderDelay + WarmUpSamples + samplesPerFrame - 1) / samplesPerFrame;
    plan.postRollFrames = (PostRollSamples + samplesPerFrame - 1) / samplesPerFrame;
    plan.inputSamples = samples;
    plan.totalFrames = framesForSamples(samples, samplesPerFrame, encoderDelay);
    plan.first.push_back(0);
    if (processors < 2 || samples < limits.shortestInput || samplesPerFrame <= 0)
        return plan;
    const int64_t shortest = std::max({limits.shortestChunk / samplesPerFrame, limits.shortestChunkFrames,
                                       int64_t(plan.preRollFrames) + 2});
    const int64_t longest = std::max(shortest, limits.longestChunk / samplesPerFrame);
    const int64_t wanted = plan.totalFrames / (int64_t(processors) * std::max(1, limits.chunksPerProcessor));
    const int64_t chunkFrames = std::clamp(wanted, shortest, longest);
    const int64_t chunks = plan.totalFrames / chunkFrames;
    // Chunks of equal length (to a frame), each at least chunkFrames long.
    for (int64_t i = 1; i < chunks; ++i)
        plan.first.push_back(i * plan.totalFrames / chunks);
    return plan;
}

} // namespace tb::encoder
