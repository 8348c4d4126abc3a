// The focus ring around a line of text the program hands the focus to lies
// outside the line's letters, and nothing on the page moves as it comes and goes.
#include "support/Patience.h"
#include "support/Settle.h"
#include "ui/views/FocusRing.h"
#include "ui/views/StatusLine.h"
#include "ui/views/WrappingLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QString oneLineOutcome = QStringLiteral("Your reply may have been posted: App Store Connect didn't answer.");
const QString longOutcome = QStringLiteral(
    "Build 1.4 (212) may have been promoted to 3 groups: App Store Connect didn't answer, and the groups read back "
    "don't show it yet. Tolvaren looks again in a moment; the build isn't sent twice.");

// A window whose scrolling page holds a button, a status line and a button
// under it, with `margin` round the page's column (0: the line's edges touch
// the viewport's), and enough rows below that the page scrolls.
struct RingedPage {
    QWidget window;
    QScrollArea *area = nullptr;
    QWidget *page = nullptr;
    QPushButton *above = nullptr;
    StatusLine *line = nullptr;
    QLabel *text = nullptr;
    QPushButton *below = nullptr;

    RingedPage(int margin, bool lineFirst, const QString &says, int width) {
        auto *outer = new QVBoxLayout(&window);
        area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        outer->addWidget(area);
        page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(margin, margin, margin, margin);
        column->setSpacing(6);
        above = new QPushButton(QStringLiteral("Refresh"), page);
        line = new StatusLine(page);
        line->setStatus(says, StatusLine::Kind::warning);
        below = new QPushButton(QStringLiteral("Submit"), page);
        if (lineFirst) column->addWidget(line);
        column->addWidget(above);
        if (!lineFirst) column->addWidget(line);
        column->addWidget(below);
        for (int i = 0; i < 20; ++i) column->addWidget(new QPushButton(QStringLiteral("row %1").arg(i), page));
        area->setWidget(page);
        text = line->findChild<WrappingLabel *>();
        window.resize(width, 300);
    }

    bool show() {
        window.show();
        window.activateWindow();
        const bool active = QTest::qWaitForWindowActive(&window, patientMs);
        settleEvents();
        return active;
    }

    // The line takes the focus as an outcome line does: handed by the program, marked.
    bool focusLine() {
        FocusRing::markWhenFocused(text);
        text->setFocus(Qt::OtherFocusReason);
        settleEvents();
        return QTest::qWaitFor([&] { return FocusRing::isMarked(text); }, patientMs);
    }

    QRect inWindow(const QWidget *widget) const { return {widget->mapTo(&window, QPoint(0, 0)), widget->size()}; }

    // Where every widget of the window lies, the ring aside.
    QMap<QString, QRect> geometry() const {
        QMap<QString, QRect> places;
        const auto widgets = window.findChildren<QWidget *>();
        for (const QWidget *widget : widgets)
            if (widget->objectName() != QLatin1String("focusRing") && widget->isVisible())
                places.insert(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                                  .arg(reinterpret_cast<quintptr>(widget)),
                              inWindow(widget));
        return places;
    }

    QImage render() {
        settleEvents();
        return window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

// The points where two renderings differ clearly (not a shade of antialiasing).
QList<QPoint> clearlyChanged(const QImage &before, const QImage &after) {
    QList<QPoint> points;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
            if (std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))}) > 48) points.append({x, y});
        }
    return points;
}

// The pixels of `rect` that differ at all between two renderings.
int differingIn(const QImage &before, const QImage &after, const QRect &rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) ++count;
    return count;
}

int coloursIn(const QImage &image, const QRect &rect) {
    QSet<QRgb> found;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) found.insert(image.pixel(x, y));
    return static_cast<int>(found.size());
}

// Which sides of `rect` the ring shows on: "t", "b", "l", "r".
std::string sidesMarked(const QList<QPoint> &ring, const QRect &rect) {
    std::string sides;
    const auto any = [&](auto test) { return std::any_of(ring.cbegin(), ring.cend(), test); };
    if (any([&](QPoint p) { return p.y() < rect.top() && p.x() >= rect.left() && p.x() <= rect.right(); })) sides += 't';
    if (any([&](QPoint p) { return p.y() > rect.bottom() && p.x() >= rect.left() && p.x() <= rect.right(); })) sides += 'b';
    if (any([&](QPoint p) { return p.x() < rect.left() && p.y() >= rect.top() && p.y() <= rect.bottom(); })) sides += 'l';
    if (any([&](QPoint p) { return p.x() > rect.right() && p.y() >= rect.top() && p.y() <= rect.bottom(); })) sides += 'r';
    return sides;
}

// The ring of `page`'s focused line, checked against the rendering without
// it: it lies within a few pixels round the line's text, on the `sides` given,
// never inside it, and only where the page's viewport shows.
void expectRingAround(RingedPage &page, const QImage &unfocused, const QImage &focused, const std::string &sides) {
    const QRect text = page.inWindow(page.text);
    const QRect viewport = page.inWindow(page.area->viewport());
    ASSERT_GT(coloursIn(unfocused, text & viewport), 1) << "the line draws no text";
    EXPECT_EQ(differingIn(unfocused, focused, text & viewport), 0) << "the ring falls on the line's own pixels";
    const QList<QPoint> ring = clearlyChanged(unfocused, focused);
    EXPECT_EQ(sidesMarked(ring, text), sides);
    const QRect around = text.adjusted(-6, -6, 6, 6) & viewport;
    for (const QPoint &point : ring) {
        ASSERT_TRUE(around.contains(point)) << "a ring pixel at " << point.x() << "," << point.y() << " is not beside the line at "
                                            << text.x() << "," << text.y() << " " << text.width() << "x" << text.height();
    }
}

}

// A one-line and a three-line status line, at the foot of a column and at the
// page's very corner (where the viewport clips the ring's top and right):
// focused, the ring lies round the text, not a pixel of the line changes, and
// every widget of the window is where it was.
TEST(FocusRing, AFocusedLineIsRingedOutsideItsTextAndNothingMoves) {
    FocusRing::install();
    struct Case {
        const char *name;
        int margin;
        bool lineFirst;
        QString says;
        int width;
        int lines;          // the least number of lines the text takes
        const char *sides;  // where the ring shows
    };
    const Case cases[] = {
        {"one line in a column", 12, false, oneLineOutcome, 720, 1, "tblr"},
        {"three lines in a column", 12, false, longOutcome, 420, 3, "tblr"},
        {"one line at the page's corner", 0, true, oneLineOutcome, 720, 1, "bl"},
        {"three lines at the page's corner", 0, true, longOutcome, 420, 3, "bl"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RingedPage page(c.margin, c.lineFirst, c.says, c.width);
        ASSERT_TRUE(page.show());
        ASSERT_GE(page.text->height(), c.lines * page.text->fontMetrics().lineSpacing());
        const QImage unfocused = page.render();
        const auto places = page.geometry();
        ASSERT_TRUE(page.focusLine());
        const QImage focused = page.render();
        EXPECT_EQ(page.geometry(), places);
        expectRingAround(page, unfocused, focused, c.sides);
    }
}

// `page`'s line holds the focus, and whatever moved it meanwhile, the ring
// lies round it: rendered as it is and again with the focus taken away.
void expectRingFollowed(RingedPage &page, const std::string &sides) {
    const QImage focused = page.render();
    page.text->clearFocus();
    const QImage unfocused = page.render();
    expectRingAround(page, unfocused, focused, sides);
    ASSERT_TRUE(page.focusLine());
}

// The ring goes with its line while it holds the focus: the window narrowed
// (the line wraps anew), the line moved down by the control above it
// growing, the page scrolled; in a page with room round the line and with the
// line at the page's corner, where the ring lies in the viewport.
TEST(FocusRing, TheRingFollowsItsLine) {
    FocusRing::install();
    {
        SCOPED_TRACE("in a column");
        RingedPage page(12, false, longOutcome, 720);
        ASSERT_TRUE(page.show());
        ASSERT_TRUE(page.focusLine());
        page.window.resize(420, 300);
        expectRingFollowed(page, "tblr");
        page.above->setMinimumHeight(90);
        expectRingFollowed(page, "tblr");
        page.area->verticalScrollBar()->setValue(page.text->mapTo(page.page, QPoint(0, 0)).y() + 2);
        expectRingFollowed(page, "blr");
    }
    {
        SCOPED_TRACE("at the page's corner");
        RingedPage page(0, true, longOutcome, 420);
        ASSERT_TRUE(page.show());
        ASSERT_TRUE(page.focusLine());
        page.area->verticalScrollBar()->setValue(6);
        ASSERT_EQ(page.area->verticalScrollBar()->value(), 6);
        expectRingFollowed(page, "bl");
    }
}

// The ring goes as its line stops holding the focus: Tab moves it to the
// button under the line (inside the button's own edge), and the line going
// while it holds the focus leaves no ring behind.
TEST(FocusRing, TheRingGoesWithTheFocusAndWithTheLine) {
    FocusRing::install();
    RingedPage page(12, false, longOutcome, 420);
    ASSERT_TRUE(page.show());
    const QImage plain = page.render();
    ASSERT_TRUE(page.focusLine());
    const QImage lineRinged = page.render();
    QTest::keyClick(page.text, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page.below);
    EXPECT_FALSE(FocusRing::isMarked(page.text));
    EXPECT_TRUE(FocusRing::isMarked(page.below));
    const QImage buttonRinged = page.render();
    EXPECT_EQ(differingIn(plain, buttonRinged, page.inWindow(page.text).adjusted(-4, -4, 4, 4)), 0);
    EXPECT_GT(differingIn(lineRinged, buttonRinged, page.inWindow(page.below)), 0) << "the button shows no ring";

    ASSERT_TRUE(page.focusLine());
    delete page.line;
    page.text = nullptr;
    settleEvents();
    QWidget *focus = QApplication::focusWidget();
    for (const QWidget *ring : page.window.findChildren<QWidget *>(QStringLiteral("focusRing")))
        if (ring->isVisible()) EXPECT_TRUE(focus && ring->parentWidget() == focus) << "a ring stays without its line";
}
