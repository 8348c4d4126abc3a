#pragma once

#include "ui/SidebarItem.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class AppsGridModel;
class AppTile;
class Clock;
class Defaults;
class HeaderToggle;
class ObjectStore;
class QLayout;
class QToolButton;
class QLabel;
class SidebarSelectionStore;

// The home dashboard's "Your apps" card: one tile per listing draft (icon,
// name, subtitle, bundle identifier, last change, and shortcuts into the
// audit, the preview, the editor and the keyword gaps), most recently changed
// first, then a tile that pulls another app from App Store Connect. A draft
// without an icon of its own gets its artwork from the store by bundle
// identifier when its tile is first drawn. The card folds to its header; the
// fold persists. The dashboard places one:
//
//     layout->addWidget(new AppsGridCard(*environment.store));
class AppsGridCard final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        Defaults *defaults = nullptr;               // nullptr: Defaults::shared()
        SidebarSelectionStore *sidebar = nullptr;   // nullptr: the shared one
        QUrl lookupBase;                            // empty: the public store lookup
        std::function<void(QWidget *card)> openPullSheet;   // empty: the App Store Connect import sheet
        const Clock *clock = nullptr;               // nullptr: the system clock (stamps the sheet's imported draft)
    };

    explicit AppsGridCard(ObjectStore &store, QWidget *parent = nullptr);
    AppsGridCard(ObjectStore &store, Options options, QWidget *parent = nullptr);
    ~AppsGridCard() override;

    AppsGridModel &model() const { return *m_model; }

    // What the card shows, for tests.
    QString countText() const;          // "2 apps", empty without drafts
    bool showsPullButton() const;       // the header's "Pull app"
    bool showsEmptyState() const;
    bool showsBody() const;
    QStringList tileTitles() const;     // in grid order
    int tileCount() const;
    void pressFold();
    void pressPull();
    void pressChip(int tile, SidebarItem tool);
    void clickTile(int tile);

private:
    void build();
    void sync();
    void rebuildBody();
    void rebuildAll();
    void appendTiles();
    QWidget *buildEmptyState();
    QWidget *buildPullTile();
    Defaults &defaults() const;
    void openPullSheet();

    ObjectStore &m_store;
    Options m_options;
    AppsGridModel *m_model;
    HeaderToggle *m_toggle = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_pull = nullptr;
    QWidget *m_body = nullptr;
    QLayout *m_bodyLayout = nullptr;
    QWidget *m_grid = nullptr;
    QLayout *m_gridLayout = nullptr;
    QWidget *m_pullTile = nullptr;
    QList<AppTile *> m_tiles;
    bool m_rebuildQueued = false;
    bool m_tilesStale = false;
    bool m_tilesComplete = false;   // every draft has its tile
    int m_buildGeneration = 0;   // icon projects or sites changed: every tile is built anew
};
