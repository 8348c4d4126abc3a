#pragma once

#include <QLabel>

class QTextLayout;

// A label of plain text that wraps at its width: at word boundaries, and
// anywhere within a run that has no place to wrap and is wider than the label
// (a hash, a token, a name without spaces). QLabel itself lets such a run
// run past its edge, or asks for the run's width and widens its page. The
// label asks for the width of its widest word up to a few letters, so a row
// may narrow it; its height follows its width. text() is the text as given.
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
    // The room around the text: contents margins and margin() on each side.
    QSize chrome() const;
};
