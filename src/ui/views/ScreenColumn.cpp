#include "ui/views/ScreenColumn.h"

#include "ui/views/BackgroundGradient.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace ScreenColumn {

QVBoxLayout *make(QWidget *screen, int spacing) {
    auto *root = new QVBoxLayout(screen);
    root->setContentsMargins(0, 0, 0, 0);
    auto *backdrop = new BackgroundGradient(screen);
    root->addWidget(backdrop);
    auto *backdropLayout = new QVBoxLayout(backdrop);
    backdropLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(backdrop);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    backdropLayout->addWidget(scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    scroll->setWidget(content);
    return column;
}

}
