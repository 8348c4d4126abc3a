#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"
#include "site/SiteEdits.h"
#include "site/SiteResolvers.h"

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CredentialsStore;
class ObjectStore;

// The site studio's state: the sites newest edit first, the chosen one, the
// other projects a site draws on, the developer's App Store Connect apps, the
// store link lookup and the build road, and one status line. Field edits go
// through SiteEdits (shown at once, saved shortly after typing pauses) and
// each one stamps the site's `updatedAt`, so the edited site moves to the
// top of the list.
class SiteStudioModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SiteStudioModel)
public:
    struct Options {
        QUrl ascBase;          // App Store Connect (apps, reviews); empty: the real service
        QUrl lookupBase;       // the public lookup service; empty: the real service
        QString temporaryFolder = QDir::tempPath();
        CredentialsStore *credentials = nullptr;       // none: the shared store
        const Clock *clock = nullptr;                  // empty: the system clock
    };

    // What the build road asks of the screen; tests answer without windows.
    struct Seams {
        // The export folder for a suggested name; nothing when the user cancels.
        std::function<std::optional<QString>(const QString &suggestedName)> chooseExportFolder;
        // The chosen folder holds something other than an earlier export and is
        // never replaced: whether the user wants to pick another one.
        std::function<bool(const QString &folder)> chooseAnotherFolder;
        std::function<void(const QUrl &page)> openInBrowser;       // default: the desktop's default browser
        std::function<void(const QString &folder)> revealFolder;   // default: the file manager
    };

    SiteStudioModel(ObjectStore &store, Options options, QObject *parent = nullptr);
    ~SiteStudioModel() override;

    ObjectStore &store() const { return m_store; }
    SiteEdits &edits() { return m_edits; }
    const Clock &clock() const { return *m_clock; }
    void setSeams(Seams seams);

    // ---- Sites ---------------------------------------------------------------------
    const QList<SiteProject> &projects() const { return m_projects; }
    const SiteResolvers::SourceLists &sources() const { return m_sources; }
    std::optional<PersistentId> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<PersistentId> id);
    // The chosen site, else the first of the list, else nothing.
    std::optional<SiteProject> selectedProject() const;
    std::optional<SiteProject> project(const PersistentId &id) const;

    void ensureSelection();
    void newSite();
    void duplicateSelected();
    void rename(const PersistentId &site, const QString &name);
    // The site's posts and pages, counted before a delete asks what to do with them.
    qsizetype attachedEntryCount(const PersistentId &site) const;
    // Deletes the site and, when asked, its posts and pages in the same transaction.
    // The id is taken by value: a caller's may live in the list the delete reloads.
    void deleteSite(PersistentId site, bool withPostsAndPages);

    // ---- Field edits of the shown site (each stamps updatedAt) ------------------------
    template <class M>
    void setField(M SiteProject::*member, M value) {
        const auto site = selectedProject();
        if (!site) return;
        m_edits.set(site->id, member, std::move(value), true);
        refreshProjects();
    }
    void setTheme(SiteTheme theme);
    void toggleScreenshot(const QString &id);
    void togglePromo(const QString &id);
    void toggleMember(const QString &siteID);

    // ---- App Store Connect apps and the store link lookup ------------------------------
    const QList<ASCApp> &ascApps() const { return m_ascApps; }
    bool isLoadingASC() const { return m_loadingASC; }
    // Why the last app list couldn't be read; none after a read or before any.
    const std::optional<QString> &ascAppsFailure() const { return m_ascAppsFailure; }
    // Whether the app list of the current credentials was read (an empty one too).
    bool ascAppsRead() const { return m_ascAppsRead; }
    bool isLookingUpURL() const { return m_lookups > 0; }
    CredentialsStore &credentialsStore() const;
    bool credentialsComplete() const;
    QCoro::Task<> loadASCApps();
    // The credentials were cleared or replaced: the old account's apps go, and
    // a load still under way for it publishes nothing.
    void clearASCApps();
    // Sets the bundle identifier and the linked app of the shown site, then looks its link up.
    QCoro::Task<> selectASCApp(ASCApp app);
    QCoro::Task<> lookupAppStoreURL(PersistentId site);

    // ---- Build, preview, export ------------------------------------------------------
    bool isBuilding() const { return m_building; }
    std::optional<QString> lastBuiltFolder() const { return m_lastBuiltFolder; }
    std::optional<QString> status() const { return m_status; }
    QCoro::Task<> buildSite(PersistentId site, bool preview);
    // "<temporary folder>/Tolvaren-Site-Preview-<UUID in upper case>".
    // Shows the last built folder in the file manager.
    void revealLastBuilt() const {
        if (m_lastBuiltFolder) m_seams.revealFolder(*m_lastBuiltFolder);
    }
    static QString previewFolder(const QString &temporaryFolder);
    static QString successHint(const SiteProject &site);
    // "No testimonials: <why>" after a build whose site asked for testimonials
    // and shows none ("No testimonials on “<member>”: …" for a portfolio's member).
    static QString noTestimonialsText(const QString &siteName, const QString &why);
    // Missing, empty, or an earlier export (it holds the build's marker file).
    static bool isFreeExportTarget(const QString &folder);

    // Tests: the reviews requests the last build made, by app identifier.
    QStringList reviewRequestsOfLastBuild() const { return m_reviewRequests; }

Q_SIGNALS:
    void projectsChanged();   // the list, the selection or a field of a site
    void sourcesChanged();
    void stateChanged();      // status, flags, apps, last build

private:
    void reloadProjects();
    void refreshProjects();   // pending edits laid over the stored list, sorted again
    void setStatus(std::optional<QString> status);
    void toggleList(QStringList SiteProject::*member, const QString &id, bool asMember);
    ASCCredentials currentCredentials() const;
    // The export folder the user picks; a folder that isn't free (or `refused`) makes the user pick again or stop.
    std::optional<QString> chooseExportTarget(const QString &siteName, std::optional<QString> refused);
    // The reviews a site's testimonials are picked from, and, when the site
    // asks for testimonials and gets none, the sentence that says why.
    struct Reviews {
        QList<CustomerReview> reviews;
        QString missing;
    };
    QCoro::Task<Reviews> reviewsFor(SiteProject site, ASCCredentials credentials);

    ObjectStore &m_store;
    Options m_options;
    const Clock *m_clock;
    SiteEdits m_edits;
    Seams m_seams;
    QList<SiteProject> m_stored;
    QList<SiteProject> m_projects;
    SiteResolvers::SourceLists m_sources;
    std::optional<PersistentId> m_selectedID;
    std::optional<QString> m_status;
    std::optional<QString> m_lastBuiltFolder;
    bool m_building = false;
    QList<ASCApp> m_ascApps;
    bool m_loadingASC = false;
    std::optional<QString> m_ascAppsFailure;
    bool m_ascAppsRead = false;
    int m_lookups = 0;
    quint64 m_appsGeneration = 0;
    QStringList m_reviewRequests;
};
