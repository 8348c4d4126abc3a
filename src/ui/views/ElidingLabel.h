#pragma once

#include <QLabel>
#include <QString>

// A label that elides its plain text to the width it is given: on one line,
// or wrapped at word boundaries onto at most maximumLines() lines, the last
// one ended in "…" when the rest doesn't fit. The whole text is its tooltip;
// a label the mouse passes through (WA_TransparentForMouseEvents, a name
// inside a button) lends it to the control under it while the text is cut.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    ElidingLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    // Whether the text as shown is cut ("…" where the whole text has none).
    bool isCut() const;
    // The name of the property that holds the tooltip a label lent its control.
    static constexpr const char *lentToolTipProperty = "elidingLabelToolTip";
    void setMaximumLines(int lines);
    int maximumLines() const { return m_lines; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_lines > 1; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void lendToolTip();
    // The text as shown at `width`: its lines joined by line feeds.
    QString shownAt(int width) const;
    Qt::TextElideMode m_mode;
    QString m_full;
    int m_lines = 1;
};
