#include "ui/views/RetryRow.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace RetryRow {

QHBoxLayout *make(QWidget *reason, QWidget *parent, QPushButton **retry) {
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(reason, 1);
    *retry = button(parent);
    row->addWidget(*retry, 0, Qt::AlignTop);
    return row;
}

QPushButton *button(QWidget *parent) {
    auto *retry = new QPushButton(QStringLiteral("Retry"), parent);
    retry->setFlat(true);
    retry->setAutoDefault(false);
    return retry;
}

}
