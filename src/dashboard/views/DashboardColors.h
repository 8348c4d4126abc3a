#pragma once

#include "dashboard/DashboardModel.h"
#include "dashboard/StatusTiles.h"

#include <QColor>
#include <QPalette>
#include <QPushButton>
#include <QString>

#include <optional>

// The dashboard's named colours as the screen draws them.
namespace DashboardColors {

// A suggestion's tint; none (a stored name outside the table) is the accent colour.
QColor suggestion(const std::optional<SuggestionTint> &tint, const QPalette &palette);
QColor tile(StatusTiles::Tint tint);
// "blue", "indigo", "purple", "pink", "green", "orange", "yellow", "red";
// any other name is the accent colour.
QColor named(const QString &name, const QPalette &palette);
// A colour at the given opacity.
QColor faded(QColor color, qreal opacity);

}

// A button drawn as a filled rounded shape (radius < 0: a capsule) under its
// children or its own text; a focus ring in the text colour when focused.
class FilledButton final : public QPushButton {
    Q_OBJECT
public:
    FilledButton(const QColor &fill, qreal radius, const QColor &textColor = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
    QColor m_text;
};

// A panel drawn as a filled rounded shape (radius < 0: a capsule) under its children.
class FilledPanel final : public QWidget {
    Q_OBJECT
public:
    FilledPanel(const QColor &fill, qreal radius, QWidget *parent = nullptr);
    void setFill(const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    qreal m_radius;
};
