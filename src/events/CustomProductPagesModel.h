#pragma once

#include "connect/ASCService.h"
#include "events/EventSheetModel.h"
#include "launch/TestFlightTexts.h"
#include "platform/Clock.h"
#include "connect/UnansweredWrite.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CredentialsStore;

// The custom product pages screen's state: the apps, the chosen app and its
// pages, the list area's load state, one result line (a success that clears
// itself after 3 s, or a failure that stays) and the page awaiting delete
// confirmation; the links of a page. Main thread only; nothing throws. The
// pages listed always belong to pagesApp(): choosing another app clears them
// at once, and a page load for an app that is no longer chosen, or that a
// newer load overtook, publishes nothing.
class CustomProductPagesModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomProductPagesModel)
public:
    using Page = ASCService::CustomProductPage;
    enum class LoadState { idle, loading, ok, error };
    static constexpr int flashMs = 3000;

    CustomProductPagesModel(CredentialsStore &credentials, QUrl serviceUrl = ASCService::defaultBaseUrl(),
                            const Clock &clock = Clock::system(), WebHosts hosts = {}, QObject *parent = nullptr);
    ~CustomProductPagesModel() override;

    ASCService &service() const { return *m_service; }
    const QList<ASCApp> &apps() const { return m_apps; }
    std::optional<ASCApp> selectedApp() const { return m_selectedApp; }
    const QList<Page> &pages() const { return m_pages; }
    // The app the listed pages were loaded for; none while no list of the
    // chosen app has arrived.
    std::optional<ASCApp> pagesApp() const { return m_pagesApp; }
    LoadState loadState() const { return m_loadState; }
    QString loadError() const { return m_loadError; }
    // How the result line is drawn: a result, something under way (a delete
    // waiting for its answer, a read before a delete is sent again), a note
    // (nothing was sent; App Store Connect doesn't show a delete yet), or a
    // failure or a doubt.
    enum class StatusKind { success, progress, note, failure };
    QString statusMessage() const { return m_statusMessage; }
    StatusKind statusKind() const { return m_statusKind; }
    bool statusIsError() const { return m_statusKind == StatusKind::failure; }
    // The line changes because a watch ended (found, ran out), or it says the
    // deletes held (heldLine), not as the outcome of a press: true only while
    // statusMessageChanged is emitted for it.
    bool statusFromWatch() const { return m_statusFromWatch; }
    std::optional<Page> deleteTarget() const { return m_deleteTarget; }

    // The apps (nothing with incomplete credentials); the first app is chosen
    // and its pages load when none was chosen. The list is one read a moment
    // ago (ASCService::listAppsReusing) unless `readAnew`.
    QCoro::Task<> loadApps(bool readAnew = false);
    QCoro::Task<> selectApp(QString appID);
    QCoro::Task<> loadPages(ASCApp app);
    // "Refresh" and "Retry": the chosen app's pages again, or the app list
    // read anew when there is no app to choose from yet.
    QCoro::Task<> reload();
    void setDeleteTarget(std::optional<Page> page);
    // Deletes the page, says so, and loads the list again. Nothing is sent
    // for a page that the list of the chosen app doesn't hold (another app
    // chosen since, or its list not read yet). It is told to the client by
    // name (deleteWrite) before it is sent; one whose answer didn't prove it
    // (none, a 5xx or 408) settles (UnansweredWrite): the pages are read back until
    // the page is gone or the quick reads run out, then the watch reads on;
    // the next press of one not known to be made reads first and, with the
    // page still listed, asks before it sends again.
    QCoro::Task<> deletePage(Page page);
    // A delete is under way or settling: no delete is offered meanwhile.
    bool isDeleting() const { return m_deleting; }
    // Shows a success text that clears itself after flashMs unless replaced.
    void flash(const QString &text);
    // The credentials were cleared or replaced: back to the start values, and
    // whatever is still under way for the old account publishes nothing.
    void clear();

    // The page's store address with "?ppid=" and its editor on the App Store
    // Connect web site, both of the app the page was listed for; and the
    // chosen app's custom pages there. Nothing for a page of no listed app, with
    // no app chosen, or when the address doesn't parse.
    std::optional<QUrl> shareURL(const Page &page) const;
    std::optional<QUrl> editorURL(const Page &page) const;
    std::optional<QUrl> pagesURL() const;

    // The state badge of a page's state value.
    static QString stateSymbol(const QString &stateRaw);
    static TestFlightTexts::Tone stateTone(const QString &stateRaw);
    // "1 locale", "0 locales", "12 locales".
    static QString localesText(int count);
    // The delete confirmation's title and message.
    static QString deleteTitle();
    static QString deleteMessage(const Page &page);
    // The lines of a delete: done, unanswered, read back while the page is
    // still listed, and before a second press's read.
    static QString deletedText(const Page &page);
    // `noAnswer`: how the answer failed it ("App Store Connect answered HTTP 502 (Bad Gateway)", UnansweredWrite::noAnswerText).
    static QString mayHaveDeletedText(const Page &page, const QString &noAnswer);
    static QString notDeletedYetText(const Page &page, const ASCError &failure, std::chrono::milliseconds wait);
    // "the custom product page “Spring” of Pebble Journal"; "the delete of …", as the watch's lines
    // name it; "delete …", as the question and the quit box do.
    static QString pageText(const Page &page, const QString &appName);
    static QString watchedWhat(const Page &page, const QString &appName);
    static QString attemptText(const Page &page, const QString &appName);
    // The delete of a page of the app, as the client records it before it leaves.
    static EventWrites::Named deleteWrite(const Page &page, const ASCApp &app);
    static QString readingText(const Page &page);

Q_SIGNALS:
    void appsChanged();
    void selectedAppChanged();
    void pagesChanged();
    void loadStateChanged();
    void statusMessageChanged();
    void deleteTargetChanged();
    void deletingChanged();

private:
    void setLoadState(LoadState state, QString error = {});
    void setStatusMessage(QString text, bool isError);
    void setStatusMessage(QString text, StatusKind kind);
    std::optional<QUrl> parsed(const QUrl &host, const QString &pathAndQuery) const;
    // The app of a listed page.
    std::optional<ASCApp> appOf(const Page &page) const;
    void setDeleting(bool on);
    // The delete itself, and its settle when it goes unanswered.
    QCoro::Task<> sendDelete(Page page, ASCApp app, ASCCredentials credentials);
    // Reads the app's pages (listed, while the app stays chosen): made when
    // the page is no longer among them.
    QCoro::Task<UnansweredWrite::Held> readDeleted(Page page, ASCApp app, ASCCredentials credentials);
    // readDeleted, a failure kept in `failure` (which outlives the reads).
    UnansweredWrite::Read deletedReader(Page page, ASCApp app, ASCCredentials credentials, std::optional<QString> *failure);
    // After a list of the app was read: remembered deletes of pages it no longer holds are found (m_foundLines).
    void findDeletes();
    // The account's unanswered writes.
    UnansweredWrite::Unsettled unsettled(const ASCCredentials &credentials) const;
    // A watched delete found made or given up: the line says so (and the list shows it gone).
    void watchedChanged(const QString &account, const QString &key);
    // What the line says, with nothing else to say, of the deletes of the
    // app's pages that went unanswered ("App Store Connect doesn't show the
    // delete of “Spring” yet; … until 14:12.", found, ran out, or kept from
    // before the last quit): a visit later, or the app picked again, shows
    // them too, and the line follows their watch.
    std::optional<QString> heldLine() const;
    void sayHeldWrites();
    void followApps(const QList<ASCApp> &apps);
    static QString deleteKeyPrefix() { return QStringLiteral("delete-page:"); }

    CredentialsStore &m_credentials;
    WebHosts m_hosts;
    std::unique_ptr<ASCService> m_service;
    QList<ASCApp> m_apps;
    // The account whose list m_apps is: a newer read of it is followed.
    std::optional<ASCCredentials> m_listedFor;
    std::optional<ASCApp> m_selectedApp;
    QList<Page> m_pages;
    std::optional<ASCApp> m_pagesApp;
    bool m_loadingApps = false;
    LoadState m_loadState = LoadState::idle;
    QString m_loadError;
    QString m_statusMessage;
    QString m_heldLine;   // the line of heldLine on show, which a newer one replaces
    QStringList m_foundLines;   // the deletes the last list read found made (findDeletes), said with the held ones
    StatusKind m_statusKind = StatusKind::success;
    bool m_statusFromWatch = false;
    std::optional<Page> m_deleteTarget;
    bool m_deleting = false;
    QSet<QString> m_watched;   // the keys of the deletes this screen handed to the watch
    int m_generation = 0;
    int m_accountGeneration = 0;   // bumped by clear()
};
