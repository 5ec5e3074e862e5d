// The message at the end of a batch: what happened to the checked files. "All checked ... have
// been converted" only when every file was; otherwise how many were converted, skipped because
// their output existed, not done because the user stopped or aborted, failed (each with its
// reason) and passed over.
#pragma once

#include "BatchRun.h"

#include <QList>
#include <QString>
#include <cstdint>

namespace tb {

class BatchSummary {
public:
    struct Failure {
        QString path;
        QString reason;
    };

    // The whole message; empty when the run had no files.
    static QString Text(int32_t doWhat, const BatchRun &run, const QString &allConvertedMessage);
    // The lines about the files that did not convert: how many of how many checked files failed,
    // each as "file name: reason", and how many were passed over. Empty when there is nothing to tell.
    static QString FailureLines(int32_t doWhat, const QList<Failure> &failures, int queued, int passedOver);
};

} // namespace tb
