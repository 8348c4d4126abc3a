#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The frame the blog post and documentation page sheets share.
namespace SiteEditorSheet {

// The sheet's column, spaced 14, on a page that scrolls (padded 20 with the footer).
QVBoxLayout *frame(QDialog *sheet);
QLabel *title(const QString &text, QWidget *parent);
// A grouped form section with an optional header, added to `column`; its rows go into the result.
QVBoxLayout *section(const QString &header, QWidget *parent, QBoxLayout *column, int stretch = 0);
// A flexible space and the "Done" button, below the page of `frame`.
QHBoxLayout *footer(QDialog *sheet, std::function<void()> onDone);
QPixmap rounded(const QPixmap &pixmap, qreal radius);
// The image in a file; nothing when it isn't a readable image or is too large to decode (over 200 million pixels).
std::optional<QImage> readImage(const QString &path);

}
