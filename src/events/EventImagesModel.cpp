#include "events/EventImagesModel.h"

#include "events/EventSheetModel.h"
#include "ui/CredentialsStore.h"
#include "ui/ReadBackText.h"
#include "connect/UnansweredWrite.h"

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

EventImagesModel::EventImagesModel(EventSheetModel &sheet, QObject *parent) : QObject(parent), m_sheet(sheet) {
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, &EventImagesModel::takeUpFound);
}

void EventImagesModel::takeUpFound(const QString &account, const QString &key) {
    const auto localization = activeLocalization();
    if (!localization || key.isEmpty() || account != m_sheet.unsettled().keys.account()) return;
    const auto watch = UnansweredWrite::Writes::instance().watchOf(account, key);
    if (watch.state != UnansweredWrite::Watch::State::found || !watch.byWatch) return;
    const QString deleted = key.startsWith(QStringLiteral("delete-image:")) ? key.section(u':', 1) : QString();
    const bool shown = key.startsWith(QStringLiteral("upload:") + localization->id + u':') ||
                       (!deleted.isEmpty() && std::any_of(m_images.cbegin(), m_images.cend(), [&](const Image &image) { return image.id == deleted; }));
    // Found by the watch's own read, of the images shown: they are read anew.
    if (shown) QCoro::connect(load(), this, [] {});
}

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

QCoro::Task<> EventImagesModel::load() {
    QPointer self(this);
    if (co_await readImages(std::nullopt) && self) findImageWrites();
}

void EventImagesModel::findImageWrites() {
    const auto localization = activeLocalization();
    if (!localization) return;
    const QString account = m_sheet.unsettled().keys.account();
    const auto &listed = m_images;
    m_sheet.sayFound(EventWrites::foundByRead(account, [&](const QString &key, const QJsonObject &detail) -> std::optional<bool> {
        if (detail.value(QStringLiteral("localization")).toString() != localization->id) return std::nullopt;
        if (key.startsWith(QStringLiteral("upload:"))) {
            const QString kind = detail.value(QStringLiteral("kind")).toString(), file = detail.value(QStringLiteral("file")).toString();
            const auto before = m_sheet.unsettled().before(key);
            if (!before || kind.isEmpty()) return std::nullopt;
            return std::any_of(listed.cbegin(), listed.cend(), [&](const Image &image) {
                return image.assetType == kind && image.fileName == file && image.uploaded && !before->contains(image.id);
            });
        }
        if (key.startsWith(QStringLiteral("delete-image:"))) {
            const QString id = detail.value(QStringLiteral("image")).toString();
            if (id.isEmpty()) return std::nullopt;
            return std::none_of(listed.cbegin(), listed.cend(), [&](const Image &image) { return image.id == id; });
        }
        return std::nullopt;
    }));
}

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

EventWrites::Named EventImagesModel::uploadWrite(const ASCService::ASCEventLocalization &localization, Kind kind, const QString &fileName,
                                                const QSet<QString> &before) const {
    const QString image = imageText(kind, fileName);
    const QString locale = m_sheet.localeText(localization.locale);
    QJsonObject extra = EventWrites::listedBefore(before);
    extra.insert(QStringLiteral("localization"), localization.id);
    extra.insert(QStringLiteral("kind"), rawValue(kind));
    extra.insert(QStringLiteral("file"), fileName);
    return {QStringLiteral("upload:") + localization.id + u':' + rawValue(kind) + u':' + fileName,
            QStringLiteral("event:") + m_sheet.eventID().value_or(QString()),
            QStringLiteral("upload ") + image + QStringLiteral(" to ") + locale,
            QStringLiteral("your ") + image.mid(QStringLiteral("the ").size()) + QStringLiteral(" for ") + locale,
            m_sheet.appID(),
            EventWrites::Repeat::makesTwo,
            extra};
}

EventWrites::Named EventImagesModel::deleteWrite(const ASCService::ASCEventLocalization &localization, const Image &image) const {
    const Kind kind = image.assetType == rawValue(Kind::detail) ? Kind::detail : Kind::card;
    const QString named = imageText(kind, image.fileName) + QStringLiteral(" of ") + m_sheet.localeText(localization.locale);
    return {QStringLiteral("delete-image:") + image.id,
            QStringLiteral("event:") + m_sheet.eventID().value_or(QString()),
            QStringLiteral("delete ") + named,
            QStringLiteral("the delete of ") + named,
            m_sheet.appID(),
            EventWrites::Repeat::findsItGone,
            {{QStringLiteral("localization"), localization.id}, {QStringLiteral("image"), image.id}}};
}

QString EventImagesModel::imageText(Kind kind, const QString &fileName) {
    const QString slot = kind == Kind::card ? QStringLiteral("the card image") : QStringLiteral("the detail image");
    return fileName.isEmpty() ? slot : slot + QStringLiteral(" \u201c") + fileName + QStringLiteral("\u201d");
}

QCoro::Task<> EventImagesModel::upload(QString path, Kind kind) {
    const auto localization = activeLocalization();
    if (!localization) co_return;
    QPointer self(this);
    const QString fileName = QFileInfo(path).fileName();
    EventWrites::Unsettled &unsettled = m_sheet.unsettled();
    // The slot's images before: one listed after an unanswered upload that isn't among them is the upload's.
    QSet<QString> before;
    for (const auto &image : std::as_const(m_images))
        if (image.assetType == rawValue(kind)) before.insert(image.id);
    const QString key = uploadWrite(*localization, kind, fileName, before).key;
    beginWork();
    m_sheet.setStatus(std::nullopt);
    if (unsettled.contains(key)) {
        // An earlier upload of the file wasn't confirmed: the images are read first.
        const QSet<QString> first = unsettled.before(key).value_or(before);
        const std::function<QCoro::Task<>()> send = [this, path, kind, first]() -> QCoro::Task<> { co_await sendUpload(path, kind, first); };
        const std::function<bool()> shown = [self] { return bool(self); };
        const auto held = co_await EventWrites::readThenSend(
            uploadReader(localization->id, kind, fileName, first, EventWrites::notSentText(QStringLiteral("the image was uploaded already"))),
            m_sheet.sayer(), send, uploadWrite(*localization, kind, fileName, first), unsettled, shown);
        if (!self) co_return;
        if (held == EventWrites::Held::made) unsettled.remove(key);
    } else {
        co_await sendUpload(path, kind, before);
        if (!self) co_return;
    }
    endWork();
}

QCoro::Task<> EventImagesModel::sendUpload(QString path, Kind kind, QSet<QString> before) {
    const auto localization = activeLocalization();
    if (!localization) co_return;
    QPointer self(this);
    const QString fileName = QFileInfo(path).fileName();
    const EventWrites::Named named = uploadWrite(*localization, kind, fileName, before);
    const ASCCredentials credentials = m_sheet.credentialsStore().credentials();
    EventWrites::Unsettled &store = m_sheet.unsettled();
    // The watch reads the locale's images with a service of its own: the sheet may be closed by then.
    const UnansweredWrite::Read watchRead = imagesWatchRead(localization->id, credentials, [kind, fileName, before](const QList<Image> &held) {
        return std::any_of(held.cbegin(), held.cend(), [&](const Image &image) {
            return image.assetType == rawValue(kind) && !before.contains(image.id) && image.fileName == fileName && image.uploaded;
        });
    });
    m_sheet.setStatus(UnansweredWrite::waitingText(QStringLiteral("Uploading the image")));
    std::optional<ASCError> unanswered;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw ASCError::invalidRequest(file.errorString());
        if (file.size() > maxImageBytes) throw ASCError::invalidRequest(QStringLiteral("The file is larger than 64 MB."));
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) throw ASCError::invalidRequest(file.errorString());
        // The reservation and the commit are recorded by the client under its name before each leaves.
        ASCService &service = m_sheet.service();
        co_await service.uploadEventScreenshot(named.claim(), localization->id, fileName, data, kind, credentials);
    } catch (const ASCError &error) {
        // The tab (or its sheet) went while it was out: one whose answer didn't prove it is read by the watch.
        if (!self) {
            EventWrites::handOver(store, named, error, watchRead);
            co_return;
        }
        if (!error.outcomeUnknown()) {
            m_sheet.setStatus(QStringLiteral("Upload failed: ") + error.description());
            co_return;
        }
        store.add(named, error);
        unanswered = error;
    }
    if (!self) co_return;
    if (!unanswered) {
        m_sheet.setStatus(kind == Kind::card ? QStringLiteral("Card image uploaded.") : QStringLiteral("Detail image uploaded."));
        co_await readImages(std::nullopt);
        co_return;
    }
    if (credentials.lease.isRevoked()) {
        EventWrites::handOver(store, named, std::nullopt, watchRead);
        co_return;
    }
    // Unanswered, the image may be there or not (or reserved and not committed): what is there shows, read again while it isn't.
    const QString lead = EventWrites::mayHaveText(QStringLiteral("The image may have been uploaded"), UnansweredWrite::noAnswerText(*unanswered));
    m_sheet.setStatus(lead);
    // Named: a temporary inside a co_await expression is destroyed twice.
    const EventWrites::Watched watched{this, watchRead};
    co_await EventWrites::settle(uploadReader(localization->id, kind, fileName, before, lead), *unanswered, m_sheet.sayer(),
                                 m_sheet.alive(credentials), store, named, watched);
}

EventWrites::Reader EventImagesModel::uploadReader(QString localizationID, Kind kind, QString fileName, QSet<QString> before, QString lead) {
    return [this, localizationID, kind, fileName, before, lead](QString noAnswer) -> QCoro::Task<EventWrites::ReadBack> {
        QPointer self(this);
        const bool read = co_await readImages(lead);
        if (!self || !read || !shows(localizationID)) co_return EventWrites::ReadBack{};
        const QString slot = kind == Kind::card ? QStringLiteral("card image") : QStringLiteral("detail image");
        std::optional<Image> ours, other;
        for (const auto &image : std::as_const(m_images)) {
            if (image.assetType != rawValue(kind)) continue;
            if (!before.contains(image.id) && image.fileName == fileName) ours = image;
            else if (!other) other = image;
        }
        if (ours && ours->uploaded)
            co_return EventWrites::ReadBack{EventWrites::Held::made, EventWrites::readBackText(QStringLiteral("The image was uploaded"), true,
                                                                                              QStringLiteral("it is listed now"), noAnswer)};
        const QString evidence = ours    ? QStringLiteral("it holds ") + quotedHeld(fileName) + QStringLiteral(" without the whole file")
                                 : other ? QStringLiteral("it holds the ") + slot + u' ' + quotedHeld(other->fileName)
                                         : QStringLiteral("it holds no ") + slot;
        co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                        EventWrites::readBackText(QStringLiteral("The image wasn't uploaded"), false,
                                                                  UnansweredWrite::afterReadsText(evidence), noAnswer),
                                        QStringLiteral("The image isn't there yet"), evidence};
    };
}

QCoro::Task<> EventImagesModel::deleteImage(Image image) {
    const auto localization = activeLocalization();
    if (!localization) co_return;
    QPointer self(this);
    const EventWrites::Named named = deleteWrite(*localization, image);
    EventWrites::Unsettled &unsettled = m_sheet.unsettled();
    beginWork();
    if (unsettled.contains(named.key)) {
        // An earlier delete wasn't confirmed: the images are read first.
        const std::function<QCoro::Task<>()> send = [this, image]() -> QCoro::Task<> { co_await sendDelete(image); };
        const std::function<bool()> shown = [self] { return bool(self); };
        const auto held = co_await EventWrites::readThenSend(
            deletedReader(localization->id, image.id, EventWrites::notSentText(QStringLiteral("the image was deleted already"))), m_sheet.sayer(), send,
            named, unsettled, shown);
        if (!self) co_return;
        if (held == EventWrites::Held::made) unsettled.remove(named.key);
    } else {
        co_await sendDelete(image);
        if (!self) co_return;
    }
    endWork();
}

QCoro::Task<> EventImagesModel::sendDelete(Image image) {
    const auto localization = activeLocalization();
    if (!localization) co_return;
    QPointer self(this);
    const EventWrites::Named named = deleteWrite(*localization, image);
    const ASCCredentials credentials = m_sheet.credentialsStore().credentials();
    EventWrites::Unsettled &store = m_sheet.unsettled();
    const UnansweredWrite::Read watchRead = imagesWatchRead(localization->id, credentials, [imageID = image.id](const QList<Image> &held) {
        return std::none_of(held.cbegin(), held.cend(), [&](const Image &shown) { return shown.id == imageID; });
    });
    m_sheet.setStatus(UnansweredWrite::waitingText(QStringLiteral("Deleting the image")));
    std::optional<ASCError> unanswered;
    try {
        ASCService &service = m_sheet.service();
        co_await service.deleteEventScreenshot(named.claim(), image.id, credentials);
    } catch (const ASCError &error) {
        if (!self) {
            EventWrites::handOver(store, named, error, watchRead);
            co_return;
        }
        if (!error.outcomeUnknown()) {
            m_sheet.setStatus(QStringLiteral("Delete failed: ") + error.description());
            co_return;
        }
        store.add(named, error);
        unanswered = error;
    }
    if (!self) co_return;
    if (!unanswered) {
        m_sheet.setStatus(std::nullopt);
        co_await readImages(std::nullopt);
        co_return;
    }
    if (credentials.lease.isRevoked()) {
        EventWrites::handOver(store, named, std::nullopt, watchRead);
        co_return;
    }
    const QString lead = EventWrites::mayHaveText(QStringLiteral("The image may have been deleted"), UnansweredWrite::noAnswerText(*unanswered));
    m_sheet.setStatus(lead);
    // Named: a temporary inside a co_await expression is destroyed twice.
    const EventWrites::Watched watched{this, watchRead};
    co_await EventWrites::settle(deletedReader(localization->id, image.id, lead), *unanswered, m_sheet.sayer(), m_sheet.alive(credentials),
                                 store, named, watched);
}

UnansweredWrite::Read EventImagesModel::imagesWatchRead(QString localizationID, ASCCredentials credentials,
                                                       std::function<bool(const QList<Image> &)> made) const {
    return [service = std::make_shared<ASCService>(m_sheet.service().baseUrl()), localizationID, credentials,
            made]() -> QCoro::Task<EventWrites::Held> {
        try {
            const auto held = co_await service->fetchEventScreenshots(localizationID, credentials);
            co_return made(held) ? EventWrites::Held::made : EventWrites::Held::notMade;
        } catch (const ASCError &) {
        }
        co_return EventWrites::Held::unread;
    };
}

EventWrites::Reader EventImagesModel::deletedReader(QString localizationID, QString imageID, QString lead) {
    return [this, localizationID, imageID, lead](QString noAnswer) -> QCoro::Task<EventWrites::ReadBack> {
        QPointer self(this);
        const bool read = co_await readImages(lead);
        if (!self || !read || !shows(localizationID)) co_return EventWrites::ReadBack{};
        const bool listed = std::any_of(m_images.cbegin(), m_images.cend(), [&imageID](const Image &shown) { return shown.id == imageID; });
        if (!listed)
            co_return EventWrites::ReadBack{EventWrites::Held::made,
                                            EventWrites::listedText(QStringLiteral("The image"), QStringLiteral("deleted"), true, false, noAnswer)};
        co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                        EventWrites::listedText(QStringLiteral("The image"), QStringLiteral("deleted"), false, true, noAnswer),
                                        QStringLiteral("The image isn't deleted yet"), QStringLiteral("it is still listed")};
    };
}
