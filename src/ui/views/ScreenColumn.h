#pragma once

class QVBoxLayout;
class QWidget;

namespace ScreenColumn {

// Fills a tool screen with the shared background and a vertically scrolling
// column (margins 24); returns the column's layout. Its parent widget is the
// scrolled content.
QVBoxLayout *make(QWidget *screen, int spacing);

}
