#pragma once

#include <QColor>
#include <QLabel>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// Pieces the Competitor Activity and Compare & Gaps screens share.
namespace CompetitorViewKit {

// One line of plain text cut with "…" to the width it gets; the whole text is its tooltip.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(QString text, const QFont &font, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_text; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString m_text;
};

// A rounded panel filled with a colour (and, when given, edged inside with another).
class TintPanel final : public QWidget {
    Q_OBJECT
public:
    TintPanel(qreal radius, QColor fill, QWidget *parent = nullptr);
    void setBorder(QColor color, qreal width);
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_border;
    qreal m_borderWidth = 0;
    QVBoxLayout *m_column;
};

// The most of one outside text (a model's answer, a listing) a label lays out.
constexpr int textLimit = 4000;

// Plain text that wraps within the width it is given (a long word is cut at
// the edge rather than widening the screen), at most `maxLines` lines when
// set; of a longer text the first textLimit characters.
QLabel *wrapping(const QString &text, const QFont &font, QWidget *parent, int maxLines = 0);

// A titled list on a tinted panel: the title with its symbol in the colour,
// then "• entry" lines (the first `limit` entries when limit > 0), or "—".
TintPanel *listPanel(const QString &title, const QString &symbol, const QColor &color, const QStringList &entries, int limit,
                     int padding, qreal radius, QWidget *parent);

// The secondary colour at a lower opacity, for the least important lines.
QColor tertiary(const QPalette &palette);

}
