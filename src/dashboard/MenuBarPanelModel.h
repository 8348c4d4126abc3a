#pragma once

#include "connect/ASCCredentials.h"
#include "store/ChecklistItem.h"
#include "store/StoreError.h"
#include "ui/CredentialsWatch.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <optional>

class LiveStatsModel;
class ObjectStore;

// The tray panel's figures and texts, and its three "New …" actions.
class MenuBarPanelModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarPanelModel)
public:
    enum class ProjectKind { screenshot, icon, promo };

    explicit MenuBarPanelModel(ObjectStore &store, QObject *parent = nullptr);

    qsizetype screenshotCount() const { return m_screenshots; }
    qsizetype iconCount() const { return m_icons; }
    qsizetype promoCount() const { return m_promos; }
    qsizetype draftCount() const { return m_drafts; }
    // The share of checklist items done, 0 to 1; 0 without items.
    double launchProgress() const { return m_progress; }
    void reload();

    // "Screenshot 3" when two screenshot projects exist. No check against the
    // names already taken.
    QString newProjectName(ProjectKind kind) const;
    // Inserts a project of that kind under newProjectName(kind).
    std::optional<StoreError> createProject(ProjectKind kind);

    static double launchProgress(const QList<ChecklistItem> &items);
    static QString progressText(double progress);          // "66%", truncated
    // "▲ 50%" (up or level, green) or "▼ 50%" (down, red); nothing without a percentage.
    struct Change {
        QString text;
        bool down = false;
    };
    static std::optional<Change> change(std::optional<qint64> percent);
    static QString averageText(double average);            // "7-day avg: 7", truncated
    // Today's downloads and "7-day avg: …", or "—" in their place while no
    // figures were ever read (offline from the start, say): never a 0 that
    // wasn't counted.
    static QString todayText(const LiveStatsModel &live);
    static QString averageText(const LiveStatsModel &live);
    static qint64 unreadCount(const LiveStatsModel &live);  // the badge's sum
    // "Checking…" while a refresh runs, whatever the last one found; else
    // when the figures were last read ("9 minutes ago"; "as of 18:05" in
    // `zone` when the last refresh failed to read them again), empty if never.
    static QString updatedText(const LiveStatsModel &live, const QDateTime &now, const QTimeZone &zone);
    static QString versionText(const QString &version);    // "v1.2", "v?" without one
    // The orange hint under the figures while the credentials are incomplete.
    static QString credentialsHint(const ASCCredentials &credentials);
    // That hint, else why the last sales refresh failed and what the last
    // refresh's checks didn't read, why and when they go on (one line each;
    // the checks' alone when it names the failure already; not while a
    // refresh runs, which may read them); empty when all is read.
    static QString hint(const ASCCredentials &credentials, const LiveStatsModel &live);
    // The checks' line without the servers' excerpts: the first line of each
    // reason, so every app that wasn't read is named (or counted, "and 2 more").
    static QString statusLines(const QString &text);
    // The same for credentials as their watch sees them: while the keyring reads
    // the key the panel is loading, and a keyring that failed says why.
    static QString hint(CredentialsWatch::State state, const QString &keyringError, const LiveStatsModel &live);

Q_SIGNALS:
    void changed();

private:
    ObjectStore &m_store;
    qsizetype m_screenshots = 0;
    qsizetype m_icons = 0;
    qsizetype m_promos = 0;
    qsizetype m_drafts = 0;
    double m_progress = 0;
};
