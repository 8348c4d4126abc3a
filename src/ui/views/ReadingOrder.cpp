#include "ui/views/ReadingOrder.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace {

QWidget *deepestFocusProxy(const QWidget *widget) {
    QWidget *proxy = widget->focusProxy();
    while (proxy && proxy->focusProxy()) proxy = proxy->focusProxy();
    return proxy;
}

struct Stop {
    QWidget *widget;
    QRect rect;
};

// Whether `stop` lies on the line that `first`, its topmost control, starts.
bool onLineOf(const Stop &first, const Stop &stop) {
    return stop.rect.top() - first.rect.top() <= std::min(first.rect.height(), stop.rect.height()) / 2;
}

void sortIntoLines(QList<Stop> &stops) {
    // A container before what it holds when both start at one point.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) {
        return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
    });
    for (qsizetype start = 0; start < stops.size();) {
        qsizetype end = start + 1;
        while (end < stops.size() && onLineOf(stops[start], stops[end])) ++end;
        std::stable_sort(stops.begin() + start, stops.begin() + end,
                         [](const Stop &a, const Stop &b) { return a.rect.left() < b.rect.left(); });
        start = end;
    }
}

class Keeper final : public QObject {
public:
    explicit Keeper(QObject *parent) : QObject(parent) {}

    void add(QWidget *page) {
        m_pages.removeAll(nullptr);
        if (!m_pages.contains(page)) m_pages.append(page);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        // A key event goes up the parents when ignored: order the pages once, at the focused widget.
        if ((key != Qt::Key_Tab && key != Qt::Key_Backtab) || watched != QApplication::focusWidget()) return false;
        const QWidget *window = static_cast<QWidget *>(watched)->window();
        m_pages.removeAll(nullptr);
        for (const QPointer<QWidget> &page : std::as_const(m_pages))
            if (page && page->window() == window && page->isVisible()) ReadingOrder::apply(page);
        return false;
    }

private:
    QList<QPointer<QWidget>> m_pages;
};

QPointer<Keeper> &keeper() {
    static QPointer<Keeper> instance;
    return instance;
}

// Where places are read: the page, or what a scroll area inside it shows,
// measured from its content's corner so that scrolling moves nothing.
struct Frame {
    QWidget *base;
    QPoint offset;

    static Frame of(QWidget *page) { return {page, {}}; }
    static Frame of(QAbstractScrollArea *area) {
        auto *scroll = qobject_cast<QScrollArea *>(area);
        return {area->viewport(), scroll && scroll->widget() ? scroll->widget()->pos() : QPoint()};
    }
    QRect place(const QWidget *widget) const { return {widget->mapTo(base, QPoint(0, 0)) - offset, widget->size()}; }
};

struct Found {
    QWidget *widget;
    QList<QAbstractScrollArea *> areas;   // those between the page and it that show it, outermost first
};

QList<QAbstractScrollArea *> areasAround(QWidget *widget, const QWidget *page) {
    QList<QAbstractScrollArea *> areas;
    for (QWidget *child = widget, *parent = widget->parentWidget(); parent && child != page; child = parent, parent = parent->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(parent); area && child == area->viewport()) areas.prepend(area);
    return areas;
}

// Appends the controls of `found` (all shown in `frame`, `depth` areas down)
// to `ordered`: a scroll area inside reads as one block at its place, a list
// first and then what it shows.
void readInto(const Frame &frame, const QList<Found> &found, qsizetype depth, QList<QWidget *> &ordered) {
    QList<Stop> places;
    QHash<QAbstractScrollArea *, QList<Found>> inside;
    for (const Found &item : found) {
        if (item.areas.size() <= depth) continue;
        QAbstractScrollArea *area = item.areas[depth];
        if (!inside.contains(area)) places.append({area, frame.place(area)});
        inside[area].append(item);
    }
    for (const Found &item : found) {
        auto *area = qobject_cast<QAbstractScrollArea *>(item.widget);
        if (item.areas.size() <= depth && !(area && inside.contains(area))) places.append({item.widget, frame.place(item.widget)});
    }
    sortIntoLines(places);
    QSet<QWidget *> stops;
    for (const Found &item : found) stops.insert(item.widget);
    for (const Stop &place : std::as_const(places)) {
        auto *area = qobject_cast<QAbstractScrollArea *>(place.widget);
        if (!area || !inside.contains(area)) {
            ordered.append(place.widget);
            continue;
        }
        if (stops.contains(area)) ordered.append(area);
        readInto(Frame::of(area), inside.value(area), depth + 1, ordered);
    }
}

}

namespace ReadingOrder {

QList<QWidget *> stops(QWidget *page) {
    QWidget *window = page->window();
    QList<Found> found;
    QSet<const QWidget *> parts;   // the fields that spin boxes and the like hand their focus to
    // The focused widget reads at its place too, whatever its policy (a line
    // given the focus to be read): Tab goes on from there to the control below.
    const QWidget *focused = window->focusWidget();
    const auto widgets = page->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->window() != window ||
            ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus && widget != focused))
            continue;
        if (QWidget *proxy = deepestFocusProxy(widget)) {
            if (!widget->isAncestorOf(proxy)) continue;   // its focus goes elsewhere: that control is the stop
            parts.insert(proxy);
        }
        found.append({widget, areasAround(widget, page)});
    }
    found.removeIf([&parts](const Found &item) { return parts.contains(item.widget); });
    QList<QWidget *> ordered;
    ordered.reserve(found.size());
    readInto(Frame::of(page), found, 0, ordered);
    return ordered;
}

void apply(QWidget *page) {
    const auto ordered = stops(page);
    if (ordered.size() < 2) return;
    // The run starts where the page's earliest control in the chain stands: a
    // row made later sits at the chain's end, past what follows the page.
    const QSet<QWidget *> onPage(ordered.cbegin(), ordered.cend());
    QWidget *window = page->window();
    QWidget *earliest = window->nextInFocusChain();
    while (earliest != window && !onPage.contains(earliest)) earliest = earliest->nextInFocusChain();
    if (earliest != window && earliest != ordered.first()) QWidget::setTabOrder(earliest, ordered.first());
    // Each control goes right after the one before it; Qt leaves one that is there already.
    for (qsizetype i = 1; i < ordered.size(); ++i) QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

void follow(QWidget *page) {
    if (!page || !qApp) return;
    if (!keeper()) {
        keeper() = new Keeper(qApp);
        qApp->installEventFilter(keeper());
    }
    keeper()->add(page);
}

}
