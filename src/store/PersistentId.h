#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// The kinds of record the object store keeps, in the order of its schema.
enum class ModelType {
    ScreenshotProject,
    MetadataDraft,
    ChecklistItem,
    SavedKeyword,
    IconProject,
    PromoGraphicProject,
    LocaleMetadata,
    PromoCodeBatch,
    PromoCode,
    SparkleConfig,
    NotarizationSubmission,
    KeywordRankSnapshot,
    TrackedCompetitor,
    CompetitorSnapshot,
    SiteProject,
    ScreenshotLocaleEntry,
    BlogPost,
    DocPage,
};
inline constexpr int modelTypeCount = 18;

// The type's name, as used in identifier texts and as its table's name.
QString modelTypeName(ModelType type);
std::optional<ModelType> modelTypeNamed(QStringView name);

// The identity of a stored record, assigned by the store when the record is
// inserted and kept for its whole life, across runs. Its one text form is
// "<TypeName>/<UUID>" (for example "MetadataDraft/0f8e…"); references between
// records hold that text.
class PersistentId {
public:
    PersistentId() = default;   // null: the record was never stored
    PersistentId(ModelType type, QUuid uuid) : m_type(type), m_uuid(uuid) {}

    static PersistentId create(ModelType type);
    // Parses exactly the text form that toString() writes; anything else gives nothing.
    static std::optional<PersistentId> fromString(QStringView text);

    bool isNull() const { return m_uuid.isNull(); }
    ModelType type() const { return m_type; }
    QUuid uuid() const { return m_uuid; }
    QString uuidText() const { return m_uuid.toString(QUuid::WithoutBraces); }
    QString toString() const;

    friend bool operator==(const PersistentId &, const PersistentId &) = default;

private:
    ModelType m_type = ModelType::ScreenshotProject;
    QUuid m_uuid;
};

inline size_t qHash(const PersistentId &id, size_t seed = 0) {
    return qHashMulti(seed, int(id.type()), id.uuid());
}
