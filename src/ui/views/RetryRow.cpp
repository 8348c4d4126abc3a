#include "ui/views/RetryRow.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace RetryRow {

QHBoxLayout *make(QWidget *reason, QWidget *parent, QPushButton **retry) {
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(reason, 1);
    auto *button = new QPushButton(QStringLiteral("Retry"), parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    row->addWidget(button, 0, Qt::AlignTop);
    *retry = button;
    return row;
}

}
