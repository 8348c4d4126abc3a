#pragma once

class QHBoxLayout;
class QLabel;
class QWidget;

namespace HeadlineRow {

// How panels and sheets head a list: `headline` on the left, and on the right a
// caption in the secondary colour (a count, a state) that the caller fills.
struct Row {
    QHBoxLayout *layout = nullptr;
    QLabel *trailing = nullptr;
};

Row make(QWidget *headline, QWidget *parent);

}
