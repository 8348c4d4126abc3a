/*
 * Maps a notarization run to its table and makes new records for a file that is still to be
 * submitted.
 */
#include "store/NotarizationSubmission.h"

using namespace Storage;

const Schema<NotarizationSubmission> &NotarizationSubmission::schema() {
    static const Schema<NotarizationSubmission> schema{
        column("submissionID", &NotarizationSubmission::submissionID),
        column("fileName", &NotarizationSubmission::fileName),
        column("filePath", &NotarizationSubmission::filePath),
        column("fileSize", &NotarizationSubmission::fileSize),
        column("status", &NotarizationSubmission::status),
        column("submittedAt", &NotarizationSubmission::submittedAt),
        column("finishedAt", &NotarizationSubmission::finishedAt),
        column("log", &NotarizationSubmission::log),
        column("stapled", &NotarizationSubmission::stapled),
        column("teamID", &NotarizationSubmission::teamID),
        column("notes", &NotarizationSubmission::notes),
    };
    return schema;
}

NotarizationSubmission NotarizationSubmission::create(const QString &fileName, const QString &filePath) {
    // Only the file's name and path are set; the rest keeps the header's defaults, so the status
    // is "Pending", the size 0 and there is no finishing time until the caller fills them in.
    NotarizationSubmission submission;
    submission.fileName = fileName;
    submission.filePath = filePath;
    return submission;
}
