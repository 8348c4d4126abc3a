#pragma once

#include "store/IconProject.h"
#include "store/MetadataDraft.h"
#include "store/SiteProject.h"
#include "ui/SidebarItem.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class ObjectStore;
class QNetworkAccessManager;
class SidebarSelectionStore;

// The state of the apps grid: the drafts, icon projects and sites it shows
// (re-read when the store changes), the artwork found by bundle identifier
// during its life, and the lookups under way.
class AppsGridModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppsGridModel)
public:
    struct Options {
        QUrl lookupBase;                          // empty: the public store lookup
        SidebarSelectionStore *sidebar = nullptr; // nullptr: the shared one
    };

    explicit AppsGridModel(ObjectStore &store, QObject *parent = nullptr);
    AppsGridModel(ObjectStore &store, Options options, QObject *parent = nullptr);
    ~AppsGridModel() override;

    static QUrl defaultLookupBase();   // https://itunes.apple.com

    // Most recently updated first.
    const QList<MetadataDraft> &drafts() const { return m_drafts; }
    const QList<IconProject> &icons() const { return m_icons; }
    const QList<SiteProject> &sites() const { return m_sites; }
    void reload();
    void reloadDrafts();

    // The card's icon: the draft's cached icon, else its icon project's
    // master image, else artwork found by its bundle identifier.
    std::optional<QImage> resolveIcon(const MetadataDraft &draft) const;
    bool isLookingUp(const QString &bundleID) const { return m_inFlight.contains(bundleID); }

    // Looks the draft's bundle identifier up in the store when the draft has
    // no icon of its own, and keeps the artwork in memory and in the draft.
    // Every failure is silent and leaves the next call free to try again.
    QCoro::Task<> lookupArtwork(PersistentId draftID);

    // The artwork address at 1024 pixels instead of 512.
    static QString largeArtworkAddress(const QString &artworkUrl512);

    // Opens a tool on the draft: the draft is handed over first, then the tool selected.
    void navigate(SidebarItem tool, const MetadataDraft &draft);

Q_SIGNALS:
    // The lists were read again; `onlyDrafts` when icon projects and sites stayed as they were.
    void changed(bool onlyDrafts);
    // Artwork arrived for this bundle identifier.
    void artworkFound(const QString &bundleID);

private:
    QCoro::Task<std::optional<std::pair<QByteArray, QImage>>> fetchArtwork(QString bundleID);
    bool acceptsArtworkUrl(const QUrl &url) const;

    ObjectStore &m_store;
    Options m_options;
    QNetworkAccessManager *m_network;
    QList<MetadataDraft> m_drafts;
    QList<IconProject> m_icons;
    QList<SiteProject> m_sites;
    QHash<QString, QImage> m_lookupIcons;
    QSet<QString> m_inFlight;
};
