/*
 * Holds three lists read from the store and finds artwork over HTTP for drafts without an icon. A
 * lookup makes two requests, one for the artwork's address and one for the image, and its result
 * goes into an in-memory table and the draft's record. A bundle identifier stays in the in-flight
 * set while its fetch runs, so drafts sharing it don't start a second one. The model can be
 * destroyed while a request is pending, so the coroutines check a QPointer before they touch
 * members again.
 */
#include "dashboard/AppsGridModel.h"

#include "dashboard/AppsGridLogic.h"
#include "platform/Http.h"
#include "store/ImageCoding.h"
#include "store/ObjectStore.h"
#include "ui/SidebarSelectionStore.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>

namespace {

constexpr auto requestTimeout = std::chrono::seconds(30);
constexpr Http::Limits replyLimits{std::chrono::seconds(60), 2 * 1024 * 1024};
constexpr Http::Limits imageLimits{std::chrono::seconds(60), 20 * 1024 * 1024};

std::optional<QImage> decodeImage(const QByteArray &bytes) {
    QBuffer buffer;
    // The data must be set while the buffer is closed, since QBuffer ignores setData once open;
    // the reader then opens it itself and detects the format from the content.
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

// The first result's artworkUrl512; nothing when the answer isn't a JSON
// object with a "results" list or the first result has no such text.
std::optional<QString> firstArtworkUrl(const QByteArray &body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return std::nullopt;
    const QJsonValue results = document.object().value(QStringLiteral("results"));
    if (!results.isArray() || results.toArray().isEmpty()) return std::nullopt;
    // A first result that isn't an object becomes an empty one here, so its artwork is undefined
    // and the next test rejects it.
    const QJsonValue artwork = results.toArray().first().toObject().value(QStringLiteral("artworkUrl512"));
    if (!artwork.isString()) return std::nullopt;
    return artwork.toString();
}

}

AppsGridModel::AppsGridModel(ObjectStore &store, QObject *parent) : AppsGridModel(store, Options{}, parent) {}

AppsGridModel::AppsGridModel(ObjectStore &store, Options options, QObject *parent)
    : QObject(parent), m_store(store), m_options(std::move(options)), m_network(new QNetworkAccessManager(this)) {
    // Settled once here, so the lookup request and the host comparison in acceptsArtworkUrl work
    // from the same base.
    if (m_options.lookupBase.isEmpty()) m_options.lookupBase = defaultLookupBase();
    // A draft change re-reads only the drafts; icon projects and sites take the full reload, and
    // other record types are ignored. The model is the connection's context, so the connection
    // ends with it.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::MetadataDraft) reloadDrafts();
        else if (type == ModelType::IconProject || type == ModelType::SiteProject) reload();
    });
    // Nobody can be connected to changed yet, so a new owner reads the first lists through the
    // accessors.
    reload();
}

AppsGridModel::~AppsGridModel() = default;

QUrl AppsGridModel::defaultLookupBase() { return QUrl(QStringLiteral("https://itunes.apple.com")); }

// The artwork table is left alone, so icons already found survive a reload.
void AppsGridModel::reload() {
    m_drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    m_icons = m_store.fetch(Query<IconProject>().orderBy(&IconProject::updatedAt, SortOrder::Descending));
    m_sites = m_store.fetch(Query<SiteProject>().orderBy(&SiteProject::updatedAt, SortOrder::Descending));
    Q_EMIT changed(false);
}

void AppsGridModel::reloadDrafts() {
    m_drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    Q_EMIT changed(true);
}

// Reads only what is already at hand and starts no request. Cached data that doesn't decode falls
// through to the project and then the table, although lookupArtwork treats such a draft as having
// its icon.
std::optional<QImage> AppsGridModel::resolveIcon(const MetadataDraft &draft) const {
    if (auto cached = ImageCoding::decode(draft.cachedIconData)) return cached;
    if (const auto project = AppsGridLogic::linkedIconProject(draft, m_sites, m_icons)) return project->masterImage();
    if (const auto key = AppsGridLogic::lookupKey(draft, m_sites)) {
        const auto found = m_lookupIcons.constFind(*key);
        if (found != m_lookupIcons.constEnd()) return *found;
    }
    return std::nullopt;
}

QString AppsGridModel::largeArtworkAddress(const QString &artworkUrl512) {
    QString address = artworkUrl512;
    // In "/512x512bb.jpg" this first replacement already does the work, giving "/1024x1024bb.jpg",
    // and the second finds nothing. The second serves names where the size doesn't follow a slash.
    // An address with neither form comes back unchanged.
    address.replace(QStringLiteral("/512x512"), QStringLiteral("/1024x1024"));
    address.replace(QStringLiteral("512x512bb"), QStringLiteral("1024x1024bb"));
    return address;
}

// Artwork comes over https; a lookup service configured on another scheme
// (a test server on this computer) may also serve it from its own host.
bool AppsGridModel::acceptsArtworkUrl(const QUrl &url) const {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    const QUrl &base = m_options.lookupBase;
    // An omitted port reads as -1, so it equals another omitted port but not the same scheme's
    // default written out.
    return url.scheme() == base.scheme() && url.host() == base.host() && url.port() == base.port();
}

QCoro::Task<> AppsGridModel::lookupArtwork(PersistentId draftID) {
    const auto draft = m_store.fetch<MetadataDraft>(draftID);
    if (!draft || draft->cachedIconData) co_return;   // present, even when it doesn't decode
    if (AppsGridLogic::linkedIconProject(*draft, m_sites, m_icons)) co_return;
    const auto key = AppsGridLogic::lookupKey(*draft, m_sites);
    // A key already in the table ends the call without writing this draft: resolveIcon serves it
    // from memory.
    if (!key || m_inFlight.contains(*key) || m_lookupIcons.contains(*key)) co_return;

    // Marked before the first suspension, so a second call for the same key made during the wait
    // returns at the test above.
    m_inFlight.insert(*key);
    QPointer<AppsGridModel> self(this);
    const auto artwork = co_await fetchArtwork(*key);
    if (!self) co_return;
    // Cleared before the failure return; otherwise one failed fetch would block the key for the
    // rest of the model's life.
    m_inFlight.remove(*key);
    if (!artwork) co_return;

    // Stored even when the draft was deleted meanwhile: nothing is saved then, but artworkFound
    // still goes out.
    m_lookupIcons.insert(*key, artwork->second);
    // Written into the draft as it is now: edits made while the lookup ran stay.
    if (auto current = m_store.fetch<MetadataDraft>(draftID)) {
        current->cachedIconData = artwork->first;
        // The lists sort by this stamp, descending, so finding artwork also moves the draft
        // forward in the grid at the next read.
        current->updatedAt = QDateTime::currentDateTimeUtc();   // a record's stamp: the real time
        m_store.save(*current);   // a failed save leaves the artwork in memory for this grid
    }
    Q_EMIT artworkFound(*key);
}

// The identifier is taken by value because a coroutine keeps its own copy of such a parameter; a
// reference could dangle across the awaits. The raw bytes come back beside the image: the bytes
// are what the draft stores, the image is what the table holds.
QCoro::Task<std::optional<std::pair<QByteArray, QImage>>> AppsGridModel::fetchArtwork(QString bundleID) {
    QPointer<AppsGridModel> self(this);
    const QUrl lookupUrl = Http::resolve(m_options.lookupBase, QStringLiteral("/lookup?bundleId=") + Http::encodeQueryValue(bundleID));
    if (!lookupUrl.isValid()) co_return std::nullopt;
    const auto reply = co_await Http::send(*m_network, Http::makeRequest(lookupUrl, requestTimeout), "GET", {}, replyLimits);
    // The test on self comes first because the second request needs m_network and m_options.
    if (!self || !reply.answered() || reply.tooLarge) co_return std::nullopt;
    const auto small = firstArtworkUrl(reply.body);
    if (!small) co_return std::nullopt;

    // Strict parsing makes a malformed address invalid, which acceptsArtworkUrl refuses. The small
    // address is used only when the large one is refused as an address; a failed download of the
    // large image ends the fetch.
    QUrl artworkUrl(largeArtworkAddress(*small), QUrl::StrictMode);
    if (!acceptsArtworkUrl(artworkUrl)) artworkUrl = QUrl(*small, QUrl::StrictMode);
    if (!acceptsArtworkUrl(artworkUrl)) co_return std::nullopt;
    const auto image = co_await Http::send(*m_network, Http::makeRequest(artworkUrl, requestTimeout), "GET", {}, imageLimits);
    if (!self || !image.answered() || image.tooLarge) co_return std::nullopt;
    // Decoded before anything is returned, so an answer that isn't an image is neither kept nor
    // saved.
    auto decoded = decodeImage(image.body);
    if (!decoded) co_return std::nullopt;
    co_return std::pair{image.body, std::move(*decoded)};
}

void AppsGridModel::navigate(SidebarItem tool, const MetadataDraft &draft) {
    SidebarSelectionStore &sidebar = m_options.sidebar ? *m_options.sidebar : SidebarSelectionStore::shared();
    sidebar.open(tool, draft.id.toString());
}
