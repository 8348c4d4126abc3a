#pragma once

#include <QFont>
#include <QLabel>
#include <QList>

#include <utility>

class QTextLayout;

// A label of plain text that wraps at its width: at word boundaries, and
// anywhere within a run that has no place to wrap and is wider than the label
// (a hash, a token, a name without spaces). QLabel itself lets such a run
// run past its edge, or asks for the run's width and widens its page. The
// label asks for the width of its widest word up to a few letters, so a row
// may narrow it; its height follows its width. text() is the text as given,
// and a selectable text selects and copies as in any QLabel.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    // The least width a run without spaces asks for, in average letters.
    static constexpr int runLetters = 16;

    explicit WrappingLabel(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out in `layout`, in lines of `width`, and returns their height.
    qreal layOut(QTextLayout &layout, int width) const;
    // Has QLabel's document of a selectable text break runs as this label does.
    void breakRunsOfSelectableText();
    // The room around the text: contents margins and margin() on each side.
    QSize chrome() const;

    // The heights the text took at the widths asked last: layouts ask the
    // same widths again and again (each level of a page, each pass), and
    // laying the text out anew each time cost seconds on a page of hundreds
    // of labels. Kept for the text, font and alignment they were found for.
    struct Heights {
        QString text;
        QFont font;
        int alignment = 0;
        QList<std::pair<int, qreal>> byWidth;   // newest last, at most a few
        qreal widestWord = -1;                  // -1: not measured yet
        qreal widestLine = -1;
    };
    mutable Heights m_heights;
    // m_heights, emptied first when the text, font or alignment changed.
    Heights &kept() const;
    qreal textHeight(int width) const;
    // The widest word and the widest line of the text, as laid out to be painted.
    std::pair<qreal, qreal> widths() const;
};
