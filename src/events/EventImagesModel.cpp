#include "events/EventImagesModel.h"

#include "events/EventSheetModel.h"
#include "ui/CredentialsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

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

QCoro::Task<> EventImagesModel::readImages(std::optional<QString> lead) {
    const auto localization = activeLocalization();
    const int generation = ++m_generation;
    if (!localization) {
        if (!m_images.isEmpty()) {
            m_images.clear();
            Q_EMIT imagesChanged();
        }
        co_return;
    }
    QPointer self(this);
    beginWork();
    try {
        auto images = co_await m_sheet.service().fetchEventScreenshots(localization->id, m_sheet.credentialsStore().credentials());
        if (!self) co_return;
        // Only the newest load, for the localization still shown, publishes.
        if (generation == m_generation) {
            m_images = std::move(images);
            Q_EMIT imagesChanged();
        }
    } catch (const ASCError &error) {
        if (!self) co_return;
        const QString failure = QStringLiteral("Couldn't load images: ") + error.description();
        if (generation == m_generation) m_sheet.setStatus(lead ? *lead + u'\n' + failure : failure);
    }
    endWork();
}

QCoro::Task<> EventImagesModel::upload(QString path, Kind kind) {
    const auto localization = activeLocalization();
    if (!localization) co_return;
    QPointer self(this);
    beginWork();
    m_sheet.setStatus(std::nullopt);
    bool unanswered = false;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw ASCError::invalidRequest(file.errorString());
        if (file.size() > maxImageBytes) throw ASCError::invalidRequest(QStringLiteral("The file is larger than 64 MB."));
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) throw ASCError::invalidRequest(file.errorString());
        co_await m_sheet.service().uploadEventScreenshot(localization->id, QFileInfo(path).fileName(), data, kind,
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
    co_await readImages(lead);
    if (!self) co_return;
    endWork();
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
    if (self) co_await readImages(unanswered);
}
