#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// Optional bytes of a record (images, mostly) that the store may keep in a
// file beside the database. Records fetched from the store refer to that file
// and read it only when bytes() is first called, so listing projects never
// loads their images; copies share what was read.
//
//   project.screenshotData = pngBytes;      // present
//   project.screenshotData = std::nullopt;  // absent
//   if (project.screenshotData) use(project.screenshotData.bytes());
//
// A copy taken before the record's bytes were replaced and saved may find its
// file gone; its bytes() are then empty and the store refuses to save it
// (isUnreadable()). Fetch the record again after a change.
class ExternalData {
public:
    ExternalData() = default;
    ExternalData(std::nullopt_t) {}
    ExternalData(QByteArray bytes) : d(std::make_shared<State>(State{{}, std::move(bytes)})) {}

    // Bytes that live in a file; `cached` saves a read when they are at hand.
    static ExternalData fromFile(QString path, std::optional<QByteArray> cached = std::nullopt);

    bool isNull() const { return !d; }
    explicit operator bool() const { return d != nullptr; }

    // The bytes (empty when absent or when the file can't be read).
    QByteArray bytes() const;
    // True when the bytes live in a file that can no longer be read (it was
    // replaced since this copy was fetched); absent data is not unreadable.
    bool isUnreadable() const;
    // True when the bytes live in a file that isn't there at all: most often the
    // store file was copied without the folder of images beside it. The record
    // keeps the file's name, so the image comes back once the folder does.
    bool isMissing() const;
    // For the place of a missing image: which file, and where it was expected
    // ("The image file … is missing from …/Tolvaren.sqlite.external/. …").
    QString missingText() const;
    std::optional<QByteArray> value() const { return d ? std::optional(bytes()) : std::nullopt; }

    // The file behind the bytes; empty when they are held in memory.
    QString filePath() const { return d ? d->path : QString(); }

private:
    struct State {
        QString path;
        mutable std::optional<QByteArray> bytes;
    };
    std::shared_ptr<const State> d;
};
