/*
 * Builds record identifiers and converts them to and from text. Both directions share one name
 * table, so text written by toString() parses back to an equal identifier. A null identifier gives
 * an empty text, which fromString() rejects.
 */
#include "store/PersistentId.h"

#include <QRandomGenerator>

#include <array>

namespace {
// Indexed by the enum's value, so the order must match ModelType; a swapped pair would give
// records the wrong type name.
constexpr std::array<QStringView, modelTypeCount> typeNames{
    u"ScreenshotProject", u"MetadataDraft",     u"ChecklistItem",        u"SavedKeyword",
    u"IconProject",       u"PromoGraphicProject", u"LocaleMetadata",     u"PromoCodeBatch",
    u"PromoCode",         u"SparkleConfig",     u"NotarizationSubmission", u"KeywordRankSnapshot",
    u"TrackedCompetitor", u"CompetitorSnapshot", u"SiteProject",         u"ScreenshotLocaleEntry",
    u"BlogPost",          u"DocPage",
};
}

QString modelTypeName(ModelType type) { return typeNames[size_t(type)].toString(); }

std::optional<ModelType> modelTypeNamed(QStringView name) {
    for (size_t i = 0; i < typeNames.size(); ++i)
        if (typeNames[i] == name) return ModelType(i);
    return std::nullopt;
}

PersistentId PersistentId::create(ModelType type) {
    // A random (version 4) UUID. The process-wide generator is seeded from the
    // system once and is far cheaper than asking the system for every record.
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    // Takes bytes from the last two words, lowest first: byte(5) is bits 8 to 15 of words[3].
    const auto byte = [&](int index) { return uchar(words[2 + index / 4] >> (8 * (index % 4))); };
    // The fixed version and variant bits also keep the result from being null, whatever the
    // generator returns.
    const QUuid uuid(words[0], ushort(words[1]), ushort((words[1] >> 16 & 0x0FFF) | 0x4000), uchar((byte(0) & 0x3F) | 0x80), byte(1),
                     byte(2), byte(3), byte(4), byte(5), byte(6), byte(7));
    return {type, uuid};
}

QString PersistentId::toString() const {
    if (isNull()) return {};
    return modelTypeName(m_type) + QLatin1Char('/') + uuidText();
}

std::optional<PersistentId> PersistentId::fromString(QStringView text) {
    const auto slash = text.indexOf(QLatin1Char('/'));
    // Rejects a missing slash (-1) and an empty type name (0).
    if (slash <= 0) return std::nullopt;
    const auto type = modelTypeNamed(text.left(slash));
    if (!type) return std::nullopt;
    const auto uuidPart = text.mid(slash + 1);
    const auto uuid = QUuid::fromString(uuidPart);
    // One text form only: no braces, no upper case, no null identifier.
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces) != uuidPart) return std::nullopt;
    return PersistentId(*type, uuid);
}
