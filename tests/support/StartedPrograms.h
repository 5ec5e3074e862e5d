// Programs a test starts: their windows, and their end with the test (each still running is
// killed and waited for).
#pragma once

#include <QList>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace tb::test {

inline void endStartedPrograms(QList<QProcess *> &started)
{
    for (QProcess *program : started) {
        if (program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished();
        }
        delete program;
    }
    started.clear();
}

// The first of a started program's windows, once `windows` finds any (empty when the program
// ends or shows none within a minute).
inline QString firstWindowOnceShown(const QProcess &program, const std::function<QStringList()> &windows)
{
    for (int tries = 0; tries < 600 && program.state() == QProcess::Running; ++tries) {
        const QStringList found = windows();
        if (!found.isEmpty()) {
            QThread::msleep(300); // let it finish the start-up
            return found.front();
        }
        QThread::msleep(100);
    }
    ADD_FAILURE() << "no window";
    return {};
}

} // namespace tb::test
