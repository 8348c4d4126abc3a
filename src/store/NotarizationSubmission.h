#pragma once

#include "store/Schema.h"

// One run of the notarization service on a file. `status` is free text:
// "Pending" until a run starts, then "In Progress", "Accepted", "Invalid",
// "Rejected" or "Unknown" as the tool reports.
struct NotarizationSubmission {
    static constexpr ModelType modelType = ModelType::NotarizationSubmission;
    static const Storage::Schema<NotarizationSubmission> &schema();
    static NotarizationSubmission create(const QString &fileName, const QString &filePath);

    PersistentId id;
    QString submissionID;
    QString fileName;
    QString filePath;
    qint64 fileSize = 0;
    QString status = QStringLiteral("Pending");
    QDateTime submittedAt = modelNow();
    std::optional<QDateTime> finishedAt;
    QString log;
    bool stapled = false;
    QString teamID;
    QString notes;
};
