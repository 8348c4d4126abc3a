#pragma once

#include <QWidget>

// The tinted backdrop of a tool screen: the window colour under a diagonal
// wash of the accent colour (18 % at the top-leading corner, 4 % in the
// middle, clear at the bottom-trailing corner). Screens use it as their root
// widget and lay their content out on it.
//
// The wash is drawn once per size into an image that every screen of that
// size shares, and a paint copies the part it needs: painting costs no
// gradient fill (which would also start the raster engine's thread pool).
class BackgroundGradient : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundGradient(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
