// The live progress line of a run on standard error: the percentage of the audio converted,
// files done of all, the speed as a multiple of real time and the time left, e.g.
// " 47% 3/16 files, 12.4x real time, 0:42 left". On a terminal it is redrawn in place (a carriage
// return, then the line, then "erase to the end of the line", in one write) a few times a second;
// on a pipe each redraw is a line of its own, once a second.
// Runs on the user-interface thread.
#pragma once

#include "Console.h"

#include <QTimer>
#include <cstdint>
#include <optional>

namespace tb {
class BatchProgress;
}

namespace tb::cli {

class ProgressLine {
public:
    ProgressLine(const Console &console, const BatchProgress &progress);

    // The text for these figures.
    static QString Text(double fraction, int filesDone, int filesTotal, std::optional<double> speed,
                        std::optional<int64_t> remainingMs);
    // "0:42", "12:05", "1:02:03".
    static QString Clock(int64_t ms);

    // Draws the line now and then follows the progress until Finish.
    void Start();
    // The progress moved; the line shows it at the next redraw.
    void Changed() { changed_ = true; }
    // Takes the line off the terminal, so that a message or a question can be written; the next
    // redraw puts it back.
    void Clear();
    // While a question waits for its answer the line is off the terminal and not redrawn, so it
    // cannot overwrite what the user types.
    void Suspend();
    void Resume();
    // Draws the last state for good (a terminal keeps it as a line) and stops redrawing.
    void Finish();

private:
    void Draw(bool last);

    const Console &console_;
    const BatchProgress &progress_;
    QTimer redraw_;
    bool changed_ = false;
    bool shown_ = false; // a terminal shows the line now
    bool running_ = false;
};

} // namespace tb::cli
