#pragma once

#include "store/ImageCoding.h"
#include "store/PersistentId.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The last picture decoded from a record's image bytes, kept until the record
// or its stored picture changes, so a screen that redraws on every edit
// decodes each picture once.
class StoredImageCache {
public:
    std::optional<QImage> image(const PersistentId &owner, const ExternalData &data) const {
        if (data.isNull()) return std::nullopt;
        const QString file = data.filePath();
        const QByteArray inlineBytes = file.isEmpty() ? data.bytes() : QByteArray();
        if (m_entry && m_entry->owner == owner && m_entry->file == file && m_entry->bytes == inlineBytes) return m_entry->image;
        m_entry = Entry{owner, file, inlineBytes, ImageCoding::decode(data)};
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
