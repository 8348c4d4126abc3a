#include "store/PersistentId.h"

#include <array>

namespace {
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

PersistentId PersistentId::create(ModelType type) { return {type, QUuid::createUuid()}; }

QString PersistentId::toString() const {
    if (isNull()) return {};
    return modelTypeName(m_type) + QLatin1Char('/') + uuidText();
}

std::optional<PersistentId> PersistentId::fromString(QStringView text) {
    const auto slash = text.indexOf(QLatin1Char('/'));
    if (slash <= 0) return std::nullopt;
    const auto type = modelTypeNamed(text.left(slash));
    if (!type) return std::nullopt;
    const auto uuidPart = text.mid(slash + 1);
    const auto uuid = QUuid::fromString(uuidPart);
    // One text form only: no braces, no upper case, no null identifier.
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces) != uuidPart) return std::nullopt;
    return PersistentId(*type, uuid);
}
