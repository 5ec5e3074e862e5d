// The command line's jobs on the codec libraries beside the program: a decoder or an encoder of
// their own for each, set up as the window sets up its conversion codecs (the options'
// equalizer, normal priority), through the conversion jobs of convert/CodecJobs.
// Used on the user-interface thread; the codecs run on threads of their own.
#pragma once

#include "JobSource.h"
#include "audioinfo/AudioInfo.h"
#include "audioinfo/InfoView.h"
#include "platform/FileSystem.h"
#include "wavepipe/MMWave.h"

#include <QString>

namespace tb {
struct ProgramOptions;
}

namespace tb::cli {

class LibraryJobs : public JobSource {
public:
    // The libraries are loaded from libraryFolder (ending in "/"); the jobs read `options`, which
    // outlives them, as does this object.
    LibraryJobs(const ProgramOptions &options, const QString &libraryFolder);

    std::shared_ptr<Conversion> Make(int32_t doWhat) override;
    int MostAtOnce(int32_t doWhat) const override;

private:
    // The title and format line of the file being converted have no place in a terminal.
    class NoInfoView : public InfoView {
    public:
        void setStatusText(const QString &) override {}
        void setMusicTitle(const QString &text) override { title_ = text; }
        QString musicTitle() const override { return title_; }
        void setMusicInfo(const QString &) override {}
        void setDurationTime(const QString &) override {}
        void setCurrentTime(const QString &) override {}

    private:
        QString title_;
    };

    const ProgramOptions &options_;
    QString libraryFolder_;
    LocalFileSystem fileSystem_;
    NoInfoView info_;
    TAudioInfo musicInfo_; // probes the MPEG files for every decoder job
    TMMWave wavInfo_;      // probes the WAV files for every encoder job
    bool encoderWorkAreas_ = false; // the encoder library gives each encoder a work area of its own
};

} // namespace tb::cli
