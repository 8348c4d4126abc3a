/*
 * Builds the common layout of an editor sheet and offers two image helpers. A sheet calls the
 * frame function first, which gives it an outer layout holding a scrolling page, and then adds
 * sections to the column it gets back. The footer looks up that outer layout on the sheet, so it
 * lands below the scrolling page and stays in view.
 */
#include "site/views/SiteEditorSheet.h"

#include "site/views/SiteWidgets.h"
#include "ui/views/TextStyle.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SiteEditorSheet {

QVBoxLayout *frame(QDialog *sheet) {
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(14);
    // Over a window lower than the sheet, the form scrolls above the footer.
    auto *page = new QScrollArea(sheet);
    // Lets the content widget follow the width of the page; with the horizontal scroll bar off, a
    // wider one would be cut.
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    page->setWidget(content);
    outer->addWidget(page, 1);
    return column;
}

QLabel *title(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    auto font = TextStyle::title2();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QVBoxLayout *section(const QString &header, QWidget *parent, QBoxLayout *column, int stretch) {
    auto *box = new QVBoxLayout;
    box->setSpacing(6);
    if (!header.isEmpty()) {
        auto *label = new QLabel(header, parent);
        label->setFont(TextStyle::caption());
        TextStyle::makeSecondary(label);
        box->addWidget(label);
    }
    auto *group = new QFrame(parent);
    group->setFrameShape(QFrame::StyledPanel);
    auto *rows = new QVBoxLayout(group);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(8);
    box->addWidget(group, 1);
    column->addLayout(box, stretch);
    return rows;
}

QHBoxLayout *footer(QDialog *sheet, std::function<void()> onDone) {
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), sheet);
    done->setDefault(true);
    QObject::connect(done, &QPushButton::clicked, sheet, [onDone = std::move(onDone)] { onDone(); });
    row->addWidget(done);
    // Needs the layout that frame installs: before that call the sheet has none, and the row would
    // be placed nowhere.
    if (auto *outer = qobject_cast<QBoxLayout *>(sheet->layout())) outer->addLayout(row);
    return row;
}

QPixmap rounded(const QPixmap &pixmap, qreal radius) {
    QPixmap result(pixmap.size());
    // With the ratio set, painting uses device-independent units: a 200 pixel wide pixmap at ratio
    // 2 is clipped and drawn 100 wide, and radius is in those units too.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), radius, radius);
    painter.setClipPath(path);
    painter.drawPixmap(0, 0, pixmap);
    return result;
}

std::optional<QImage> readImage(const QString &path) {
    QImageReader reader(path);
    const QSize size = reader.size();
    // Checks the size before any pixels are decoded. The product is taken in 64 bits, since 50,000
    // x 50,000 already overflows an int. A format that doesn't tell its size passes here, and
    // read() decides.
    if (size.isValid() && qint64(size.width()) * size.height() > 200'000'000) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

}
