#pragma once

#include "search/AppResult.h"

#include <QPointer>
#include <QWidget>

class ArtworkLoader;
class QLabel;

// One app of the store search results: its icon, name, seller, rating,
// rating count and price on a rounded panel. Its context menu opens the app's
// store page when there is one.
class AppCard : public QWidget {
    Q_OBJECT
public:
    AppCard(AppResult app, ArtworkLoader *artwork, QWidget *parent = nullptr);

    const AppResult &app() const { return m_app; }
    // "$0.99" for a paid app, "Free" otherwise; the dollar sign whatever the storefront.
    static QString priceText(double price);
    // The card's context menu actions (empty without a store page).
    QList<QAction *> menuActions() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showArtwork();

    AppResult m_app;
    QPointer<ArtworkLoader> m_artwork;
    QLabel *m_icon;
    QList<QAction *> m_actions;
};
