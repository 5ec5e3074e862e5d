// How a long input is cut into chunks that separate LAME encoders encode side by side.
//
// The chunks are runs of whole MP3 frames of the stream one encoder would write. The encoder of
// a chunk starts on the input a little before it (the pre-roll: the encoder delay rounded up to
// frames, plus frames that let its psychoacoustic model settle) and runs a little past its end
// (the post-roll: LAME looks 752 samples past a frame before it makes it, so one MPEG-1 frame or
// two of MPEG-2), so that the frames it keeps are those of a warmed-up encoder; the frames of
// the pre-roll and the post-roll are thrown away. The first chunk starts with the input, as one
// encoder would, so the stream keeps LAME's own encoder delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb::encoder {

// What decides whether and how finely an input is cut; in sample frames of the input.
struct ChunkLimits {
    int64_t shortestInput = 0; // shorter inputs are encoded in one piece
    int64_t shortestChunk = 0; // sample frames, and at least shortestChunkFrames MP3 frames
    int64_t longestChunk = 0;
    // Every join costs the frames of a pre-roll and a post-roll encoded twice and a first frame
    // without the bit reservoir (ChunkEncoder.h); at low rates a few seconds are few frames, so
    // a chunk is never shorter than this many frames.
    int64_t shortestChunkFrames = 200;
    int chunksPerProcessor = 8; // several chunks per thread keep the threads equally busy to the end

    // 30 s at least to cut at all, chunks of 5 to 30 s (and of 200 frames at least).
    static ChunkLimits forRate(int sampleRate);
};

struct ChunkPlan {
    int samplesPerFrame = 1152;
    int encoderDelay = 576;
    int preRollFrames = 0;      // frames encoded and thrown away before every chunk but the first
    int postRollFrames = 0;     // frames of input after every chunk but the last
    int64_t inputSamples = 0;
    int64_t totalFrames = 0;    // audio frames of the whole stream
    std::vector<int64_t> first; // each chunk's first frame of the stream; first[0] is 0

    size_t chunks() const { return first.size(); }
    // The chunk's frames: [first[i], end(i)).
    int64_t end(size_t chunk) const { return chunk + 1 < first.size() ? first[chunk + 1] : totalFrames; }
    // The input sample frames the chunk's encoder takes: [inputBegin, inputEnd).
    int64_t inputBegin(size_t chunk) const;
    int64_t inputEnd(size_t chunk) const;
    // Frames of its own stream the chunk's encoder makes before the chunk's first one.
    int skippedFrames(size_t chunk) const { return chunk == 0 ? 0 : preRollFrames; }
};

// The audio frames LAME writes for an input of `samples` sample frames: the encoder delay, the
// samples and a padding of at least 576 samples, in whole frames.
int64_t framesForSamples(int64_t samples, int samplesPerFrame, int encoderDelay);

// The padding at the end of the last frame, in samples.
int paddingForSamples(int64_t samples, int samplesPerFrame, int encoderDelay);

// Cuts an input of `samples` sample frames (at the output rate) for `processors` threads. A plan
// of fewer than two chunks means: encode it in one piece.
ChunkPlan planChunks(int64_t samples, int samplesPerFrame, int encoderDelay, int processors, const ChunkLimits &limits);

} // namespace tb::encoder
