// A long WAV file encoded in chunks (ChunkPlan) by several LAME encoders on threads of their
// own, joined in order into one stream with one Info/Xing frame for the whole (StreamTag).
//
// Threads: the caller's thread calls step() (MPGE_processFrame, serialised by the work area)
// and the destructor; the workers, started by the first step, each take the next chunk not yet
// taken and encode it (encodeChunk). Each step waits until the workers have made as many of the
// stream's frames as steps were taken, and writes the chunks that are complete, in order; the
// last step waits for all of them and finishes the file. The workers keep at most a few chunks
// ahead of what is written, so a caller that pauses between steps soon pauses them too and
// the finished chunks waiting in memory stay few. The destructor stops them between two frames.
#pragma once

#include "ChunkEncoder.h"
#include "ChunkPlan.h"
#include "Encoding.h"
#include "LameSetup.h"
#include "Mp3Output.h"
#include "PcmSource.h"
#include "StreamTag.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tb::encoder {

class ChunkedEncoding : public Encoding {
public:
    // `source` is the WAV file; the workers read it through readers of their own.
    ChunkedEncoding(std::unique_ptr<WaveFileSource> source, const EncoderSettings &settings, ChunkPlan plan);
    ~ChunkedEncoding() override;
    ChunkedEncoding(const ChunkedEncoding &) = delete;
    ChunkedEncoding &operator=(const ChunkedEncoding &) = delete;

    // Sets up the first chunk's encoder and creates the output file. Returns an MPGE_* code
    // (with the reason in `why`), as Mp3Encoder::open does for the same settings.
    int32_t open(const std::string &outputPath, Mp3Tags tags, std::string &why);

    int32_t steps() const override { return steps_; }
    int32_t step(std::string &why) override;

private:
    void work();               // a worker's loop
    ChunkOutput encode(size_t chunk);
    void framesDone(int count);
    int32_t writeChunk(const ChunkOutput &chunk, bool first);
    int32_t finish(std::string &why);

    std::unique_ptr<WaveFileSource> source_;
    const EncoderSettings settings_;
    const ChunkPlan plan_;
    int workerCount_ = 1;
    size_t aheadLimit_ = 2; // chunks the workers may be ahead of what is written
    int32_t steps_ = 0;
    int32_t stepsTaken_ = 0;
    bool over_ = false; // finished or failed: no more steps

    // The caller's thread only.
    LameHandle firstLame_; // the first chunk's encoder, made by open()
    Mp3Output output_;
    StreamTag tag_;
    std::vector<uint8_t> infoFrame_;
    int encoderDelay_ = 0;
    int padding_ = 0;
    std::vector<std::thread> workers_;

    // Shared with the workers, under lock_.
    std::mutex lock_;
    std::condition_variable workWanted_; // workers wait for room ahead, or the stop
    std::condition_variable progressed_; // the caller waits for frames and chunks
    std::atomic<bool> stop_{false};
    size_t nextChunk_ = 0;  // the next chunk a worker takes
    size_t written_ = 0;    // chunks written to the output
    std::vector<std::unique_ptr<ChunkOutput>> done_; // finished chunks not yet written
    size_t chunksDone_ = 0; // chunks the workers finished
    int64_t framesMade_ = 0;
    int32_t failure_ = MPGE_OK;
    std::string failureWhy_;
};

} // namespace tb::encoder
