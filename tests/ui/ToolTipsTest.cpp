// Tooltips that show a text whole wrap it inside the screen: words, lines and
// runs without spaces, whoever shows the tooltip.
#include "support/Settle.h"
#include "ui/views/ToolTips.h"

#include <QApplication>
#include <QHelpEvent>
#include <QListWidget>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A widget that shows a tooltip of its own making (as item delegates and chips do).
class OwnTip final : public QWidget {
public:
    QString tip;

protected:
    bool event(QEvent *event) override {
        if (event->type() != QEvent::ToolTip) return QWidget::event(event);
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
        return true;
    }
};

QWidget *tipLabel() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("qtooltip_label") && widget->isVisible()) return widget;
    return nullptr;
}

// The tooltip the mouse brings up over `point` of `widget`: its text as it reads, and whether it lies within the screen.
struct Shown {
    QString text;
    bool rich = false;
    bool inside = false;
};
Shown hover(QWidget *widget, QPoint point) {
    if (QWidget *shownBefore = tipLabel()) shownBefore->hide();   // at once: QToolTip::hideText lets it linger
    QHelpEvent event(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &event);
    Shown shown;
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    shown.rich = Qt::mightBeRichText(text);
    if (shown.rich) {
        QTextDocument document;
        document.setHtml(text);
        shown.text = document.toPlainText().remove(QChar(0x200B));
    } else {
        shown.text = text;
    }
    const QWidget *label = tipLabel();
    shown.inside = label && label->screen() && label->screen()->geometry().contains(label->geometry());
    QToolTip::hideText();
    return shown;
}

}

TEST(ToolTips, ATooltipWiderThanALineWrapsInsideTheScreen) {
    ToolTips::install();
    const QString run = QStringLiteral("Tolvaren") + QString(2000, QLatin1Char('x'));
    const QString words = QStringLiteral("App Store Connect couldn't read this build's crashes. ").repeated(20).trimmed();
    struct Case {
        const char *name;
        QString tip;
        bool wrapped;   // shown as wrapped markup, not as Qt shows plain text
    };
    const Case cases[] = {
        {"a name without spaces", run, true},
        {"a line and a summary without spaces", QStringLiteral("Focus Timer \u00B7 1.2 (45)\n") + run + QStringLiteral(" crashes."), true},
        {"words", words, true},
        {"a short tip", QStringLiteral("Delete event"), false},
        {"a text that looks like markup", QStringLiteral("<b>Focus</b> & Timer"), true},
    };
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *plain = new QWidget(&window);
    auto *own = new OwnTip;
    own->setParent(&window);
    auto *list = new QListWidget(&window);
    auto *item = new QListWidgetItem(QStringLiteral("row"), list);
    for (QWidget *widget : {plain, static_cast<QWidget *>(own), static_cast<QWidget *>(list)}) {
        widget->setMinimumHeight(60);
        column->addWidget(widget);
    }
    window.resize(400, 300);
    window.show();
    settleEvents();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plain->setToolTip(c.tip);
        own->tip = c.tip;
        item->setToolTip(c.tip);
        const QList<std::pair<const char *, Shown>> shown{
            {"a widget's tooltip", hover(plain, plain->rect().center())},
            {"a tooltip the widget shows itself", hover(own, own->rect().center())},
            {"an item's tooltip", hover(list->viewport(), list->visualItemRect(item).center())},
        };
        for (const auto &[where, tip] : shown) {
            SCOPED_TRACE(where);
            EXPECT_EQ(tip.text, c.tip);
            EXPECT_EQ(tip.rich, c.wrapped);
            EXPECT_TRUE(tip.inside);
        }
    }
    // Nothing to show: the event goes on up as Qt sends it, and no tooltip shows.
    plain->setToolTip(QString());
    EXPECT_TRUE(hover(plain, plain->rect().center()).text.isEmpty());
}
