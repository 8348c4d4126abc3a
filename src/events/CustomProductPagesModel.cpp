#include "events/CustomProductPagesModel.h"

#include "connect/UnicodeText.h"

#include "ui/CredentialsStore.h"
#include "connect/UnansweredWrite.h"
#include "platform/CountText.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

CustomProductPagesModel::CustomProductPagesModel(CredentialsStore &credentials, QUrl serviceUrl, const Clock &clock, WebHosts hosts,
                                                 QObject *parent)
    : QObject(parent), m_credentials(credentials), m_hosts(std::move(hosts)),
      m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, &CustomProductPagesModel::watchedChanged);
    // A newer read of the account's app list (another screen's, the tray's check): the picker follows it;
    // a renamed app shown keeps its pages, and once it is gone the first listed app's pages show.
    m_service->followAppLists(this, [this] { return m_listedFor; }, [this](const QList<ASCApp> &apps) { followApps(apps); });
}

void CustomProductPagesModel::followApps(const QList<ASCApp> &apps) {
    if (apps == m_apps) return;
    m_apps = apps;
    Q_EMIT appsChanged();
    const auto shownID = m_selectedApp ? std::optional<QString>(m_selectedApp->id) : std::nullopt;
    const auto shown = ASCService::stillShown(m_apps, shownID);
    if (shown && shown != shownID) {
        QCoro::connect(selectApp(*shown), this, [] {});
        return;
    }
    if (!shown) {
        if (!m_selectedApp) return;
        ++m_generation;
        m_selectedApp.reset();
        m_pages.clear();
        m_pagesApp.reset();
        m_foundLines.clear();
        setLoadState(LoadState::idle);
        Q_EMIT pagesChanged();
        Q_EMIT selectedAppChanged();
        sayHeldWrites();
        return;
    }
    // The same app, perhaps under a new name: the lines that name it say the new one.
    const auto listed = std::find_if(m_apps.cbegin(), m_apps.cend(), [&](const ASCApp &app) { return app.id == *shown; });
    if (*listed == *m_selectedApp) return;
    m_selectedApp = *listed;
    if (m_pagesApp && m_pagesApp->id == listed->id) m_pagesApp = *listed;
    Q_EMIT selectedAppChanged();
}

CustomProductPagesModel::~CustomProductPagesModel() = default;

void CustomProductPagesModel::setLoadState(LoadState state, QString error) {
    if (state == m_loadState && error == m_loadError) return;
    m_loadState = state;
    m_loadError = std::move(error);
    Q_EMIT loadStateChanged();
}

void CustomProductPagesModel::setStatusMessage(QString text, bool isError) {
    setStatusMessage(std::move(text), isError ? StatusKind::failure : StatusKind::success);
}

void CustomProductPagesModel::setStatusMessage(QString text, StatusKind kind) {
    if (text == m_statusMessage && kind == m_statusKind) return;
    m_statusMessage = std::move(text);
    m_statusKind = kind;
    Q_EMIT statusMessageChanged();
}

void CustomProductPagesModel::flash(const QString &text) {
    setStatusMessage(text, false);
    // Clears the line only while it still shows this text: another message shown meanwhile stays.
    QTimer::singleShot(flashMs, this, [this, text] {
        if (m_statusMessage == text) setStatusMessage(QString(), m_statusKind);
    });
}

QCoro::Task<> CustomProductPagesModel::loadApps(bool readAnew) {
    const ASCCredentials credentials = m_credentials.credentials();
    if (!credentials.isComplete() || m_loadingApps) co_return;
    QPointer self(this);
    const int account = m_accountGeneration;
    QList<ASCApp> apps;
    m_loadingApps = true;
    // A retry after a failed list shows the loading card again, not the old error.
    if (m_loadState == LoadState::error && !m_selectedApp) setLoadState(LoadState::idle);
    try {
        auto listing = m_service->listAppsReusing(credentials, readAnew);
        apps = co_await std::move(listing);
    } catch (const ASCError &error) {
        if (!self || account != m_accountGeneration) co_return;
        m_loadingApps = false;
        setLoadState(LoadState::error, QStringLiteral("Couldn't load apps: ") + error.description());
        co_return;
    }
    if (!self || account != m_accountGeneration) co_return;
    m_loadingApps = false;
    m_listedFor = credentials;
    m_apps = std::move(apps);
    Q_EMIT appsChanged();
    if (m_selectedApp || m_apps.isEmpty()) co_return;
    m_selectedApp = m_apps.first();
    Q_EMIT selectedAppChanged();
    co_await loadPages(*m_selectedApp);
}

QCoro::Task<> CustomProductPagesModel::selectApp(QString appID) {
    for (const auto &app : m_apps) {
        if (app.id != appID) continue;
        if (!m_selectedApp || m_selectedApp->id != app.id) {
            // Another app's pages must not stay listed, their links built with this app's id.
            m_pages.clear();
            m_pagesApp.reset();
            m_foundLines.clear();
            Q_EMIT pagesChanged();
            // Nor the line of the writes the other app holds, while this one's pages load or if they fail.
            sayHeldWrites();
        }
        m_selectedApp = app;
        Q_EMIT selectedAppChanged();
        co_await loadPages(app);
        co_return;
    }
}

QCoro::Task<> CustomProductPagesModel::loadPages(ASCApp app) {
    QPointer self(this);
    const int generation = ++m_generation;
    setLoadState(LoadState::loading);
    const auto current = [&] { return self && generation == m_generation && m_selectedApp && m_selectedApp->id == app.id; };
    try {
        auto pages = co_await m_service->fetchCustomProductPages(app.id, m_credentials.credentials());
        if (!current()) co_return;
        m_pages = std::move(pages);
        m_pagesApp = app;
        Q_EMIT pagesChanged();
        setLoadState(LoadState::ok);
    } catch (const ASCError &error) {
        if (current()) setLoadState(LoadState::error, error.description());
        co_return;
    }
    // A remembered delete whose page this list no longer holds is said found; one still unconfirmed, on every visit.
    findDeletes();
    sayHeldWrites();
}

void CustomProductPagesModel::findDeletes() {
    const QString appID = m_pagesApp->id;
    const auto &listed = m_pages;
    m_foundLines = EventWrites::foundByRead(unsettled(m_credentials.credentials()).account(),
                                            [&](const QString &key, const QJsonObject &detail) -> std::optional<bool> {
                                                if (!key.startsWith(deleteKeyPrefix()) || EventWrites::appOf(detail) != appID) return std::nullopt;
                                                const QString id = key.mid(deleteKeyPrefix().size());
                                                return std::none_of(listed.cbegin(), listed.cend(), [&id](const Page &page) { return page.id == id; });
                                            });
}

std::optional<QString> CustomProductPagesModel::heldLine() const {
    const ASCCredentials credentials = m_credentials.credentials();
    if (!m_pagesApp || !m_selectedApp || m_pagesApp->id != m_selectedApp->id || !credentials.isComplete()) return std::nullopt;
    const QString appID = m_pagesApp->id;
    return UnansweredWrite::heldLines(
        unsettled(credentials).account(),
        [&appID](const QString &key, const QJsonObject &detail) {
            return key.startsWith(deleteKeyPrefix()) && EventWrites::appOf(detail) == appID ? EventWrites::whatOf(detail) : QString();
        },
        {}, m_foundLines);
}

void CustomProductPagesModel::sayHeldWrites() {
    // Only over nothing, or over its own earlier line, and not while a delete runs: a failure or a write's own line stays.
    if (m_deleting || (!m_statusMessage.isEmpty() && m_statusMessage != m_heldLine)) return;
    m_heldLine = heldLine().value_or(QString());
    // No press asked for it just then (statusFromWatch).
    m_statusFromWatch = true;
    if (m_heldLine.isEmpty()) {
        setStatusMessage(QString(), m_statusKind);
        m_statusFromWatch = false;
        return;
    }
    // Found: a result; ran out in this run: a doubt; watched, or kept from before the last quit: a note.
    StatusKind kind = StatusKind::success;
    const auto writes = unsettled(m_credentials.credentials());
    for (const QString &key : UnansweredWrite::Writes::instance().keys(writes.account())) {
        if (!key.startsWith(deleteKeyPrefix()) || EventWrites::appOf(writes.detail(key)) != m_pagesApp->id) continue;
        const auto watch = writes.watch(key);
        if (watch.state == UnansweredWrite::Watch::State::ranOut && !watch.remembered) kind = StatusKind::failure;
        else if (watch.pending() || watch.remembered) kind = kind == StatusKind::failure ? kind : StatusKind::note;
    }
    setStatusMessage(m_heldLine, kind);
    m_statusFromWatch = false;
}

QCoro::Task<> CustomProductPagesModel::reload() {
    if (m_selectedApp) co_await loadPages(*m_selectedApp);
    else co_await loadApps(true);
}

void CustomProductPagesModel::setDeleteTarget(std::optional<Page> page) {
    if (page == m_deleteTarget) return;
    m_deleteTarget = std::move(page);
    Q_EMIT deleteTargetChanged();
}

QCoro::Task<> CustomProductPagesModel::deletePage(Page page) {
    // Only a page of the list shown for the chosen app: never one of an app left, or a list replaced, since.
    const bool listed = m_pagesApp && m_selectedApp && m_pagesApp->id == m_selectedApp->id &&
                        std::any_of(m_pages.cbegin(), m_pages.cend(), [&page](const Page &shown) { return shown.id == page.id; });
    if (!listed || m_deleting) {
        setDeleteTarget(std::nullopt);
        co_return;
    }
    using UnansweredWrite::Held;
    QPointer self(this);
    const int account = m_accountGeneration;
    const ASCApp app = *m_pagesApp;
    const ASCCredentials credentials = m_credentials.credentials();
    const EventWrites::Named named = deleteWrite(page, app);
    setDeleting(true);
    if (!unsettled(credentials).contains(named.key)) {
        co_await sendDelete(page, app, credentials);
    } else {
        // An earlier delete of it wasn't confirmed: the pages are read first.
        setStatusMessage(readingText(page), StatusKind::progress);
        std::optional<QString> failure;
        // Named, as std::functions: a temporary inside a co_await expression is destroyed twice by the compiler.
        const UnansweredWrite::Read read = deletedReader(page, app, credentials, &failure);
        const std::function<QCoro::Task<>()> send = [this, page, app, credentials]() -> QCoro::Task<> {
            co_await sendDelete(page, app, credentials);
        };
        // A read that can't tell asks too (unread is left only by another account since).
        const std::function<bool()> alive = [this, self, account] { return self && account == m_accountGeneration; };
        const Held held = co_await UnansweredWrite::readThenSend(read, send, UnansweredWrite::resendQuestion(named.attempt, named.repeat), alive);
        if (!self || account != m_accountGeneration) co_return;
        if (held == Held::made) {
            unsettled(credentials).remove(named.key);
            flash(deletedText(page));
        } else if (held == Held::declined) {
            setStatusMessage(UnansweredWrite::notSentAgainText(named.attempt), StatusKind::note);
        }
    }
    if (!self || account != m_accountGeneration) co_return;
    setDeleting(false);
    setDeleteTarget(std::nullopt);
}

UnansweredWrite::Unsettled CustomProductPagesModel::unsettled(const ASCCredentials &credentials) const {
    return UnansweredWrite::Unsettled(UnansweredWrite::accountOf(m_service->baseUrl(), credentials.accountID()));
}

namespace {
// Whether `pageID` is among the app's pages as read now.
QCoro::Task<UnansweredWrite::Held> pageGone(ASCService &service, QString appID, QString pageID, ASCCredentials credentials,
                                           QList<CustomProductPagesModel::Page> *read = nullptr) {
    auto listing = service.fetchCustomProductPages(appID, credentials);
    auto pages = co_await std::move(listing);
    const bool there = std::any_of(pages.cbegin(), pages.cend(), [&pageID](const auto &held) { return held.id == pageID; });
    if (read) *read = std::move(pages);
    co_return there ? UnansweredWrite::Held::notMade : UnansweredWrite::Held::made;
}
}   // namespace

QCoro::Task<UnansweredWrite::Held> CustomProductPagesModel::readDeleted(Page page, ASCApp app, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer self(this);
    const int account = m_accountGeneration;
    QList<Page> read;
    const Held held = co_await pageGone(*m_service, app.id, page.id, credentials, &read);
    if (!self || account != m_accountGeneration) co_return Held::unread;
    // The list shows what was read, while it is still the chosen app's.
    if (m_selectedApp && m_selectedApp->id == app.id) {
        ++m_generation;   // a load under way would show an older list
        m_pages = read;
        m_pagesApp = app;
        Q_EMIT pagesChanged();
        setLoadState(LoadState::ok);
    }
    co_return held;
}

UnansweredWrite::Read CustomProductPagesModel::deletedReader(Page page, ASCApp app, ASCCredentials credentials,
                                                            std::optional<QString> *failure) {
    return [this, page, app, credentials, failure]() -> QCoro::Task<UnansweredWrite::Held> {
        QPointer alive(this);
        try {
            co_return co_await readDeleted(page, app, credentials);
        } catch (const ASCError &error) {
            if (alive) *failure = error.description();
            co_return UnansweredWrite::Held::unread;
        }
    };
}

EventWrites::Named CustomProductPagesModel::deleteWrite(const Page &page, const ASCApp &app) {
    return {deleteKeyPrefix() + page.id, QStringLiteral("page:") + page.id, attemptText(page, app.name), watchedWhat(page, app.name), app.id,
            EventWrites::Repeat::findsItGone, {}};
}

QCoro::Task<> CustomProductPagesModel::sendDelete(Page page, ASCApp app, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer self(this);
    const int account = m_accountGeneration;
    const EventWrites::Named named = deleteWrite(page, app);
    UnansweredWrite::Unsettled writes = unsettled(credentials);
    EventWrites::Unsettled &store = EventWrites::unsettledOf(m_service->baseUrl(), credentials.accountID());
    // Read by the watch after the quick reads, with a service of its own, whatever becomes of the screen.
    auto watchService = std::make_shared<ASCService>(m_service->baseUrl());
    const UnansweredWrite::Read watchRead = [watchService, appID = app.id, pageID = page.id, credentials]() -> QCoro::Task<Held> {
        try {
            co_return co_await pageGone(*watchService, appID, pageID, credentials);
        } catch (const ASCError &) {
            co_return Held::unread;
        }
    };
    m_service->setWritesApp(app.id);
    setStatusMessage(UnansweredWrite::waitingText(QStringLiteral("Deleting \u201c") + page.name + QStringLiteral("\u201d")), StatusKind::progress);
    std::optional<ASCError> unanswered;
    try {
        // Recorded by the client under its name before the request leaves; should the screen go meanwhile, the client takes its answer.
        co_await m_service->deleteCustomProductPage(named.claim(), page.id, credentials);
    } catch (const ASCError &error) {
        // The screen went while it was out: the client took its answer, and one not proving it is read by the watch.
        if (!self) {
            EventWrites::handOver(store, named, error, watchRead);
            co_return;
        }
        if (!error.outcomeUnknown()) {
            if (account != m_accountGeneration) co_return;
            setStatusMessage(error.description(), true);
            co_return;
        }
        unanswered = error;
    }
    if (!unanswered) {
        if (!self || account != m_accountGeneration) co_return;
        flash(deletedText(page));
        co_await reload();
        co_return;
    }
    // It may have been deleted: nothing is sent again, and the pages read back say whether it was.
    // What names it and its app are kept with it: a visit later, or after a start, says it under that app.
    store.add(named, *unanswered);
    if (!self || account != m_accountGeneration) {
        EventWrites::handOver(store, named, std::nullopt, watchRead);
        co_return;
    }
    const ASCError failed = *unanswered;
    setStatusMessage(mayHaveDeletedText(page, UnansweredWrite::noAnswerText(failed)), true);
    std::optional<QString> failure;
    const UnansweredWrite::Read read = deletedReader(page, app, credentials, &failure);
    const std::function<void(std::chrono::milliseconds)> notYet = [this, page, failed](std::chrono::milliseconds wait) {
        setStatusMessage(notDeletedYetText(page, failed, wait), true);
    };
    const std::function<bool()> alive = [self, account] { return self && account == self->m_accountGeneration; };
    const Held held = co_await UnansweredWrite::settle(read, notYet, alive);
    if (held == Held::made) {
        writes.remove(named.key);
        if (self && account == m_accountGeneration) flash(deletedText(page));
        co_return;
    }
    // Not shown after the quick reads: watched.
    UnansweredWrite::Writes::instance().watch(writes.account(), named.key, watchRead);
    if (!self || account != m_accountGeneration) co_return;
    m_watched.insert(named.key);
    setStatusMessage(UnansweredWrite::watchText(named.what, writes.watch(named.key), failed) +
                         (held == Held::unread && failure ? QStringLiteral(" The last read failed: ") + *failure : QString()),
                     held == Held::unread && failure ? StatusKind::failure : StatusKind::note);
}

void CustomProductPagesModel::watchedChanged(const QString &account, const QString &key) {
    const auto writes = unsettled(m_credentials.credentials());
    if (!key.isEmpty() && account != writes.account()) return;
    const UnansweredWrite::Watch watch = writes.watch(key);
    if (m_watched.contains(key) && !watch.pending()) {
        m_watched.remove(key);
        if (watch.state != UnansweredWrite::Watch::State::none) {
            const bool found = watch.state == UnansweredWrite::Watch::State::found;
            m_statusFromWatch = true;
            setStatusMessage(UnansweredWrite::watchText(EventWrites::whatOf(writes.detail(key)), watch), !found);
            m_statusFromWatch = false;
            // Deleted after all: the list shows it gone.
            if (found && m_selectedApp) QCoro::connect(reload(), this, [] {});
            return;
        }
    } else if (watch.state == UnansweredWrite::Watch::State::found && watch.byWatch && m_pagesApp && m_selectedApp &&
               m_pagesApp->id == m_selectedApp->id && EventWrites::appOf(writes.detail(key)) == m_selectedApp->id) {
        // A delete of the app's, left by an earlier visit, found by the watch's own read: the list shows it gone.
        QCoro::connect(reload(), this, [] {});
    }
    // The line of the deletes held follows their watch (only over nothing, or over itself).
    sayHeldWrites();
}

void CustomProductPagesModel::setDeleting(bool on) {
    if (on == m_deleting) return;
    m_deleting = on;
    Q_EMIT deletingChanged();
}

// A name from outside may run to thousands of characters: the line stays a few lines long.
QString CustomProductPagesModel::deletedText(const Page &page) {
    return UnicodeText::boundedNames(QStringLiteral("Deleted \u201c") + page.name + QStringLiteral("\u201d"));
}

QString CustomProductPagesModel::mayHaveDeletedText(const Page &page, const QString &noAnswer) {
    return QStringLiteral("\u201c") + page.name + QStringLiteral("\u201d may have been deleted: ") + noAnswer +
           QStringLiteral(". Reading the pages back\u2026");
}

QString CustomProductPagesModel::notDeletedYetText(const Page &page, const ASCError &failure, std::chrono::milliseconds wait) {
    return UnansweredWrite::notThereYetText(QStringLiteral("\u201c") + page.name + QStringLiteral("\u201d isn't deleted yet"),
                                            QStringLiteral("the app still lists it"), failure, wait);
}

QString CustomProductPagesModel::pageText(const Page &page, const QString &appName) {
    const QString named = QStringLiteral("the custom product page \u201c") + page.name + QStringLiteral("\u201d");
    return appName.isEmpty() ? named : named + QStringLiteral(" of ") + appName;
}

QString CustomProductPagesModel::watchedWhat(const Page &page, const QString &appName) {
    return QStringLiteral("the delete of ") + pageText(page, appName);
}

QString CustomProductPagesModel::attemptText(const Page &page, const QString &appName) {
    return QStringLiteral("delete ") + pageText(page, appName);
}

QString CustomProductPagesModel::readingText(const Page &page) {
    return QStringLiteral("Reading whether \u201c") + page.name +
           QStringLiteral("\u201d is still there before deleting it again: App Store Connect never confirmed the first delete.");
}

void CustomProductPagesModel::clear() {
    ++m_accountGeneration;
    ++m_generation;
    m_listedFor.reset();
    m_apps.clear();
    m_selectedApp.reset();
    m_pages.clear();
    m_pagesApp.reset();
    m_loadingApps = false;
    m_loadState = LoadState::idle;
    m_loadError.clear();
    m_statusMessage.clear();
    m_heldLine.clear();
    m_foundLines.clear();
    m_statusKind = StatusKind::success;
    m_deleteTarget.reset();
    m_deleting = false;
    Q_EMIT appsChanged();
    Q_EMIT selectedAppChanged();
    Q_EMIT pagesChanged();
    Q_EMIT loadStateChanged();
    Q_EMIT statusMessageChanged();
    Q_EMIT deleteTargetChanged();
    Q_EMIT deletingChanged();
}

std::optional<QUrl> CustomProductPagesModel::parsed(const QUrl &host, const QString &pathAndQuery) const {
    const QUrl url(host.toString(QUrl::StripTrailingSlash) + pathAndQuery, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) return std::nullopt;
    return url;
}

std::optional<ASCApp> CustomProductPagesModel::appOf(const Page &page) const {
    if (!m_pagesApp) return std::nullopt;
    const bool listed = std::any_of(m_pages.begin(), m_pages.end(), [&](const Page &p) { return p.id == page.id; });
    return listed ? m_pagesApp : std::nullopt;
}

std::optional<QUrl> CustomProductPagesModel::shareURL(const Page &page) const {
    const auto app = appOf(page);
    if (!app) return std::nullopt;
    return parsed(m_hosts.store, QStringLiteral("/app/id") + app->id + QStringLiteral("?ppid=") + page.id);
}

std::optional<QUrl> CustomProductPagesModel::editorURL(const Page &page) const {
    const auto app = appOf(page);
    if (!app) return std::nullopt;
    return parsed(m_hosts.connect, QStringLiteral("/apps/") + app->id + QStringLiteral("/distribution/custompages/") + page.id);
}

std::optional<QUrl> CustomProductPagesModel::pagesURL() const {
    if (!m_selectedApp) return std::nullopt;
    return parsed(m_hosts.connect, QStringLiteral("/apps/") + m_selectedApp->id + QStringLiteral("/distribution/custompages"));
}

QString CustomProductPagesModel::stateSymbol(const QString &stateRaw) {
    if (stateRaw == QStringLiteral("READY_FOR_DISTRIBUTION") || stateRaw == QStringLiteral("APPROVED"))
        return QStringLiteral("checkmark.circle.fill");
    if (stateRaw == QStringLiteral("IN_REVIEW")) return QStringLiteral("clock.fill");
    if (stateRaw == QStringLiteral("REJECTED")) return QStringLiteral("xmark.octagon.fill");
    return QStringLiteral("doc.text.fill");
}

TestFlightTexts::Tone CustomProductPagesModel::stateTone(const QString &stateRaw) {
    using TestFlightTexts::Tone;
    if (stateRaw == QStringLiteral("READY_FOR_DISTRIBUTION") || stateRaw == QStringLiteral("APPROVED")) return Tone::green;
    if (stateRaw == QStringLiteral("IN_REVIEW")) return Tone::blue;
    if (stateRaw == QStringLiteral("REJECTED")) return Tone::red;
    if (stateRaw == QStringLiteral("REPLACED_WITH_NEW_VERSION") || stateRaw == QStringLiteral("DEVELOPER_REMOVED_FROM_SALE"))
        return Tone::secondary;
    return Tone::orange;
}

QString CustomProductPagesModel::localesText(int count) {
    return count == 1 ? QStringLiteral("1 locale") : CountText::of(count) + QStringLiteral(" locales");
}

QString CustomProductPagesModel::deleteTitle() { return QStringLiteral("Delete Custom Product Page?"); }

QString CustomProductPagesModel::deleteMessage(const Page &page) {
    return QStringLiteral("Deletes \u201c") + page.name +
           QStringLiteral("\u201d from App Store Connect. If the page has shipped versions, Apple will refuse the delete and you'll "
                          "see the error. This can't be undone.");
}
