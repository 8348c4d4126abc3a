#pragma once

#include "store/ImageCoding.h"
#include "store/PersistentId.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The last picture decoded from a record's image bytes, kept until the record
// or its stored picture changes, so a screen that redraws on every edit
// decodes each picture once. A picture whose file is missing isn't kept.
class StoredImageCache {
public:
    std::optional<QImage> image(const PersistentId &owner, const ExternalData &data) const {
        if (data.isNull()) return std::nullopt;
        const QString file = data.filePath();
        const QByteArray inlineBytes = file.isEmpty() ? data.bytes() : QByteArray();
        if (m_entry && m_entry->owner == owner && m_entry->file == file && m_entry->bytes == inlineBytes) return m_entry->image;
        auto image = ImageCoding::decode(data);
        // A file missing from the folder may be copied in while the screen is open: it is
        // looked for again on the next paint, not kept as "no image".
        if (!image && data.isMissing()) {
            m_entry.reset();
            return std::nullopt;
        }
        m_entry = Entry{owner, file, inlineBytes, std::move(image)};
        return m_entry->image;
    }

private:
    struct Entry {
        PersistentId owner;
        QString file;       // the store's file of the bytes; empty for bytes held inline
        QByteArray bytes;   // inline bytes (small pictures)
        std::optional<QImage> image;
    };
    mutable std::optional<Entry> m_entry;
};
