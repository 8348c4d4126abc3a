#pragma once

#include "ui/views/WrappingLabel.h"

// The words of an outcome line (what a write, a load or a check came to),
// which may run to several lines in a narrow column, in a card or a row that
// takes no more height than its size hint (a vertical policy of Maximum or
// Fixed). A layout that knows a child's height for a width gives the child's
// card only the height its lines take at the card's preferred width, one line
// or two where the column is narrower: the last lines would be cut off. So
// this label tells no height for a width: its size hint, and the least size
// it takes, are as tall as its text at the width its layout gave it, and a
// new width that changes that height asks the layouts round it again.
class OutcomeText : public WrappingLabel {
    Q_OBJECT
public:
    explicit OutcomeText(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The height the text takes at the width the label has (at its preferred width until a layout placed it).
    int placedHeight(int preferredWidth) const;
};
