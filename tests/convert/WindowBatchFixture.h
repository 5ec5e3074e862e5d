// The real main window (offscreen) with the real codec libraries, scripted dialogs and a
// program folder of its own, for batches started with the convert button.
#pragma once

#include "decoderlib/MpegFixtures.h"
#include "lists/ConversionLists.h"
#include "codecs/GogoTea.h"
#include "support/AppFixture.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "skin/MorphButton.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tb::test {

class WindowBatchFixture : public ::testing::Test, public AppFixture {
protected:
    void SetUp() override { QDir().mkpath(folder.file("src")); }

    TMainFrm &start(const QByteArray &settings = {})
    {
        if (!settings.isEmpty())
            folder.write(QFileInfo(settingsFile()).fileName(), "[Options]\r\n" + settings);
        TMainFrm &frm = create();
        // The idle-priority worker could starve behind the other tests running beside this one.
        frm.Encoder().SetPriority(tpNormal);
        frm.show();
        return frm;
    }
    void add(TMainFrm &frm, int32_t doWhat, const QString &path) { frm.lists().AppendFile(doWhat, path, true); }
    void convert(TMainFrm &frm, bool answer)
    {
        dialogs.confirmAnswers.push_back(answer);
        frm.button("btnConvert")->click();
    }
    // Lets the batch run; the guard only keeps a broken build from hanging the suite.
    void waitForIdle(TMainFrm &frm)
    {
        waitUntil([&] { return frm.state().ActivityState != asConverting; });
        ASSERT_EQ(frm.state().ActivityState, asIdle);
    }
    QString mpeg(const MpegKind &kind, double seconds)
    {
        QString path = makeMpeg(folder.file("src/"), kind, seconds);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    QString pipe(const QString &name)
    {
        const QString path = folder.file("src/" + name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
    // Every name in a folder, hidden ones included.
    QStringList names(const QString &subfolder) const
    {
        return QDir(folder.file(subfolder))
            .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static double gainDb(const WavFile &out, const Pcm &reference)
    {
        return 20 * std::log10(rms(out.samples) / rms(reference.samples));
    }
};

} // namespace tb::test
