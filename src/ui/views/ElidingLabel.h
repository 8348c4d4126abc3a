#pragma once

#include <QLabel>
#include <QString>

// A one-line label that elides its plain text to the width it is given.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    ElidingLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    Qt::TextElideMode m_mode;
    QString m_full;
};
