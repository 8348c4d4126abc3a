/*
 * Converts a window's remembered geometry to and from a JSON record and works out where that
 * window may open on the screens present now. fromJson reads back the keys toJson writes,
 * discarding a record without a usable position and size but falling back to defaults for the
 * other fields. placed takes its rectangle and margins from the caller, picks a screen by overlap,
 * bounds the size to it and then settles the position.
 */
#include "app/WindowFrame.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

// A whole number from the record, when it holds one.
std::optional<int> whole(const QJsonObject &record, const char *key) {
    const auto value = record.value(QLatin1String(key));
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // Far beyond any screen, or not whole: not a place a window was at.
    if (!(std::abs(number) <= 1'000'000) || number != std::trunc(number)) return std::nullopt;
    // The check above has bounded the number and ruled out fractions, so the cast neither
    // overflows nor truncates; its negated form turns away NaN as well.
    return static_cast<int>(number);
}

// Widened before multiplying, since the product of two int sides can exceed an int.
qint64 area(const QRect &rect) { return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height(); }

}

QJsonObject WindowFrame::toJson() const {
    return {{QStringLiteral("x"), normal.x()},
            {QStringLiteral("y"), normal.y()},
            {QStringLiteral("width"), normal.width()},
            {QStringLiteral("height"), normal.height()},
            {QStringLiteral("frameLeft"), margins.left()},
            {QStringLiteral("frameTop"), margins.top()},
            {QStringLiteral("frameRight"), margins.right()},
            {QStringLiteral("frameBottom"), margins.bottom()},
            {QStringLiteral("maximized"), maximized},
            {QStringLiteral("sidebarWidth"), sidebarWidth}};
}

std::optional<WindowFrame> WindowFrame::fromJson(const QJsonObject &record) {
    const auto x = whole(record, "x"), y = whole(record, "y");
    const auto width = whole(record, "width"), height = whole(record, "height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    WindowFrame frame;
    frame.normal = QRect(*x, *y, *width, *height);
    // Margins a record holds (older ones hold none); a frame is never wider than a few hundred pixels.
    const auto margin = [&](const char *key) { return std::clamp(whole(record, key).value_or(0), 0, 400); };
    frame.margins = QMargins(margin("frameLeft"), margin("frameTop"), margin("frameRight"), margin("frameBottom"));
    frame.maximized = record.value(QStringLiteral("maximized")).toBool(false);
    frame.sidebarWidth = std::max(0, whole(record, "sidebarWidth").value_or(0));
    return frame;
}

QRect WindowFrame::placed(const QRect &saved, const QSize &minimum, const QList<QRect> &screens, const QMargins &margins) {
    const QSize around(margins.left() + margins.right(), margins.top() + margins.bottom());
    QSize size = saved.size().expandedTo(minimum);
    if (screens.isEmpty()) return QRect(saved.topLeft(), size);

    // The whole frame is what has to fit.
    const QRect savedFrame(saved.topLeft(), saved.size() + around);
    const QRect *screen = &screens.first();
    qint64 shared = 0;
    for (const auto &candidate : screens) {
        const qint64 overlap = area(candidate.intersected(savedFrame));
        // Strictly greater, so a tie keeps the earlier screen, and no overlap leaves the first one
        // chosen with shared at 0.
        if (overlap > shared) {
            shared = overlap;
            screen = &candidate;
        }
    }
    // The contents get what the frame leaves of the screen: 1920x1040 with margins of 8, 30, 8 and
    // 8 leaves 1904x1002. The floor of 0 covers margins wider than the screen, and the minimum
    // comes last so that it wins.
    size = size.boundedTo((screen->size() - around).expandedTo(QSize(0, 0))).expandedTo(minimum);
    const QSize frameSize = size + around;
    if (shared == 0) {
        QRect centred(QPoint(), frameSize);
        centred.moveCenter(screen->center());
        return QRect(QPoint(std::max(centred.left(), screen->left()), std::max(centred.top(), screen->top())), size);
    }
    // Pulled inside the screen; a window larger than it starts at its top-left.
    const int x = std::max(screen->left(), std::min(saved.x(), screen->left() + screen->width() - frameSize.width()));
    // Top plus height is the edge just past the last row, which bottom() is not. On a screen from
    // 0 to 1040, a frame 738 high saved at 500 moves up to 302.
    const int y = std::max(screen->top(), std::min(saved.y(), screen->top() + screen->height() - frameSize.height()));
    return QRect(QPoint(x, y), size);
}
