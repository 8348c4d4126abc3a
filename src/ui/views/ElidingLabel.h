#pragma once

#include <QLabel>
#include <QString>

// A label that elides its plain text to the width it is given: on one line,
// or wrapped at word boundaries onto at most maximumLines() lines, the last
// one ended in "…" when the rest doesn't fit.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    ElidingLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    void setMaximumLines(int lines);
    int maximumLines() const { return m_lines; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_lines > 1; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // The text as shown at `width`: its lines joined by line feeds.
    QString shownAt(int width) const;
    Qt::TextElideMode m_mode;
    QString m_full;
    int m_lines = 1;
};
