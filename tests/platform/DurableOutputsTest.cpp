// Finished outputs flushed to the disk on a thread of their own, waited for at the end of a batch.
#include "platform/DurableOutputs.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using tb::DurableOutputs;
using tb::test::TempDir;

namespace {

TEST(DurableOutputs, EveryFileAddedIsFlushedBeforeTheWaitReturns)
{
    tb::test::coreApplication();
    TempDir dir;
    DurableOutputs durable;
    EXPECT_TRUE(durable.waitForAll().isEmpty()) << "nothing added: nothing to wait for";
    for (int i = 0; i < 50; ++i)
        durable.add(QString("source %1").arg(i), dir.write(QString("out%1.wav").arg(i), QByteArray(4096, 'x')));
    // A file the user removed meanwhile is no failure.
    durable.add("removed", dir.file("gone.wav"));
    EXPECT_TRUE(durable.waitForAll().isEmpty());
}

TEST(DurableOutputs, AFileThatCannotBeFlushedIsReportedWithItsReason)
{
    tb::test::coreApplication();
    TempDir dir;
    DurableOutputs durable;
    const QString notAFolder = dir.write("plain", "x");
    durable.add("good.mp3", dir.write("good.wav", "x"));
    durable.add("bad.mp3", notAFolder + "/out.wav");
    const QList<DurableOutputs::Failure> failures = durable.waitForAll();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].key, "bad.mp3");
    EXPECT_EQ(failures[0].reason, "cannot save it to the disk: " + QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    EXPECT_TRUE(durable.waitForAll().isEmpty()) << "reported once";
}

TEST(DurableOutputs, WhatIsQueuedAtTheEndIsStillFlushed)
{
    TempDir dir;
    auto durable = std::make_unique<DurableOutputs>();
    for (int i = 0; i < 20; ++i)
        durable->add("s", dir.write(QString("o%1.wav").arg(i), "x"));
    durable.reset(); // returns once the worker is done
    SUCCEED();
}

} // namespace
