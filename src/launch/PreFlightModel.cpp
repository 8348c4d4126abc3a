#include "launch/PreFlightModel.h"

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/TextUnits.h"
#include "store/Models.h"
#include "store/ObjectStore.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/UIKeys.h"
#include "platform/OffThread.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// One stored image to try: its identity, and where its bytes are.
struct ImageSource {
    QString key;
    QString path;       // a file beside the store, or
    QByteArray bytes;   // bytes held in the record
};

// The identity of stored image bytes: the store writes changed bytes to a new
// file, so a file name names one content; bytes kept in the row are hashed.
QString imageKey(const ExternalData &data) {
    if (!data.filePath().isEmpty()) return QStringLiteral("file:") + data.filePath();
    return QStringLiteral("row:") + QString::fromLatin1(QCryptographicHash::hash(data.bytes(), QCryptographicHash::Sha1).toHex());
}

bool decodes(const ImageSource &source) {
    // A file is read through the decoder, so bytes that are no picture stop it early.
    if (!source.path.isEmpty()) return !QImageReader(source.path).read().isNull();
    QByteArray bytes = source.bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return !reader.read().isNull();
}

// Whether stored image bytes decode, by their identity, for every pre-flight
// screen of the run (main thread only): an identity names one content, so an
// answer never goes stale, and reopening the screen shows the images' checks
// at once instead of after decoding them all again.
QHash<QString, bool> &decodableImages() {
    static QHash<QString, bool> known;
    return known;
}

QHash<QString, bool> decodeAll(const QList<ImageSource> &sources) {
    QHash<QString, bool> results;
    for (const auto &source : sources) results.insert(source.key, decodes(source));
    return results;
}

}

PreFlightModel::PreFlightModel(ObjectStore &store, Defaults &defaults, CredentialsStore &credentials, QString keychainService,
                               QUrl serviceUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_defaults(defaults), m_credentials(credentials), m_keychainService(std::move(keychainService)),
      m_clock(clock), m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {
    connect(&m_store, &ObjectStore::changed, this, &PreFlightModel::onStoreChanged);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString &key) {
        if (key != UIKeys::outsideStore.name) return;
        m_facts.outsideStore = m_defaults.read(UIKeys::outsideStore);
        refreshKeyring();
        Q_EMIT changed();
    });
    connect(&m_credentials, &CredentialsStore::credentialsChanged, this, [this] {
        // An outcome belongs to the credentials it was tested with.
        ++m_credentialsGeneration;
        m_ascValid.reset();
        Q_EMIT changed();
    });
    // The keyring's answer (with a key or without one) changes the connection row.
    m_watch = new CredentialsWatch(m_credentials, this);
    connect(m_watch, &CredentialsWatch::changed, this, &PreFlightModel::changed);
    m_facts.outsideStore = m_defaults.read(UIKeys::outsideStore);
    refreshDrafts();
    refreshChecklist();
    refreshSparkle();
    QCoro::connect(refreshImages(), this, [] {});
    refreshKeyring();
}

PreFlightModel::~PreFlightModel() = default;

PreFlightFacts PreFlightModel::facts() const {
    PreFlightFacts facts = m_facts;
    facts.credentialsComplete = m_credentials.credentials().isComplete();
    facts.credentialsReading = m_watch->isReading();
    facts.ascValid = m_ascValid;
    return facts;
}

void PreFlightModel::onStoreChanged(ModelType type) {
    switch (type) {
    case ModelType::MetadataDraft:
    case ModelType::LocaleMetadata: refreshDrafts(); break;
    case ModelType::ChecklistItem: refreshChecklist(); break;
    case ModelType::SparkleConfig:
        refreshSparkle();
        refreshKeyring();
        break;
    case ModelType::IconProject:
    case ModelType::ScreenshotProject: QCoro::connect(refreshImages(), this, [] {}); return;
    default: return;
    }
    Q_EMIT changed();
}

void PreFlightModel::refreshDrafts() {
    QSet<PersistentId> withLocales;
    for (const auto &locale : m_store.fetch<LocaleMetadata>())
        if (locale.draft) withLocales.insert(*locale.draft);
    const auto counts = PreFlight::countDrafts(m_store.fetch<MetadataDraft>(), [&](const PersistentId &id) { return withLocales.contains(id); });
    m_facts.drafts = counts.drafts;
    m_facts.completeDrafts = counts.complete;
    m_facts.draftsOverLimit = counts.overLimit;
    m_facts.draftsWithLocales = counts.withLocales;
}

void PreFlightModel::refreshChecklist() {
    const auto items = m_store.fetch<ChecklistItem>();
    m_facts.checklistItems = int(items.size());
    m_facts.checklistDone = int(std::count_if(items.begin(), items.end(), [](const ChecklistItem &item) { return item.isDone; }));
}

void PreFlightModel::refreshSparkle() {
    const auto configs = m_store.fetch<SparkleConfig>();
    m_facts.sparkleConfigs = int(configs.size());
    m_facts.firstSparkleSignature = configs.isEmpty() ? QString() : configs.first().edSignature;
}

QCoro::Task<> PreFlightModel::refreshImages() {
    QPointer self(this);
    const int generation = ++m_imageGeneration;
    m_imagesPending = true;

    const auto icons = m_store.fetch<IconProject>();
    const auto screenshots = m_store.fetch<ScreenshotProject>();
    // Each project's image identity (empty: no image), and the images not tried yet.
    QStringList iconKeys, screenshotKeys;
    QList<ImageSource> untried;
    QSet<QString> queued;
    const auto identify = [&](const ExternalData &data) {
        if (data.isNull()) return QString();
        const QString key = imageKey(data);
        if (!decodableImages().contains(key) && !queued.contains(key)) {
            queued.insert(key);
            untried.append({key, data.filePath(), data.filePath().isEmpty() ? data.bytes() : QByteArray()});
        }
        return key;
    };
    for (const auto &icon : icons) iconKeys.append(identify(icon.masterImageData));
    for (const auto &project : screenshots) screenshotKeys.append(identify(project.screenshotData));

    if (!untried.isEmpty()) {
        // Named before the await: g++ 12 destroys a capturing temporary inside co_await twice.
        auto work = [untried] { return decodeAll(untried); };
        auto future = QtConcurrent::run(OffThread::pool(), std::move(work));
        const auto results = co_await future;
        if (!self) co_return;
        decodableImages().insert(results);
    }
    if (generation != m_imageGeneration) co_return;

    const auto ready = [](const QString &key) { return !key.isEmpty() && decodableImages().value(key); };
    m_facts.iconProjects = int(icons.size());
    m_facts.readyIcons = int(std::count_if(iconKeys.begin(), iconKeys.end(), ready));
    m_facts.readyScreenshots = 0;
    m_facts.readyPresets.clear();
    for (qsizetype i = 0; i < screenshots.size(); ++i) {
        if (!ready(screenshotKeys[i])) continue;
        ++m_facts.readyScreenshots;
        const auto preset = screenshots[i].preset();   // a name of no preset reads as iPhone 6.9"
        if (!m_facts.readyPresets.contains(preset)) m_facts.readyPresets.append(preset);
    }
    m_imagesPending = false;
    Q_EMIT changed();
    notifySettled();
}

void PreFlightModel::refreshKeyring() {
    if (m_keyReading) {
        m_keyReadAgain = true;
        return;
    }
    QCoro::connect(readKeyring(), this, [] {});
}

QCoro::Task<> PreFlightModel::readKeyring() {
    QPointer self(this);
    // The key matters only for an app sold outside the store with an update feed.
    if (!m_facts.outsideStore || m_facts.sparkleConfigs == 0) co_return;
    m_keyReading = true;
    bool present = false;
    do {
        m_keyReadAgain = false;
        try {
            const QByteArray key = co_await Keychain::read(m_keychainService, QString::fromLatin1(sparkleKeyAccount));
            present = TextUnits::isValidUtf8(key);
        } catch (const KeychainError &) {
            present = false;   // absent, or a keyring that can't be read: no key either way
        }
        if (!self) co_return;
    } while (m_keyReadAgain);
    m_keyReading = false;
    m_facts.sparkleKeyPresent = present;
    Q_EMIT changed();
    notifySettled();
}

void PreFlightModel::notifySettled() {
    if (isSettled()) Q_EMIT settled();
}

QCoro::Task<> PreFlightModel::testASC(bool readAnew) {
    const ASCCredentials credentials = m_credentials.credentials();
    if (!credentials.isComplete()) co_return;
    QPointer self(this);
    const int generation = m_credentialsGeneration;
    ++m_testsRunning;
    Q_EMIT changed();
    bool valid = false;
    try {
        auto listing = m_service->listAppsReusing(credentials, readAnew);
        co_await std::move(listing);
        valid = true;
    } catch (const ASCError &) {
        valid = false;   // the row says so; the error itself is not shown
    }
    if (!self) co_return;
    --m_testsRunning;
    if (generation == m_credentialsGeneration) m_ascValid = valid;
    Q_EMIT changed();
}

QCoro::Task<> PreFlightModel::runPreflight() {
    if (m_isRunning) co_return;
    QPointer self(this);
    m_isRunning = true;
    Q_EMIT changed();
    co_await testASC(false);
    if (!self) co_return;
    m_lastRun = m_clock.now();
    m_isRunning = false;
    Q_EMIT changed();
}
