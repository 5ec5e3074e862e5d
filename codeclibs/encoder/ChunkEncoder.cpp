/*
 * Encodes one chunk of a ChunkPlan. encodeChunk feeds the chunk's input to the given LAME encoder
 * one frame's samples at a time and collects every byte LAME returns into one stream. Once the
 * pre-roll frames exist it empties the bit reservoir, and at the end it flushes. It then splits
 * the stream into frames, sets aside the first chunk's Info/Xing placeholder, drops the pre-roll
 * and post-roll frames, and keeps the chunk's own frames with their lengths. Every failure comes
 * back through failure() as a ChunkOutput with an MPGE_* code and a reason.
 */
#include "ChunkEncoder.h"

#include "Layer3Frame.h"

#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tb::encoder {

namespace {

ChunkOutput failure(int32_t result, std::string why)
{
    ChunkOutput out;
    out.result = result;
    out.why = std::move(why);
    return out;
}

ChunkOutput encoderFailed(const char *what) { return failure(MPGE_ERR_ENCODER, std::string("the MP3 encoder failed: ") + what); }

} // namespace

ChunkOutput encodeChunk(const ChunkPlan &plan, size_t chunk, lame_global_struct *lame, PcmSource &source,
                        const std::atomic<bool> &stop, const std::function<void(int)> &framesDone)
{
    const int perFrame = plan.samplesPerFrame;
    const int skipped = plan.skippedFrames(chunk);
    const int64_t own = plan.end(chunk) - plan.first[chunk];
    std::vector<int32_t> left(static_cast<size_t>(perFrame)), right(static_cast<size_t>(perFrame));
    // This buffer holds one call's output, and the flushes write into it too. For example, with
    // 1152 samples per frame it is 1152*5/4*2 + 7200*2 = 17280 bytes.
    std::vector<uint8_t> buffer(static_cast<size_t>(perFrame) * 5 / 4 * 2 + 7200 * 2);
    std::vector<uint8_t> stream;
    stream.reserve(static_cast<size_t>(own + skipped + 4) * 1441);
    // A negative byte count is an error from LAME; returning false makes the caller fail.
    auto take = [&](int bytes) {
        if (bytes < 0)
            return false;
        stream.insert(stream.end(), buffer.begin(), buffer.begin() + bytes);
        return true;
    };
    int64_t reported = 0;
    auto report = [&] {
        // Only the chunk's own frames are counted. With 4 skipped and 10 made, 6 are done;
        // post-roll frames past `own` are clamped away.
        const int64_t done = std::clamp<int64_t>(lame_get_frameNum(lame) - skipped, 0, own);
        if (done > reported) {
            framesDone(static_cast<int>(done - reported));
            reported = done;
        }
    };

    // Fed a frame's samples at a time, LAME makes at most one frame per call, so the reservoir
    // can be emptied right before the chunk's first frame.
    bool standsAlone = chunk == 0; // the first chunk starts the stream: nothing comes before it
    for (int64_t remaining = plan.inputEnd(chunk) - plan.inputBegin(chunk); remaining > 0;) {
        if (stop.load(std::memory_order_relaxed))
            return failure(MPGE_ERR_STATE, "stopped");
        const long count = static_cast<long>(std::min<int64_t>(perFrame, remaining));
        // Cleared so that a short read with errno still 0 reads as the file ending early.
        errno = 0;
        if (source.read(left.data(), right.data(), count) != count)
            return failure(MPGE_ERR_READ, std::string("cannot read the WAV file: ") +
                                              (errno != 0 ? std::strerror(errno) : "it ended early"));
        remaining -= count;
        if (!take(lame_encode_buffer_int(lame, left.data(), right.data(), static_cast<int>(count), buffer.data(),
                                         static_cast<int>(buffer.size()))))
            return encoderFailed("encoding");
        // frameNum counts the frames made so far. When it equals skipped, the pre-roll is out and
        // the next frame is the chunk's first, so this is the one moment to empty the reservoir.
        // Above skipped, that first frame was already made with the reservoir.
        if (!standsAlone && lame_get_frameNum(lame) >= skipped) {
            if (lame_get_frameNum(lame) > skipped)
                return encoderFailed("a chunk began late");
            if (!take(lame_encode_flush_nogap(lame, buffer.data(), static_cast<int>(buffer.size()))))
                return encoderFailed("emptying the bit reservoir");
            standsAlone = true;
        }
        report();
    }
    // The input ran out before all the pre-roll frames were made.
    if (!standsAlone)
        return encoderFailed("a chunk ended before it began");
    if (!take(lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()))))
        return encoderFailed("flushing");
    report();

    ChunkOutput out;
    if (!splitFrames(stream.data(), stream.size(), out.lengths))
        return encoderFailed("a chunk's frames do not parse");
    size_t at = 0, index = 0;
    if (chunk == 0) {
        // Called with no buffer, LAME returns the tag frame's size; it is zero when LAME writes no
        // tag.
        out.infoFrame.resize(lame_get_lametag_frame(lame, nullptr, 0));
        if (!out.infoFrame.empty()) {
            // The stream's first frame is the placeholder for this tag, so its length must match
            // the tag frame. It is kept apart and is not counted among the audio frames.
            if (lame_get_lametag_frame(lame, out.infoFrame.data(), out.infoFrame.size()) != out.infoFrame.size() ||
                out.lengths.empty() || out.lengths[0] != out.infoFrame.size())
                return encoderFailed("no Info/Xing frame");
            out.placeholder.assign(stream.begin(), stream.begin() + out.lengths[0]);
            at = out.lengths[0];
            index = 1;
        }
        out.encoderDelay = lame_get_encoder_delay(lame);
    }
    const size_t audioFrames = out.lengths.size() - index;
    // The last chunk ends with the stream; every other one has at least its post-roll beyond it.
    const bool last = chunk + 1 == plan.chunks();
    // For example, with 3 skipped and 500 own, the last chunk needs exactly 503 audio frames and
    // any other chunk at least 503.
    if (last ? audioFrames != size_t(skipped + own) : audioFrames < size_t(skipped + own))
        return encoderFailed("a chunk has the wrong number of frames");
    // Past the pre-roll to the chunk's own frames.
    for (int i = 0; i < skipped; ++i)
        at += out.lengths[index++];
    if (chunk > 0) {
        Layer3Header header;
        // Confirms that the reservoir was emptied: the first kept frame must have main_data_begin
        // 0.
        if (!readLayer3Header(stream.data() + at, header) || mainDataBegin(stream.data() + at, header) != 0)
            return encoderFailed("a chunk's first frame draws on the frames before it");
    }
    size_t end = at;
    for (size_t i = index; i < index + size_t(own); ++i)
        end += out.lengths[i];
    out.frames.assign(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(end));
    // The lengths are trimmed to the kept frames so that they line up one for one with `frames`.
    out.lengths = std::vector<uint32_t>(out.lengths.begin() + static_cast<long>(index),
                                        out.lengths.begin() + static_cast<long>(index + size_t(own)));
    if (last)
        out.padding = lame_get_encoder_padding(lame);
    return out;
}

} // namespace tb::encoder
