// A main window (offscreen) on a program folder of its own, converting lists of files with the
// options given, for the benchmarks that time batches through the window.
#pragma once

#include "app/MainFrm.h"
#include "lists/ConversionLists.h"
#include "skin/MorphButton.h"
#include "support/AppFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace tb::bench {

// A main window on its own program folder, converting with the options given.
struct BatchWindow {
    test::AppFixture fixture;
    TMainFrm *frm = nullptr;

    explicit BatchWindow(const QByteArray &options)
    {
        fixture.folder.write(QFileInfo(fixture.settingsFile()).fileName(),
                             "[Options]\r\nOutputMode=1\r\nIsDoneOpenDir=0\r\n" + options);
        frm = &fixture.create();
        frm->show();
    }
    // Converts the files in the list of doWhat and returns the wall time in seconds.
    double convert(int32_t doWhat, const QStringList &paths)
    {
        if (frm->lists().list(doWhat).count() == 0)
            for (const QString &p : paths)
                frm->lists().AppendFile(doWhat, p, true);
        if (doWhat == dwWavToMp3)
            frm->btnWavMp3->click();
        fixture.dialogs.confirmAnswers.push_back(true);
        QElapsedTimer clock;
        clock.start();
        frm->button("btnConvert")->click();
        while (frm->state().ActivityState == asConverting)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return clock.nsecsElapsed() / 1e9;
    }
};

} // namespace tb::bench
