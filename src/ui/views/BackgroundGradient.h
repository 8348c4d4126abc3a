#pragma once

#include <QWidget>

// The tinted backdrop of a tool screen: the window colour under a diagonal
// wash of the accent colour (18 % at the top-leading corner, 4 % in the
// middle, clear at the bottom-trailing corner). Screens use it as their root
// widget and lay their content out on it.
//
// A paint computes the wash's pixels of the exposed part, band by band, into
// one small image and copies them: no gradient fill (which would also start
// the raster engine's thread pool), and no picture of the whole window kept.
class BackgroundGradient : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundGradient(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
