// One chunk of a ChunkPlan encoded by a LAME encoder of its own (runs on a worker thread of
// ChunkedEncoding).
//
// The join. A Layer III frame may begin its main data in the frames before it (the bit
// reservoir, main_data_begin). The frames before a chunk's first frame in the joined stream come
// from another encoder, so that first frame must not draw on the reservoir. Once the encoder has
// made the frames of the pre-roll, and before it makes the chunk's first frame, the chunk asks
// LAME to empty its reservoir (lame_encode_flush_nogap: the frames so far are completed with
// ancillary data, and the next frame's main_data_begin is 0), then goes on with the same encoder
// and the same buffered samples. Only that one frame forgoes the reservoir; everything else
// about the encoder stays as it was, and every other frame of the chunk is the encoder's own.
// At the other end the chunk's last frame needs nothing after it; whatever of its room the
// post-roll frame filled is left over as ancillary data, which decoders skip.
// Carrying the reservoir across instead (copying the bytes the first frame draws on into that
// free room) would keep the first frame as it is, but the two encoders' reservoirs differ at
// the join more often than not, and a chunk that does not fit would have to be encoded again.
// What emptying costs: in constant bitrate a few hundredths of a dB (and no size: the frames are
// those of one encoder); in variable and average bitrate the left-over room, about 0.5 % of the
// size with chunks of 5 seconds, proportionally less with the 30-second chunks of a long file.
#pragma once

#include "ChunkPlan.h"
#include "PcmSource.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct lame_global_struct;

namespace tb::encoder {

struct ChunkOutput {
    int32_t result = MPGE_OK; // MPGE_* code
    std::string why;          // the reason for a failure
    std::vector<uint8_t> frames;   // the chunk's frames, whole
    std::vector<uint32_t> lengths; // their lengths
    // First chunk: the placeholder of the Info/Xing frame that opens the stream (empty when
    // LAME writes none), the frame LAME made for its own stream, and its encoder delay.
    std::vector<uint8_t> placeholder;
    std::vector<uint8_t> infoFrame;
    int encoderDelay = 0;
    // Last chunk: the padding after its last sample.
    int padding = 0;
};

// Encodes chunk `chunk` of the plan with `lame` (set up for the whole input's settings, the
// Info/Xing placeholder only for the first chunk) from `source`, which is at the chunk's
// first input sample frame. Gives up as soon as `stop` is set; reports the chunk's frames as
// the encoder makes them through framesDone (the number of new ones).
ChunkOutput encodeChunk(const ChunkPlan &plan, size_t chunk, lame_global_struct *lame, PcmSource &source,
                        const std::atomic<bool> &stop, const std::function<void(int)> &framesDone);

} // namespace tb::encoder
