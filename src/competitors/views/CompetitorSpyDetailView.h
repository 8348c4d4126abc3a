#pragma once

#include "search/AppResult.h"
#include "ui/views/ElidingLabel.h"

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

class CompetitorSpyImages;
class QPushButton;
class QVBoxLayout;

// A tooltip that shows `text` as it stands: tooltips read markup, outside text must not.
QString spyToolTip(const QString &text);

// A one-line label of plain text that ends in "…" where its width runs out;
// text() keeps the whole text.
class SpyOneLineLabel : public ElidingLabel {
    Q_OBJECT
public:
    SpyOneLineLabel(const QString &text, const QFont &font, QWidget *parent = nullptr);
    // A short figure (a size, a date) is drawn smaller, down to three quarters
    // of its size, before it is cut, so it reads whole in a narrow tile.
    void setShrinksToFit(bool shrinks) { m_shrinks = shrinks; }
    // The font the text is drawn in at the label's width.
    QFont fittedFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_shrinks = false;
};

// A row of the spy's list column: the whole row, transparent parts included,
// is the click target; it takes the accent tint at `opacity` in a rounded
// rectangle while selected, and is reachable with Tab and pressed with Space.
class SpySelectableRow : public QWidget {
    Q_OBJECT
public:
    SpySelectableRow(qreal radius, qreal opacity, bool isSelected, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qreal m_radius;
    qreal m_opacity;
    bool m_selected;
};

// One app of the Competitor Spy's search results: icon, name and seller.
class ResultRow : public SpySelectableRow {
    Q_OBJECT
public:
    ResultRow(AppResult app, bool isSelected, CompetitorSpyImages *images, QWidget *parent = nullptr);
    const AppResult &app() const { return m_app; }

Q_SIGNALS:
    void clicked(qint64 id);

private:
    void showIcon();

    AppResult m_app;
    QPointer<CompetitorSpyImages> m_images;
    QLabel *m_icon;
};

// A horizontally scrolling strip of screenshot thumbnails, 360 points high
// with their widths following each picture.
class SpyScreenshotStrip : public QScrollArea {
    Q_OBJECT
public:
    // At most this many thumbnails are made; a listing has 10 per device kind.
    static constexpr int maxThumbnails = 40;
    static constexpr int thumbnailHeight = 360;

    SpyScreenshotStrip(const QList<QUrl> &urls, CompetitorSpyImages *images, QWidget *parent = nullptr);
    int thumbnailCount() const { return int(m_thumbnails.size()); }

private:
    void showImage(const QUrl &url);

    QPointer<CompetitorSpyImages> m_images;
    QList<std::pair<QUrl, QLabel *>> m_thumbnails;
};

// The full public listing of a looked-up app: header with icon, texts and the
// store-page link; five figure tiles; iPhone and iPad screenshots; the
// description; what's new; metadata. Read-only; outside texts are plain text.
class CompetitorDetailView : public QWidget {
    Q_OBJECT
public:
    CompetitorDetailView(AppDetail detail, CompetitorSpyImages *images, QDateTime now = QDateTime::currentDateTimeUtc(),
                         QWidget *parent = nullptr);

    const AppDetail &detail() const { return m_detail; }
    QPushButton *openButton() const { return m_open; }   // none without an https store page
    QStringList tileTexts() const;                        // "RATING|4.7" per tile
    QStringList sectionTitles() const;
    QStringList metadataRows() const;                     // "Bundle ID|com.example" per row

private:
    QWidget *buildHeader();
    QWidget *buildTiles();
    QWidget *buildScreenshots(const QString &title, const QList<QUrl> &urls);
    QWidget *buildDescription();
    QWidget *buildWhatsNew();
    QWidget *buildMetadata();
    void showIcon();

    AppDetail m_detail;
    QPointer<CompetitorSpyImages> m_images;
    QDateTime m_now;
    QLabel *m_icon = nullptr;
    QPushButton *m_open = nullptr;
    QStringList m_tiles;
    QStringList m_sections;
    QStringList m_metadata;
};
