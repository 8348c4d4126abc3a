#pragma once

#include <QComboBox>

// A combo box whose shown choice ends in "…" when it is wider than the box,
// where QComboBox itself would cut it off mid-letter. The full name is then
// its tooltip. The box asks for the width of its longest choice; a layout
// may give it less, down to the width of minimumLetters letters.
class ElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int minimumLetters = 10;

    explicit ElidingComboBox(QWidget *parent = nullptr);

    // The choice as painted: currentText(), elided to the edit field.
    QString shownText() const;
    // The drop-down, at most as wide as the box or half its window, whichever
    // is wider: its choices are cut in their middle rather than widening it.
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncToolTip();
};
