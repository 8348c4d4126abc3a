#pragma once

#include "app/help/HelpPages.h"

#include <QFrame>
#include <QWidget>

class QLabel;

// A tinted, rounded card holding an icon and a text (the pages' info cards).
class HelpInfoCard : public QFrame {
    Q_OBJECT
public:
    HelpInfoCard(const QColor &tint, const QString &icon, QWidget *content, QWidget *parent = nullptr);
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
};

// One page of the manual, built from its data: the header, then every block in order.
// Texts are escaped and shown with their inline Markdown; links are reported through
// linkActivated rather than opened here.
class HelpPageView : public QWidget {
    Q_OBJECT
public:
    explicit HelpPageView(const HelpPage &page, QWidget *parent = nullptr);

    HelpTopic topic() const { return m_topic; }
    QString headerTitle() const;

    // The colour a card of the pages is drawn in.
    static QColor tintColor(const QString &tint, const QPalette &palette);

signals:
    void linkActivated(const QString &link);

private:
    QLabel *makeText(const QString &markdown, QWidget *parent);
    QWidget *makeSection(const HelpBlock &block);
    QWidget *makeCard(const HelpBlock &block);

    HelpTopic m_topic;
    QLabel *m_title = nullptr;
};
