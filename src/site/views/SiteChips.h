#pragma once

#include <QAbstractButton>

// A selectable tile of the sources and portfolio cards: a check mark or an
// empty circle, a one-line label (and an optional second line), on a rounded
// fill that the accent colour tints while selected.
class SiteChip : public QAbstractButton {
    Q_OBJECT
public:
    SiteChip(const QString &label, const QString &detail, bool selected, QWidget *parent);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_detail;
    bool m_selected;
};

// One theme of the theme card: its symbol over its name, marked while chosen.
class ThemeTile : public QAbstractButton {
    Q_OBJECT
public:
    ThemeTile(const QString &symbol, const QString &label, QWidget *parent);
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    QSize sizeHint() const override { return {120, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    bool m_marked = false;
};
