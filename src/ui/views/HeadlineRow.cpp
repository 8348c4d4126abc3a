/*
 * Puts a headline and an empty caption in one row, the stretch between them pushing the caption to
 * the far end.
 */
#include "ui/views/HeadlineRow.h"

#include "ui/views/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace HeadlineRow {

Row make(QWidget *headline, QWidget *parent) {
    Row row;
    // Has no parent yet: the caller adds it to a layout or widget, which then owns it.
    row.layout = new QHBoxLayout;
    row.layout->addWidget(headline);
    row.layout->addStretch(1);
    row.trailing = new QLabel(parent);
    row.trailing->setFont(TextStyle::caption());
    TextStyle::makeSecondary(row.trailing);
    row.layout->addWidget(row.trailing);
    return row;
}

}
