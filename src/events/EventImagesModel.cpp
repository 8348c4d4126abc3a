#include "events/EventImagesModel.h"

#include "events/EventSheetModel.h"
#include "ui/CredentialsStore.h"
#include "ui/ReadBackText.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {
// The largest image file read into memory for an upload.
constexpr qint64 maxImageBytes = 64ll << 20;
}

const QList<EventImagesModel::Slot> &EventImagesModel::imageSlots() {
    static const QList<Slot> list{
        {Kind::card, QStringLiteral("Card image"), QStringLiteral("1080×1080 square")},
        {Kind::detail, QStringLiteral("Detail image"), QStringLiteral("1920×1080 landscape (3840×2160 retina)")},
    };
    return list;
}

EventImagesModel::EventImagesModel(EventSheetModel &sheet, QObject *parent) : QObject(parent), m_sheet(sheet) {}

std::optional<ASCService::ASCEventLocalization> EventImagesModel::activeLocalization() const {
    const auto &list = m_sheet.localizations();
    if (list.isEmpty()) return std::nullopt;
    for (const auto &localization : list)
        if (localization.id == m_selectedLocaleID) return localization;
    return list.first();
}

bool EventImagesModel::shows(const QString &localizationID) const {
    const auto localization = activeLocalization();
    return localization && localization->id == localizationID;
}

std::optional<EventImagesModel::Image> EventImagesModel::imageOf(Kind kind) const {
    const QString type = rawValue(kind);
    for (const auto &image : m_images)
        if (image.assetType == type) return image;
    return std::nullopt;
}

void EventImagesModel::beginWork() {
    if (m_runningLoads++ == 0) Q_EMIT loadingChanged();
}

void EventImagesModel::endWork() {
    if (--m_runningLoads == 0) Q_EMIT loadingChanged();
}

QCoro::Task<> EventImagesModel::selectLocalization(QString localizationID) {
    if (localizationID != m_selectedLocaleID) {
        m_selectedLocaleID = localizationID;
        Q_EMIT selectionChanged();
    }
    co_await load();
}

QCoro::Task<> EventImagesModel::load() { co_await readImages(std::nullopt); }

QCoro::Task<bool> EventImagesModel::readImages(std::optional<QString> lead) {
    const auto localization = activeLocalization();
    const int generation = ++m_generation;
    if (!localization) {
        if (!m_images.isEmpty()) {
            m_images.clear();
            Q_EMIT imagesChanged();
        }
        co_return false;
    }
    QPointer self(this);
    beginWork();
    bool published = false;
    try {
        auto images = co_await m_sheet.service().fetchEventScreenshots(localization->id, m_sheet.credentialsStore().credentials());
        if (!self) co_return false;
        // Only the newest load, for the localization still shown, publishes.
        if (generation == m_generation) {
            m_images = std::move(images);
            Q_EMIT imagesChanged();
            published = true;
        }
    } catch (const ASCError &error) {
        if (!self) co_return false;
        const QString failure = QStringLiteral("Couldn't load images: ") + error.description();
        if (generation == m_generation) m_sheet.setStatus(lead ? *lead + u'\n' + failure : failure);
    }
    endWork();
    co_return published;
}

QCoro::Task<> EventImagesModel::upload(QString path, Kind kind) {
    const auto localization = activeLocalization();
    if (!localization) co_return;
    QPointer self(this);
    const QString fileName = QFileInfo(path).fileName();
    // The slot's images before: one listed after an unanswered upload that isn't among them is the upload's.
    QSet<QString> before;
    for (const auto &image : std::as_const(m_images))
        if (image.assetType == rawValue(kind)) before.insert(image.id);
    beginWork();
    m_sheet.setStatus(std::nullopt);
    bool unanswered = false;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw ASCError::invalidRequest(file.errorString());
        if (file.size() > maxImageBytes) throw ASCError::invalidRequest(QStringLiteral("The file is larger than 64 MB."));
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) throw ASCError::invalidRequest(file.errorString());
        co_await m_sheet.service().uploadEventScreenshot(localization->id, fileName, data, kind,
                                                        m_sheet.credentialsStore().credentials());
    } catch (const ASCError &error) {
        if (!self) co_return;
        unanswered = error.outcomeUnknown();
        if (!unanswered) {
            m_sheet.setStatus(QStringLiteral("Upload failed: ") + error.description());
            endWork();
            co_return;
        }
    }
    if (!self) co_return;
    // Unanswered, the image may be there or not (or reserved and not committed): what is there shows.
    const QString done = kind == Kind::card ? QStringLiteral("Card image uploaded.") : QStringLiteral("Detail image uploaded.");
    const QString status = unanswered ? EventSheetModel::mayHaveText(QStringLiteral("The image may have been uploaded")) : done;
    m_sheet.setStatus(status);
    // Named: a temporary inside a co_await expression is destroyed twice by the compiler.
    const std::optional<QString> lead = unanswered ? std::optional(status) : std::nullopt;
    const bool read = co_await readImages(lead);
    if (!self) co_return;
    if (unanswered && read && shows(localization->id)) m_sheet.setStatus(uploadReadBack(kind, fileName, before));
    endWork();
}

QString EventImagesModel::uploadReadBack(Kind kind, const QString &fileName, const QSet<QString> &before) const {
    const QString slot = kind == Kind::card ? QStringLiteral("card image") : QStringLiteral("detail image");
    std::optional<Image> ours, other;
    for (const auto &image : m_images) {
        if (image.assetType != rawValue(kind)) continue;
        if (!before.contains(image.id) && image.fileName == fileName) ours = image;
        else if (!other) other = image;
    }
    if (ours && ours->uploaded) return readBackText(QStringLiteral("The image was uploaded"), true, QStringLiteral("it is listed now"));
    const QString evidence = ours    ? QStringLiteral("it holds ") + quotedHeld(fileName) + QStringLiteral(" without the whole file")
                             : other ? QStringLiteral("it holds the ") + slot + u' ' + quotedHeld(other->fileName)
                                     : QStringLiteral("it holds no ") + slot;
    return readBackText(QStringLiteral("The image wasn't uploaded"), false, evidence);
}

QCoro::Task<> EventImagesModel::deleteImage(Image image) {
    QPointer self(this);
    std::optional<QString> unanswered;
    try {
        co_await m_sheet.service().deleteEventScreenshot(image.id, m_sheet.credentialsStore().credentials());
    } catch (const ASCError &error) {
        if (!self) co_return;
        if (!error.outcomeUnknown()) {
            m_sheet.setStatus(QStringLiteral("Delete failed: ") + error.description());
            co_return;
        }
        unanswered = EventSheetModel::mayHaveText(QStringLiteral("The image may have been deleted"));
        m_sheet.setStatus(unanswered);
    }
    if (!self) co_return;
    const auto localization = activeLocalization();
    const bool read = co_await readImages(unanswered);
    if (!self || !unanswered || !read || !localization || !shows(localization->id)) co_return;
    const bool listed = std::any_of(m_images.cbegin(), m_images.cend(), [&image](const Image &shown) { return shown.id == image.id; });
    m_sheet.setStatus(EventSheetModel::listedText(QStringLiteral("The image"), QStringLiteral("deleted"), !listed, listed));
}
