/*
 * Runs a ChunkPlan on several threads and joins the chunks, in order, into one MP3 file. open()
 * creates the first chunk's encoder and the output file. Each step() starts the workers on first
 * use, waits for a little more progress and writes every finished chunk next in line; the last
 * step checks the joined stream and finishes the file. Workers take chunk numbers from nextChunk_,
 * encode with the lock released and park results in done_, which the caller's thread drains
 * through written_. lock_ guards these counters, while workWanted_ wakes the workers and
 * progressed_ wakes the stepping thread.
 */
#include "ChunkedEncoding.h"

#include "SerialEncoding.h"

#include <lame/lame.h>

#include <algorithm>
#include <system_error>

namespace tb::encoder {

ChunkedEncoding::ChunkedEncoding(std::unique_ptr<WaveFileSource> source, const EncoderSettings &settings, ChunkPlan plan)
    : source_(std::move(source)), settings_(settings), plan_(std::move(plan)), done_(plan_.chunks())
{
    // There are never more workers than chunks, and always at least one.
    workerCount_ = static_cast<int>(std::min<size_t>(size_t(std::max(1, settings_.processors)), plan_.chunks()));
    // A worker starts a chunk only while it is fewer than this many past the next one to write,
    // which bounds the finished chunks held in memory. For example, with 4 workers and written_ at
    // 3, chunks up to 10 may start.
    aheadLimit_ = 2 * size_t(workerCount_);
    // This is the number of step() calls: the input's frames rounded up. For example, 1,000,000
    // samples at 1152 per frame give 869.
    steps_ = static_cast<int32_t>((plan_.inputSamples + plan_.samplesPerFrame - 1) / plan_.samplesPerFrame);
}

ChunkedEncoding::~ChunkedEncoding()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Setting the flag under lock_ means a worker between its predicate check and its wait
        // cannot miss the wake-up.
        stop_ = true;
    }
    workWanted_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
    // An output that was not finished is abandoned with output_.
}

int32_t ChunkedEncoding::open(const std::string &outputPath, Mp3Tags tags, std::string &why)
{
    const PcmFormat &format = source_->format();
    // Only this encoder is created with the last argument true. It is made before the file, so
    // settings that are refused leave no file behind. Its frame size and delay must match the
    // plan's, because the plan was computed from them.
    firstLame_ = newLame(settings_, format, plan_.inputEnd(0), format.sampleRate, true);
    if (!firstLame_ || lame_get_framesize(firstLame_.get()) != plan_.samplesPerFrame ||
        lame_get_encoder_delay(firstLame_.get()) != plan_.encoderDelay) {
        why = "the MP3 encoder refused the settings";
        return MPGE_ERR_ENCODER;
    }
    const int32_t result = output_.create(outputPath, std::move(tags));
    if (result != MPGE_OK)
        why = encoderFailure(result, output_.error(), "create");
    return result;
}

void ChunkedEncoding::framesDone(int count)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        framesMade_ += count;
    }
    progressed_.notify_one();
}

ChunkOutput ChunkedEncoding::encode(size_t chunk)
{
    // Each chunk reads through its own handle, so workers never share a file position.
    std::unique_ptr<WaveFileSource> reader(source_->openAgain());
    if (!reader || !reader->seekFrame(plan_.inputBegin(chunk))) {
        ChunkOutput out;
        out.result = MPGE_ERR_READ;
        out.why = "cannot read the WAV file: it is no longer there or changed";
        return out;
    }
    LameHandle own;
    // Chunk 0 uses the encoder made in open(). Every other chunk gets a fresh encoder sized to its
    // own input span, which is freed on return.
    lame_global_struct *lame = firstLame_.get();
    if (chunk > 0) {
        own = newLame(settings_, source_->format(), plan_.inputEnd(chunk) - plan_.inputBegin(chunk),
                      source_->format().sampleRate, false);
        if (!own) {
            ChunkOutput out;
            out.result = MPGE_ERR_ENCODER;
            out.why = "the MP3 encoder failed";
            return out;
        }
        lame = own.get();
    }
    return encodeChunk(plan_, chunk, lame, *reader, stop_, [this](int count) { framesDone(count); });
}

void ChunkedEncoding::work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        workWanted_.wait(hold, [&] {
            return stop_ || failure_ != MPGE_OK || nextChunk_ == plan_.chunks() || nextChunk_ < written_ + aheadLimit_;
        });
        if (stop_ || failure_ != MPGE_OK || nextChunk_ == plan_.chunks())
            return;
        const size_t chunk = nextChunk_++;
        // Encoding runs without the lock, so workers and step() proceed side by side.
        hold.unlock();
        auto out = std::make_unique<ChunkOutput>(encode(chunk));
        hold.lock();
        // After a stop the result is dropped, because the destructor is waiting to join.
        if (stop_)
            return;
        // Only the first failure is kept, together with its reason.
        if (out->result != MPGE_OK && failure_ == MPGE_OK) {
            failure_ = out->result;
            failureWhy_ = out->why;
            workWanted_.notify_all(); // the other workers give up too
        }
        done_[chunk] = std::move(out);
        ++chunksDone_;
        progressed_.notify_one();
    }
}

int32_t ChunkedEncoding::writeChunk(const ChunkOutput &chunk, bool first)
{
    // The placeholder is empty for every chunk but the first, so it lands just before the first
    // audio frame.
    if (int32_t result = output_.write(chunk.placeholder.data(), chunk.placeholder.size()); result != MPGE_OK)
        return result;
    if (first) {
        infoFrame_ = chunk.infoFrame;
        encoderDelay_ = chunk.encoderDelay;
    }
    if (int32_t result = output_.write(chunk.frames.data(), chunk.frames.size()); result != MPGE_OK)
        return result;
    size_t at = 0;
    for (uint32_t length : chunk.lengths) {
        // Every frame goes through tag_ so that finish() can compare its count with the plan.
        tag_.sawFrame(chunk.frames.data() + at, length);
        at += length;
    }
    // Every chunk but the last has padding 0; since chunks are written in order, the last chunk's
    // value remains.
    padding_ = chunk.padding;
    return MPGE_OK;
}

int32_t ChunkedEncoding::step(std::string &why)
{
    if (over_)
        return MPGE_ERR_STATE;
    if (workers_.empty()) { // started by the caller's thread, so they share its priority
        try {
            for (int i = 0; i < workerCount_; ++i)
                workers_.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            // As many as the system gives; none at all is a failure.
        }
        if (workers_.empty()) {
            over_ = true;
            output_.abandon();
            why = "the MP3 encoder failed: no threads to encode on";
            return MPGE_ERR_ENCODER;
        }
    }
    // Each step waits until one more of the chunks' own frames exists; the final step instead
    // waits for every chunk.
    const bool last = ++stepsTaken_ >= steps_;
    for (bool reached = false; !reached;) {
        std::vector<std::unique_ptr<ChunkOutput>> ready;
        int32_t failure = MPGE_OK;
        bool firstToWrite = false;
        {
            std::unique_lock<std::mutex> hold(lock_);
            auto stepDone = [&] { return last ? chunksDone_ == plan_.chunks() : framesMade_ >= stepsTaken_; };
            // Chunks are written as soon as they can be, also while the step waits: the workers
            // wait for that when they are far enough ahead.
            progressed_.wait(hold, [&] {
                // The wait ends on a failure, when the step's goal is met, or when the next chunk
                // to write is ready.
                return failure_ != MPGE_OK || stepDone() || (written_ < done_.size() && done_[written_]);
            });
            failure = failure_;
            why = failureWhy_;
            reached = stepDone();
            // Captured before draining, because the chunk written at written_ 0 supplies the info
            // frame and the encoder delay.
            firstToWrite = written_ == 0;
            while (failure == MPGE_OK && written_ < done_.size() && done_[written_])
                ready.push_back(std::move(done_[written_++]));
        }
        // written_ has moved on, so workers held back by aheadLimit_ may continue.
        workWanted_.notify_all();
        for (size_t i = 0; i < ready.size(); ++i)
            if (failure == MPGE_OK && (failure = writeChunk(*ready[i], i == 0 && firstToWrite)) != MPGE_OK)
                why = encoderFailure(failure, output_.error(), "write");
        if (failure != MPGE_OK) {
            over_ = true;
            output_.abandon();
            return failure;
        }
    }
    if (!last)
        return MPGE_OK;
    over_ = true;
    return finish(why);
}

int32_t ChunkedEncoding::finish(std::string &why)
{
    // The joined stream must be the stream one encoder would have written, frame for frame.
    const bool whole = written_ == plan_.chunks() && tag_.frames() == uint64_t(plan_.totalFrames) &&
                       padding_ == paddingForSamples(plan_.inputSamples, plan_.samplesPerFrame, plan_.encoderDelay);
    // The info frame from chunk 0's encoder is rewritten with the whole stream's delay and padding
    // before it is handed to output_.finish().
    if (!whole || (!infoFrame_.empty() && !tag_.rewrite(infoFrame_, encoderDelay_, padding_))) {
        output_.abandon();
        why = "the MP3 encoder failed: the chunks do not make up the stream";
        return MPGE_ERR_ENCODER;
    }
    const int32_t result = output_.finish(infoFrame_);
    if (result != MPGE_OK) {
        why = encoderFailure(result, output_.error(), "write");
        return result;
    }
    return MPGE_FINISHED;
}

} // namespace tb::encoder
