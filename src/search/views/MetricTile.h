#pragma once

#include "ui/views/GlassCard.h"

class QLabel;

// One keyword metric as a card: the label in capitals, the value large in its
// tint, and a caption of two lines or more (as many as its width needs; tiles
// side by side take the height of the tallest).
class MetricTile : public GlassCard {
    Q_OBJECT
public:
    MetricTile(const QString &label, const QString &value, const QColor &tint, const QString &caption, QWidget *parent = nullptr);

    QString label() const;
    QString value() const;
    QString caption() const;

private:
    QLabel *m_label;
    QLabel *m_value;
    QLabel *m_caption;
};
