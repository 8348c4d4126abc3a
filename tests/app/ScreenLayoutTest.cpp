// Every registered screen in the main window of the real app, at the window's
// smallest size and at the default 1200 × 780, each with the sidebar dragged
// as wide as it goes: no screen may need more width than the detail column
// has (its controls would be squeezed), no visible widget may be cut off,
// neither by the width of the page or screen it sits in nor by the card or row
// that holds it, and no label's text may run past its edge. Screens show their filled state
// where it matters: Keyword Opportunity after a run, Analytics, Conversion
// Funnel and Crashes with figures from fake servers, Reviews with a replied
// review selected and the model's draft buttons, Simulator Tools with
// devices, on each of its tabs, In-App Events with its events, TestFlight with many groups and a group whose
// testers couldn't be read, Keyword Research after a search. A screen opened
// at 1200 × 780 is also shrunk to the smallest size and grown back: it must
// fit at each step, not keep the layout of the width it opened at. The same
// walk runs twice more with 2,000-character names from the store and the fake
// servers (App Store Connect's apps on Home, Submissions and Analytics among
// them, and the apps and products of Home's subscriptions report) and a 2,000-character text typed into every field, once as one run
// without a place to wrap and once as words: no page wider than its viewport,
// no control out of reach, and every text cut with "…" whole in the tooltip
// the mouse brings up. A Launch Checklist item is added through the screen. On every
// scrolling page the wheel over a control without focus leaves the control
// alone and scrolls the page. A third walk Tabs from the sidebar through every
// screen and state as it opens at either size: the focus follows the reading
// order of the page.
// TOLVAREN_SCREENSHOT_DIR=<folder> keeps a PNG of each screen at each size.
#include "../analytics/CrashFixture.h"
#include "ReportFixtures.h"
#include "../launch/PreFlightFixture.h"
#include "../launch/TestFlightFixture.h"
#include "ai/FakeModel.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/views/AnalyticsView.h"
#include "analytics/views/ConversionFunnelView.h"
#include "analytics/views/CrashesView.h"
#include "app/ShellModules.h"
#include "app/views/MainWindow.h"
#include "app/views/Sidebar.h"
#include "app/views/TolvarenApp.h"
#include "dashboard/DashboardLoader.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/views/DashboardView.h"
#include "pricing/views/SubscriptionsCard.h"
#include "launch/views/LaunchChecklistView.h"
#include "launch/views/SubmissionsView.h"
#include "launch/views/PreFlightView.h"
#include "launch/PreFlightPublishModel.h"
#include "listing/ASCPullSheetModel.h"
#include "listing/ASCSyncSheetModel.h"
#include "listing/views/ASCPullSheet.h"
#include "listing/views/ASCSyncSheet.h"
#include "listing/views/MetadataEditorView.h"
#include "site/SiteEdits.h"
#include "site/views/BlogPostEditor.h"
#include "site/views/DocPageEditor.h"
#include "store/MetadataDraft.h"
#include "ui/LiveStatsModel.h"
#include "platform/Keychain.h"
#include "reviews/ReviewDetailModel.h"
#include "reviews/views/ReviewDetailView.h"
#include "reviews/views/ReviewsView.h"
#include "events/views/AppEventsView.h"
#include "events/views/CustomProductPagesView.h"
#include "events/EventSheetModel.h"
#include "events/views/EventDetailSheet.h"
#include "events/views/EventIdentityTab.h"
#include "launch/views/TestFlightView.h"
#include "launch/views/TestersPanel.h"
#include "launch/views/AddTesterSheet.h"
#include "launch/views/BuildsPanel.h"
#include "launch/views/PromoteBuildSheet.h"
#include "connect/RequestAllowance.h"
#include "search/KeywordRankScheduler.h"
#include "search/SearchKeys.h"
#include "search/views/KeywordOpportunityView.h"
#include "search/views/KeywordResearchView.h"
#include "simulator/SimulatorCompanionModel.h"
#include "simulator/views/SimulatorCompanionView.h"
#include "store/IconProject.h"
#include "studio/IconLabModel.h"
#include "studio/views/IconLabView.h"
#include "studio/ScreenshotUploadModel.h"
#include "studio/views/ScreenshotUploadSheet.h"
#include "connect/ASCService.h"
#include "support/InChildProcess.h"
#include "store/ObjectStore.h"
#include "store/PromoCodeBatch.h"
#include "store/PromoGraphicProject.h"
#include "store/SavedKeyword.h"
#include "store/ScreenshotProject.h"
#include "store/SiteProject.h"
#include "support/FakeTool.h"
#include "support/FixedClock.h"
#include "support/FocusWalk.h"
#include "support/KeyringService.h"
#include "support/Screenshot.h"
#include "support/Temp.h"
#include "support/ResendAnswers.h"
#include "support/UnansweredWaits.h"
#include "support/Wheel.h"
#include "support/Patience.h"
#include "support/Settle.h"
#include "ui/CredentialsStore.h"
#include "ui/SidebarSelectionStore.h"
#include "connect/UnansweredWrite.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/views/ElidingComboBox.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/FocusRing.h"
#include "ui/views/SheetFit.h"
#include "ui/views/WrappingLabel.h"
#include "ui/views/WheelRouting.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QHash>
#include <QListView>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QTextEdit>
#include <QUrlQuery>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QScreen>
#include <QToolTip>
#include <QHelpEvent>
#include <QApplication>
#include <QToolButton>
#include <QUuid>
#include <QScopeGuard>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace crashfixture;

namespace {

void settle() { settleEvents(); }

// How this walk gives every name and typed text: as it is, or 2,000 characters
// long, the start followed by one run without a place to wrap or by words.
enum class Names { plain, unbroken, spaced };
Names names = Names::plain;
bool longNames = false;   // names != Names::plain
// Whether this walk Tabs through the screens instead of measuring them.
bool tabWalks = false;

// `start` and then 2,000 characters in all: one run without a place to wrap
// in the walk of such names, words in the others.
QString longText(const QString &start) {
    QString text = start + QLatin1Char(' ');
    while (text.size() < 2000) text += names == Names::unbroken ? QStringLiteral("Lengthy") : QStringLiteral("Lengthy ");
    return text.left(2000);
}

// `start` and then one run without a place to wrap, 2,000 characters in all:
// what a service's answer may quote (a token, a path), in every walk.
QString unbrokenText(const QString &start) {
    QString text = start + QLatin1Char(' ');
    while (text.size() < 2000) text += QStringLiteral("Lengthy");
    return text.left(2000);
}

QString named(const QString &plain) { return longNames ? longText(plain) : plain; }
QString named(const char *plain) { return named(QString::fromUtf8(plain)); }

// Screens built as the app builds them reach for the real services when a
// text is typed; every request to a host other than this machine's goes to a
// closed port here and fails at once.
class LoopbackOnly final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
        const QString host = query.peerHostName();
        if (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"))
            return {QNetworkProxy::NoProxy};
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9)};
    }
};

// Types a 2,000-character text into every field of `screen` the user may
// type in; returns what puts the texts back as they were (a credentials form
// with edits not saved would hold the window on its screen).
std::function<void()> typeLongTexts(QWidget *screen) {
    const QString text = named("Typed");
    QList<std::pair<QPointer<QLineEdit>, QString>> lines;
    QList<std::pair<QPointer<QPlainTextEdit>, QString>> plains;
    QList<std::pair<QPointer<QTextEdit>, QString>> rich;
    for (auto *field : screen->findChildren<QLineEdit *>()) {
        if (!field->isVisible() || !field->isEnabled() || field->isReadOnly()) continue;
        if (qobject_cast<QAbstractSpinBox *>(field->parentWidget()) || qobject_cast<QComboBox *>(field->parentWidget())) continue;
        lines.append({field, field->text()});
        field->selectAll();
        field->insert(text);
    }
    for (auto *field : screen->findChildren<QPlainTextEdit *>())
        if (field->isVisible() && field->isEnabled() && !field->isReadOnly()) {
            plains.append({field, field->toPlainText()});
            field->setPlainText(text);
        }
    for (auto *field : screen->findChildren<QTextEdit *>())
        if (field->isVisible() && field->isEnabled() && !field->isReadOnly()) {
            rich.append({field, field->toPlainText()});
            field->setPlainText(text);
        }
    settle();
    return [lines, plains, rich] {
        for (const auto &[field, before] : lines)
            if (field) {
                field->selectAll();
                field->insert(before);
            }
        for (const auto &[field, before] : plains)
            if (field) field->setPlainText(before);
        for (const auto &[field, before] : rich)
            if (field) field->setPlainText(before);
        settle();
    };
}

QString describe(const QWidget *widget) {
    QString text;
    if (auto *label = qobject_cast<const QLabel *>(widget)) text = label->text();
    else if (auto *button = qobject_cast<const QAbstractButton *>(widget)) text = button->text();
    else if (auto *combo = qobject_cast<const QComboBox *>(widget)) text = combo->currentText();
    if (text.isEmpty()) text = widget->accessibleName();
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
    if (!text.isEmpty()) name += QStringLiteral(" \"%1\"").arg(text.left(40).simplified());
    return name;
}

// The viewport of a list, table or text, or of a scroll area inside another,
// that scrolls sideways: what lies outside it is reachable. A screen's page
// itself must fit its width.
bool scrollsSideways(const QWidget *widget) {
    auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
    if (!area || area->viewport() != widget || area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) return false;
    if (!qobject_cast<const QScrollArea *>(area)) return true;
    for (const QWidget *parent = area->parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<const QScrollArea *>(parent)) return true;
    return false;
}

bool isViewport(const QWidget *widget) {
    auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// The frame parts of scroll areas, not content.
bool isChrome(const QWidget *widget) {
    return qobject_cast<const QScrollBar *>(widget) || widget->objectName().startsWith(QLatin1String("qt_scrollarea_"));
}

// How much of a label's text runs past its right edge (0: none): a line too
// long for a label that doesn't wrap, or a run without a place to wrap in one
// that wraps at words. An ElidingLabel cuts its own text with "…" and a
// WrappingLabel breaks such a run.
int cutText(QLabel *label) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return 0;
    if (qobject_cast<const ElidingLabel *>(label)) return 0;
    const int room = label->contentsRect().width() - 2 * label->margin() - (label->indent() > 0 ? label->indent() : 0);
    if (qobject_cast<const WrappingLabel *>(label)) {
        // A selectable text is drawn from QLabel's own document, laid out as painted; any other the
        // label draws itself, breaking runs (QLabel makes a document too once the label has had the focus).
        auto *document = label->findChild<QTextDocument *>();
        if (!document || !(label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)))
            return 0;
        label->grab();
        return std::max(0, int(std::ceil(document->size().width())) - room - 1);
    }
    QString text = label->text();
    if (label->wordWrap()) {
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) return 0;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        qreal widest = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        return std::max(0, int(std::ceil(widest)) - room - 1);
    }
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setHtml(text);
        text = document.toPlainText();
    }
    int widest = 0;
    for (const auto &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    return std::max(0, widest - room - 1);
}

// Every label of `screen` whose text wraps inside a word: a heading or a
// label ("App", "Pricing") given less width than its word takes breaks it
// letters apart. A run longer than the few letters a wrapping label asks room
// for (a hash, a token, a name without spaces) may break anywhere, and does
// so after a hyphen or a slash.
QStringList brokenWords(QWidget *screen) {
    QStringList found;
    for (auto *label : screen->findChildren<QLabel *>()) {
        if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull()) continue;
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) continue;
        const QString text = label->text();
        const int room = label->contentsRect().width() - 2 * label->margin() - (label->indent() > 0 ? label->indent() : 0);
        QString shown = text;
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(shown, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QList<int> breaks;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, room));
            if (line.textStart() > 0) breaks.append(line.textStart());
        }
        layout.endLayout();
        const QFontMetricsF metrics(label->font());
        for (const int at : std::as_const(breaks)) {
            if (at >= text.size() || text[at - 1].isSpace() || text[at].isSpace() || QStringLiteral("-/\u2013\u2014").contains(text[at - 1])) continue;
            qsizetype start = at, end = at;
            while (start > 0 && !text[start - 1].isSpace()) --start;
            while (end < text.size() && !text[end].isSpace()) ++end;
            const QString word = text.mid(start, end - start);
            if (metrics.horizontalAdvance(word) > metrics.averageCharWidth() * WrappingLabel::runLetters) continue;
            found.append(QStringLiteral("%1: \"%2\" breaks as \"%3 / %4\" in %5 px of the %6 it takes")
                             .arg(describe(label), word, text.mid(start, at - start), text.mid(at, end - at))
                             .arg(room)
                             .arg(metrics.horizontalAdvance(word), 0, 'f', 1));
        }
    }
    return found;
}

// How much of a combo box's choice its edit field cuts off mid-letter (0:
// none); an ElidingComboBox ends a choice that doesn't fit in "…".
int cutChoice(const QComboBox *combo) {
    if (combo->isEditable() || combo->currentText().isEmpty() || qobject_cast<const ElidingComboBox *>(combo)) return 0;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.currentText = combo->currentText();
    option.currentIcon = combo->itemIcon(combo->currentIndex());
    option.iconSize = combo->iconSize();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
    return std::max(0, combo->fontMetrics().horizontalAdvance(combo->currentText()) + icon - field.width() + 2);
}

// The tooltip the mouse over `widget` brings up: the mouse reaches the first
// widget up from it that doesn't let it through, and the help event goes up
// from there until a widget answers it. Its text as it reads (without the
// unseen places to break a line that a tooltip wrapping a long run holds);
// `cut` tells how much wider than its screen it is (Qt cuts it at the edge).
QString toolTipOver(QWidget *widget, int *cut = nullptr) {
    QWidget *target = widget;
    while (target && target->testAttribute(Qt::WA_TransparentForMouseEvents)) target = target->parentWidget();
    if (!target) return {};
    QToolTip::hideText();
    const QPoint at = widget->mapTo(target->window(), widget->rect().center()) - target->mapTo(target->window(), QPoint(0, 0));
    QHelpEvent event(QEvent::ToolTip, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
    if (cut) {
        *cut = 0;
        for (QWidget *tip : QApplication::topLevelWidgets())
            if (tip->objectName() == QStringLiteral("qtooltip_label") && tip->isVisible() && tip->screen())
                *cut = std::max(0, tip->width() - tip->screen()->geometry().width());
    }
    QToolTip::hideText();
    if (!Qt::mightBeRichText(shown)) return shown;
    QTextDocument document;
    document.setHtml(shown);
    return document.toPlainText().remove(QChar(0x200B));
}

// Every text of `screen` cut to its place that doesn't say so with "…" or
// that the mouse can't read whole in a tooltip: eliding labels and pickers,
// and buttons narrower than their text.
QStringList unreadableCuts(QWidget *screen) {
    QStringList found;
    const QChar ellipsis(0x2026);
    // A text shortened before it was shown (ending in "…" itself) is whole in the tooltip when every part of it is.
    const auto wholeIn = [ellipsis](const QString &tip, const QString &whole) {
        const auto parts = whole.split(ellipsis, Qt::SkipEmptyParts);
        return !tip.isEmpty() && std::all_of(parts.cbegin(), parts.cend(), [&](const QString &part) { return tip.simplified().contains(part.simplified()); });
    };
    for (auto *label : screen->findChildren<ElidingLabel *>()) {
        if (!label->isVisible() || label->text().count(ellipsis) <= label->fullText().count(ellipsis)) continue;
        int cut = 0;
        if (!wholeIn(toolTipOver(label, &cut), label->fullText()))
            found.append(QStringLiteral("%1: cut with \u2026 but no tooltip holds the whole text").arg(describe(label)));
        else if (cut > 0)
            found.append(QStringLiteral("%1: its tooltip is %2 px wider than the screen").arg(describe(label)).arg(cut));
    }
    for (auto *combo : screen->findChildren<ElidingComboBox *>()) {
        if (!combo->isVisible() || combo->shownText() == combo->currentText()) continue;
        if (!combo->shownText().contains(ellipsis)) found.append(QStringLiteral("%1: choice cut without \u2026").arg(describe(combo)));
        else if (!wholeIn(toolTipOver(combo), combo->currentText()))
            found.append(QStringLiteral("%1: choice cut with \u2026 but no tooltip holds it whole").arg(describe(combo)));
    }
    for (auto *button : screen->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || button->text().isEmpty() || button->layout()) continue;
        if (!qobject_cast<QPushButton *>(button) && !qobject_cast<QToolButton *>(button)) continue;
        if (button->width() + 1 < button->sizeHint().width())
            found.append(QStringLiteral("%1: %2 px wide, its text needs %3").arg(describe(button)).arg(button->width()).arg(button->sizeHint().width()));
    }
    return found;
}

// Every page of `screen` (a scroll area not inside another) whose content is
// wider than its viewport: the page would scroll sideways, or cut.
QStringList widePages(QWidget *screen) {
    QStringList found;
    for (auto *area : screen->findChildren<QScrollArea *>()) {
        if (!area->isVisible() || !area->widget()) continue;
        bool inner = false;
        for (QWidget *parent = area->parentWidget(); parent && !inner; parent = parent->parentWidget())
            inner = qobject_cast<QAbstractScrollArea *>(parent) != nullptr;
        if (!inner && area->widget()->width() > area->viewport()->width() + 1)
            found.append(QStringLiteral("%1: a page %2 px wide in a viewport of %3").arg(describe(area)).arg(area->widget()->width()).arg(area->viewport()->width()));
    }
    return found;
}

// Every visible widget of `screen` that something cuts off, with what cuts it.
// Drop-downs whose list opens wider than the window: a long choice is cut in
// the list, never widens it past the window it opens from.
QStringList wideDropDowns(QWidget *screen) {
    QStringList found;
    for (auto *combo : screen->findChildren<QComboBox *>()) {
        if (!combo->isVisible() || !combo->isEnabled() || combo->count() == 0) continue;
        // As wide as the box, or half the window where the box is narrower.
        const int most = std::max(combo->width(), screen->window()->width() / 2) + 2;
        combo->showPopup();
        settle();
        int width = 0;
        if (auto *picker = qobject_cast<AppPickerComboBox *>(combo)) width = picker->popup() ? picker->popup()->width() : 0;
        else if (combo->view()->window() != combo->window()) width = combo->view()->window()->width();
        combo->hidePopup();
        settle();
        if (width > most)
            found.append(QStringLiteral("%1: its list opens %2 px wide beside a box of %3 in a window of %4")
                             .arg(describe(combo).left(80))
                             .arg(width)
                             .arg(combo->width())
                             .arg(screen->window()->width()));
    }
    return found;
}

QStringList cutOff(QWidget *screen) {
    QStringList found;
    QSet<const QWidget *> cut;   // reported already: what lies inside them is cut with them
    const auto widgets = screen->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->window() != screen->window() || widget->width() <= 0 || widget->height() <= 0)
            continue;
        if (isChrome(widget)) continue;
        if (std::any_of(cut.cbegin(), cut.cend(), [widget](const QWidget *outer) { return outer->isAncestorOf(widget); })) continue;
        if (auto *combo = qobject_cast<QComboBox *>(widget); combo && cutChoice(combo) > 0) {
            found.append(QStringLiteral("%1: choice cut by %2 px").arg(describe(widget)).arg(cutChoice(combo)));
            continue;
        }
        if (auto *label = qobject_cast<QLabel *>(widget); label && cutText(label) > 0) {
            found.append(QStringLiteral("%1: text cut by %2 px").arg(describe(widget)).arg(cutText(label)));
            continue;
        }
        // Up the parents to the screen: the first that doesn't hold the widget's whole width cuts it.
        QRect rect = widget->rect();
        bool scrolled = false;   // past a viewport, heights are the page's: it scrolls
        for (QWidget *child = widget, *parent = widget->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
            rect.translate(child->pos());
            if (scrollsSideways(parent)) break;
            scrolled = scrolled || isViewport(parent);
            const bool cutSideways = rect.left() < -1 || rect.right() > parent->width();
            const bool cutBelow = !scrolled && rect.bottom() > parent->height();
            if (cutSideways || cutBelow) {
                found.append(QStringLiteral("%1 [%2,%3 %4×%5] cut by %6 (%7×%8)")
                                 .arg(describe(widget))
                                 .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
                                 .arg(describe(parent)).arg(parent->width()).arg(parent->height()));
                cut.insert(widget);
                break;
            }
            if (parent == screen) break;
        }
    }
    return found;
}

// With EXPLAIN set, a cut screen prints its layouts' minimum widths, from the
// page down to the items that are 100 px wide or more: where the width goes.
void explain(QLayout *layout, int depth);

void explain(QWidget *widget, int depth) {
    if (depth > 16) return;
    if (auto *area = qobject_cast<QScrollArea *>(widget); area && area->widget()) widget = area->widget();
    fprintf(stderr, "%*s%s: min %d\n", depth * 2, "", qPrintable(describe(widget).left(60)), widget->minimumSizeHint().width());
    if (widget->layout()) explain(widget->layout(), depth + 1);
    else
        for (auto *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && child->minimumSizeHint().width() >= 100) explain(child, depth + 1);
}

void explain(QLayout *layout, int depth) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->isEmpty() || item->minimumSize().width() < 100) continue;
        if (item->widget()) explain(item->widget(), depth);
        else if (item->layout()) {
            fprintf(stderr, "%*s%s: min %d\n", depth * 2, "", item->layout()->metaObject()->className(), item->minimumSize().width());
            explain(item->layout(), depth + 1);
        }
    }
}

// What a wheel control shows, to see that a turn didn't change it.
QString valueOf(QWidget *control) {
    if (auto *combo = qobject_cast<QComboBox *>(control)) return QString::number(combo->currentIndex());
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control)) return spin->text();
    if (auto *slider = qobject_cast<QAbstractSlider *>(control)) return QString::number(slider->value());
    if (auto *tabs = qobject_cast<QTabBar *>(control)) return QString::number(tabs->currentIndex());
    return {};
}

// Turns the wheel over every control of a scrolling page that has no focus:
// nothing changes, and the page moves when it can.
QStringList wheelTakers(QWidget *screen) {
    QStringList found;
    // Turning the wheel lets events run, which may delete a widget of the page (a status card
    // replaced, a row made again): each is checked through a guard.
    QList<QPointer<QWidget>> widgets;
    for (QWidget *widget : screen->findChildren<QWidget *>()) widgets.append(widget);
    for (const QPointer<QWidget> &guarded : widgets) {
        QWidget *control = guarded.data();
        if (!control || !control->isVisible() || !WheelRouting::isWheelControl(control) || !control->isEnabled()) continue;
        QScrollArea *page = nullptr;
        for (QWidget *parent = control->parentWidget(); parent && !page; parent = parent->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(parent); area && area->verticalScrollBar()->maximum() > 0) page = area;
        if (!page) continue;
        QPointer<QScrollArea> pageGuard(page);
        page->ensureWidgetVisible(control, 0, 0);
        settle();
        if (!guarded || !pageGuard) continue;
        QWidget *window = control->window();
        const QPoint at = control->mapTo(window, control->rect().center());
        QWidget *under = window->childAt(at);
        if (!page->viewport()->rect().contains(page->viewport()->mapFrom(window, at)) || (under != control && !control->isAncestorOf(under)))
            continue;   // covered or cut by an inner area: the turn would not reach it
        if (control->hasFocus()) control->clearFocus();
        auto *bar = page->verticalScrollBar();
        const int before = bar->value();
        const bool down = before < bar->maximum();
        const QString value = valueOf(control);
        Wheel::turnAt(window, at, down ? -1 : 1);
        if (!guarded || !pageGuard) continue;
        QString problem;
        if (valueOf(control) != value) problem = QStringLiteral("changed from %1 to %2").arg(value, valueOf(control));
        else if (control->hasFocus()) problem = QStringLiteral("took the focus");
        else if (bar->value() == before) problem = QStringLiteral("kept the page from scrolling");
        if (!problem.isEmpty()) found.append(describe(control) + QStringLiteral(": ") + problem);
    }
    return found;
}

const char *kDescriptions[] = {
    "Build a daily routine with a gentle habit tracker. Log your mood, keep a gratitude journal and review weekly streaks.",
    "The habit tracker for focused people. Plan your morning routine, track water intake and meditation minutes.",
    "Mood tracker and gratitude journal in one. Spot patterns in your sleep, energy and meditation minutes.",
};

constexpr int savedKeywordCount = 2027;

// Records that fill the project screens: drafts, competitors with snapshots, and one project of each kind.
void seed(ObjectStore &store) {
    const auto now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 3; ++i) {
        auto draft = MetadataDraft::create(named(QStringLiteral("Spring release with a rather long project name %1").arg(i)));
        draft.appName = named("Calm Habits: Daily Routine Planner");
        draft.subtitle = QStringLiteral("Simple daily planner");
        draft.keywords = QStringLiteral("planner,routine,reminders");
        draft.updatedAt = now.addSecs(-600 * i);
        ASSERT_FALSE(store.insert(draft).has_value());
    }
    const char *names[] = {"Streaks Daily", "Bloom Habit Coach and Mood Journal for Everyone", "Moodwise Journal"};
    for (int i = 0; i < 3; ++i) {
        auto competitor = TrackedCompetitor::create(100 + i, QStringLiteral("com.example.app%1").arg(i), named(names[i]),
                                                    QStringLiteral("us"), named("Example Seller"));
        ASSERT_FALSE(store.insert(competitor).has_value());
        CompetitorSnapshot snapshot;
        snapshot.appDescription = QString::fromUtf8(kDescriptions[i]);
        snapshot.competitor = competitor.id;
        ASSERT_FALSE(store.insert(snapshot).has_value());
    }
    auto site = SiteProject::create(named("Calm Habits site"));
    auto icon = IconProject::create(named("Calm Habits icon"));
    auto screenshots = ScreenshotProject::create(named("Calm Habits screenshots"));
    auto promo = PromoGraphicProject::create(named("Calm Habits launch"));
    auto batch = PromoCodeBatch::create(named("Launch week reviewers"));
    auto keyword = SavedKeyword::create(named("habit tracker"), QStringLiteral("us"), 40, 70, 3, 120, 4.5, {named("habit")},
                                        {named("Streaks Daily")});
    ASSERT_FALSE(store.insert(site).has_value());
    ASSERT_FALSE(store.insert(icon).has_value());
    ASSERT_FALSE(store.insert(screenshots).has_value());
    ASSERT_FALSE(store.insert(promo).has_value());
    ASSERT_FALSE(store.insert(batch).has_value());
    ASSERT_FALSE(store.insert(keyword).has_value());
    // A large account's keywords: Keyword Research makes rows only for those in view.
    QList<SavedKeyword> many;
    for (int i = 1; i < savedKeywordCount; ++i) {
        many.append(SavedKeyword::create(QStringLiteral("keyword %1").arg(i), QStringLiteral("us"), 40, 60, 3, 250, 4.4, {}, {}));
        many.last().savedAt = now.addSecs(-60 * i);
    }
    ASSERT_FALSE(store.insert(many).has_value());
}

// What the user does to press `control` on a scrolling page: the page brought
// to it, then a click (which gives it the focus, as the mouse does).
void press(QWidget *control) {
    for (QWidget *parent = control->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *page = qobject_cast<QScrollArea *>(parent); page && page->widget() && page->widget()->isAncestorOf(control))
            page->ensureWidgetVisible(control);
    settle();
    QTest::mouseClick(control, Qt::LeftButton);
}

// The same for a control of rows that are made again as the page reads back
// what it holds: `find` gives it once the page has settled, and it is pressed
// before anything can make it again.
void press(const std::function<QWidget *()> &find) {
    settle();
    QWidget *control = find();
    ASSERT_TRUE(control);
    for (QWidget *parent = control->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *page = qobject_cast<QScrollArea *>(parent); page && page->widget() && page->widget()->isAncestorOf(control))
            page->ensureWidgetVisible(control);
    QTest::mouseClick(control, Qt::LeftButton);
}

// The open question (a message box) answered with the button of `role`. As
// a window manager does, the window under the question is made active again
// once the question has closed (after its answer has started what it asked).
void answer(QMessageBox::ButtonRole role) {
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; }, patientMs));
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    const QPointer<QWidget> under = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    for (auto *button : box->buttons())
        if (box->buttonRole(button) == role) {
            button->click();
            if (under) under->activateWindow();
            return;
        }
    ADD_FAILURE() << "no button of role " << int(role) << " in \"" << box->text().toStdString() << "\"";
}

// What the labels of `root`'s window, and of the window open over it, say.
QHash<const QLabel *, QString> labelTexts(QWidget *root) {
    QList<QWidget *> windows{root->window()};
    if (QWidget *modal = QApplication::activeModalWidget()) windows.append(modal);
    QHash<const QLabel *, QString> texts;
    for (QWidget *window : windows)
        for (auto *label : window->findChildren<QLabel *>())
            if (label->isVisible()) texts.insert(label, label->text());
    return texts;
}

// The line that has come to tell how a write ended (that App Store Connect
// didn't answer, what it may have done, then what the read back showed; or
// what it made or refused): a shown label of `root`'s window, or of the
// window open over it, that `says` so and said something else `before`;
// nullptr while none does.
QLabel *outcomeLine(QWidget *root, const QHash<const QLabel *, QString> &before, const QString &says) {
    const auto now = labelTexts(root);
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        // An unanswered write's line, or (read back without it) its watch's.
        if ((it.value().contains(says) ||
             (says == QStringLiteral("didn't answer") && it.value().contains(QStringLiteral("App Store Connect doesn't show")))) &&
            before.value(it.key()) != it.value())
            return const_cast<QLabel *>(it.key());
    return nullptr;
}

// Whether `line` shows in its window and on its page: its top inside the
// viewport, and all of it unless it is taller than the viewport.
QString outOfView(QWidget *line) {
    if (!line->isVisible()) return QStringLiteral("it is hidden");
    QWidget *window = line->window();
    const QRect inWindow(line->mapTo(window, QPoint(0, 0)), line->size());
    if (!window->rect().contains(inWindow.topLeft())) return QStringLiteral("it lies outside its window");
    QScrollArea *page = nullptr;
    for (QWidget *parent = line->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(parent); area && area->widget() && area->widget()->isAncestorOf(line)) page = area;
    if (!page) return {};
    const QRect shown(line->mapTo(page->viewport(), QPoint(0, 0)), line->size());
    const int height = page->viewport()->height();
    if (shown.top() < 0 || shown.top() >= height || (shown.height() <= height && shown.bottom() >= height))
        return QStringLiteral("it lies at %1..%2 on a page showing 0..%3").arg(shown.top()).arg(shown.bottom()).arg(height);
    return {};
}

// The fake peers of the screens that show figures.
struct Peers {
    TestDefaults defaults;
    AscFakeServer salesAsc;
    FakeServer rates;
    AscFakeServer funnelAsc;
    AnalyticsReportsFake funnelReports{funnelAsc};
    AscFakeServer newFunnelAsc;   // an app whose analytics reports aren't enabled yet: the funnel offers Enable
    AnalyticsReportsFake newFunnelReports{newFunnelAsc};
    CrashServers crashes;
    AscFakeServer reviewsAsc;
    AscFakeServer testFlightAsc;
    AscFakeServer eventsAsc;
    AscFakeServer pagesAsc;   // an app with custom product pages to delete
    AscFakeServer appsAsc;   // an account of several apps, for Home and Submissions
    AscFakeServer testersAsc;
    AscFakeServer uploadAsc;   // the screenshot upload sheet's: its apps fail with a reason of several lines
    // A release ready to submit in a store of its own, for Pre-Flight Check's Publish card.
    TempFolder releaseFolder;
    ObjectStore releaseStore;
    AscFakeServer releaseAsc;
    AscFakeServer pushAsc;   // the listing push sheet's account: an app with a version to edit
    LiveStatsModel stats{&defaults.defaults};
    LiveStatsRefresher refresher{stats, LiveStatsRefresher::Options{appsAsc.url(), &defaults.defaults, nullptr, nullptr}};
    FakeServer appStore;
    // The rank refresh Keyword Research speaks of, over these defaults.
    KeywordRankScheduler rankScheduler{&defaults.defaults, nullptr, nullptr, nullptr};
    FakeModel ai{"Thank you for the kind words!"};
    QString keyringService = testKeyringService();
    CredentialsStore credentials{defaults.defaults, keyringService};
    FakeTool xcrun{QStringLiteral("xcrun"),
                   {.stdoutText = R"json({"devices":{
                       "com.apple.CoreSimulator.SimRuntime.iOS-18-2":[
                         {"udid":"A","name":"iPhone 16 Pro Max","state":"Booted","isAvailable":true},
                         {"udid":"B","name":"iPad Pro 13-inch (M4) with a long name","state":"Shutdown","isAvailable":true}]}})json"}};

    Peers() {
        salesAsc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("111", named("Focus Timer Pro for Professionals")), appItem("222", named("Tally Counter"))})));
        rates.on("GET", "/latest", FakeServer::json(R"({"base":"USD","date":"2024-05-10","rates":{"EUR":0.9}})"));
        AnalyticsModel::saveCachedPoints(testCredentials(), monthOfSales(named("Focus Timer Pro for Professionals")), QDateTime::currentDateTimeUtc(), &defaults.defaults);

        funnelAsc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", named("Focus Timer Pro for Professionals"))})));
        funnelReports.funnelFortnight(90000, 12000, 2000);   // wide figures
        newFunnelAsc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", named("Focus Timer Pro for Professionals"))})));
        newFunnelReports.noRequest();
        newFunnelAsc.on("POST", "/v1/analyticsReportRequests",
                        FakeServer::json(R"({"data":{"type":"analyticsReportRequests","id":"req9","attributes":{"accessType":"ONGOING"}}})", 201));

        reviewsAsc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("r1", named("Focus Timer Pro for Professionals"))})));
        serveTestFlight();
        serveTesters();
        serveAccount();
        serveEvents();
        servePages();
        serveSearches();
        keepPartialPass();
        reviewsAsc.on("GET", "/v1/apps/r1/customerReviews", FakeServer::json(repliedReviews()));
        // Each review's own response, as a write to it is read back.
        reviewsAsc.on("GET", "/v1/customerReviews/v1/response",
                      FakeServer::json(QJsonDocument(QJsonObject{{"data", QJsonObject{{"type", "customerReviewResponses"}, {"id", "p1"},
                                                                     {"attributes", QJsonObject{{"responseBody", "Thanks! Sync is faster in the next release."},
                                                                                                {"state", "PUBLISHED"}}}}}})
                                           .toJson(QJsonDocument::Compact)));
        reviewsAsc.on("GET", "/v1/customerReviews/v2/response", FakeServer::json(R"({"data":null})"));
        EXPECT_FALSE(releaseStore.open(releaseFolder.path(QStringLiteral("Tolvaren.sqlite"))));
        PreFlightFixture::fillCompleteStore(releaseStore);
        serveRelease();
        servePush();
        const QJsonObject refusal{{"status", "503"}, {"code", "SERVICE_UNAVAILABLE"}, {"title", "The service is unavailable."},
                                  {"detail", QStringLiteral("App Store Connect is being updated and can't list your apps right now. ").repeated(4)}};
        uploadAsc.on("GET", "/v1/apps", FakeServer::json(QJsonDocument(QJsonObject{{"errors", QJsonArray{refusal}}}).toJson(), 503));
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        credentials.setCredentials(testCredentials());
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    }
    ~Peers() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(keyringService, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }

    // Two reviews, the newest (selected when the list loads) with a published
    // reply, from a territory whose language the model knows, under a long
    // name, with a body of several paragraphs: the detail pane shows every
    // action it has and a body many lines high.
    static QByteArray repliedReviews() {
        const QString created = QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate);
        const auto review = [&](const char *id, int rating, const QString &title, const QString &nickname) {
            return QJsonObject{{"type", "customerReviews"}, {"id", id},
                               {"attributes", QJsonObject{{"rating", rating}, {"title", title},
                                                          {"body", "Does what it says. The widgets are lovely, but the sync between "
                                                                   "my phone and my tablet takes a while after each session.\n\n"
                                                                   "I use it every morning for two blocks of deep work and one of "
                                                                   "email, and the statistics page tells me more than I expected: "
                                                                   "which days go well, which hours slip away, how long a break "
                                                                   "really lasts. The sounds are calm and the timer never drifts.\n\n"
                                                                   "Two wishes: let me name a session before it starts, and keep "
                                                                   "the widget in step with the app when a session ends early. "
                                                                   "With those I would give it five stars without a second thought."},
                                                          {"reviewerNickname", nickname}, {"createdDate", created}, {"territory", "DEU"}}}};
        };
        QJsonObject replied = review("v1", 4, named("Great timer, slow sync"), named("angry_user_with_a_very_long_nickname_2026"));
        replied.insert("relationships", QJsonObject{{"response", QJsonObject{{"data", QJsonObject{{"type", "customerReviewResponses"}, {"id", "p1"}}}}}});
        const QJsonObject response{{"type", "customerReviewResponses"}, {"id", "p1"},
                                   {"attributes", QJsonObject{{"responseBody", "Thanks! Sync is faster in the next release."},
                                                              {"lastModifiedDate", created}, {"state", "PUBLISHED"}}}};
        return QJsonDocument(QJsonObject{{"data", QJsonArray{replied, review("v2", 2, "", "maria_k")}}, {"included", QJsonArray{response}}})
            .toJson(QJsonDocument::Compact);
    }

    // An app with many builds and groups, whose first group's testers can't be
    // read: the page scrolls, the groups fill three columns at 1200 × 780, and
    // the testers card shows its reason and Retry.
    void serveTestFlight() {
        using namespace TestFlightFixture;
        testFlightAsc.on("GET", "/v1/apps", apps({{"app1", named("Focus Timer Pro for Professionals")}}));
        QList<Build> list;
        for (int i = 0; i < 6; ++i)
            list.append({.id = QStringLiteral("b%1").arg(i), .number = QString::number(40 + i), .version = named("1.2"), .review = "IN_REVIEW"});
        testFlightAsc.on("GET", "/v1/builds", builds(list));
        QList<Group> crowd{{.id = "g1", .name = named("Night Owls"), .publicLinkEnabled = true, .publicLink = "https://testflight.example/join/abc"}};
        const char *others[] = {"Friends and Family", "Team", "Press", "Design Partners", "Early Birds"};
        for (int i = 0; i < 5; ++i) crowd.append({.id = QStringLiteral("g%1").arg(i + 2), .name = named(others[i]), .internal = i == 1});
        testFlightAsc.on("GET", "/v1/betaGroups", groups(crowd));
        // Why: App Store Connect's 2,000-character answer, as much of it as the screen shows.
        testFlightAsc.on("GET", "/v1/betaGroups/g1/betaTesters", FakeServer::json(longErrors(), 502));
    }

    // The first group of an app whose testers have long names and addresses, some accepted, some invited.
    void serveTesters() {
        using namespace TestFlightFixture;
        testersAsc.on("GET", "/v1/apps", apps({{"app1", named("Focus Timer Pro for Professionals")}}));
        testersAsc.on("GET", "/v1/builds", builds({{.id = "b1", .number = "40", .version = "1.2", .review = "IN_REVIEW"}}));
        testersAsc.on("GET", "/v1/betaGroups", groups({{.id = "g1", .name = named("Night Owls")}}));
        QList<Tester> list;
        for (int i = 0; i < 3; ++i)
            list.append({.id = QStringLiteral("t%1").arg(i), .email = named(QStringLiteral("tester%1@example.com").arg(i)),
                         .firstName = named("Alexandra"), .lastName = named("Featherstonehaugh"), .state = i % 2 ? "INVITED" : "ACCEPTED"});
        testersAsc.on("GET", "/v1/betaGroups/g1/betaTesters", testers(list));
        testersAsc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", FakeServer::text("", 204));
    }

    // An account of three apps under long names, the first with versions in several states.
    void serveAccount() {
        using TestFlightFixture::document;
        using TestFlightFixture::resource;
        appsAsc.on("GET", "/v1/apps", TestFlightFixture::apps({{"a1", named("Pocket Ledger")}, {"a2", named("Tide Tables")}, {"a3", named("Moon Phases")}}));
        const auto version = [](const char *id, const char *number, const char *state) {
            return resource(QStringLiteral("appStoreVersions"), QString::fromLatin1(id),
                            {{"versionString", named(number)}, {"platform", "IOS"}, {"appStoreState", state},
                             {"createdDate", QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODate)}});
        };
        appsAsc.on("GET", "/v1/apps/a1/appStoreVersions",
                   document({{"data", QJsonArray{version("v2", "2.4", "WAITING_FOR_REVIEW"), version("v1", "2.3", "READY_FOR_SALE")}}}));
        appsAsc.on("GET", "/v1/apps/a2/appStoreVersions", document({{"data", QJsonArray{version("v3", "1.0", "IN_REVIEW")}}}));
        appsAsc.on("GET", "/v1/apps/a3/appStoreVersions", document({{"data", QJsonArray{}}}));
        // Home's subscriptions card lists each product under its app's name, as App Store Connect's report gives both.
        const QStringList header{"App Name", "App Apple ID", "Subscription Name", "Subscription Apple ID", "Subscription Group ID",
                                 "Standard Subscription Duration", "Customer Currency", "Developer Proceeds", "Proceeds Currency",
                                 "Active Standard Price Subscriptions", "Active Free Trial Introductory Offer Subscriptions", "Billing Retry",
                                 "Grace Period"};
        const QByteArray subscriptions = ReportFixtures::gzip(ReportFixtures::tsv(
            {header,
             {named("Pocket Ledger"), "a1", named("Pocket Ledger Monthly"), "s1", "g1", "1 Month", "USD", "3.49", "USD", "412", "37", "6", "2"},
             {named("Tide Tables"), "a2", named("Tide Tables Yearly"), "s2", "g2", "1 Year", "USD", "24.99", "USD", "80", "5", "0", "0"}}));
        appsAsc.onHandler("GET", "/v1/salesReports", [subscriptions](const FakeServer::Request &request) {
            if (!request.query.contains("filter[reportType]=SUBSCRIPTION")) return FakeServer::json(R"({"errors":[]})", 404);
            return FakeServer::text(subscriptions, 200, "application/a-gzip");
        });
    }

    // An app whose version waits to be submitted into an open review submission.
    void serveRelease() {
        using namespace TestFlightFixture;
        releaseAsc.on("GET", "/v1/apps", apps({{"app1", named("Focus Timer Pro for Professionals")}}));
        releaseAsc.on("GET", "/v1/apps/app1/appStoreVersions",
                      document({{"data", QJsonArray{resource("appStoreVersions", "v1",
                                                             {{"versionString", "2.0"}, {"platform", "IOS"}, {"appStoreState", "PREPARE_FOR_SUBMISSION"}})}}}));
        releaseAsc.on("GET", "/v1/apps/app1/reviewSubmissions",
                      document({{"data", QJsonArray{resource("reviewSubmissions", "rs1", {{"platform", "IOS"}, {"state", "READY_FOR_REVIEW"}})}}}));
        releaseAsc.on("GET", "/v1/reviewSubmissions/rs1/items", document({{"data", QJsonArray()}}));
        releaseAsc.on("POST", "/v1/reviewSubmissionItems", document({{"data", resource("reviewSubmissionItems", "item1", {})}}, 201));
        releaseAsc.on("PATCH", "/v1/reviewSubmissions/rs1", document({{"data", resource("reviewSubmissions", "rs1", {{"submitted", true}})}}));
    }

    // An app with a version to edit and an app info, without localizations yet.
    void servePush() {
        using namespace TestFlightFixture;
        pushAsc.on("GET", "/v1/apps", apps({{"app1", named("Focus Timer Pro for Professionals")}}));
        pushAsc.on("GET", "/v1/apps/app1/appStoreVersions",
                   document({{"data", QJsonArray{resource("appStoreVersions", "v-next",
                                                          {{"versionString", "1.1"}, {"platform", "IOS"}, {"appStoreState", "PREPARE_FOR_SUBMISSION"}})}}}));
        pushAsc.on("GET", "/v1/apps/app1/appInfos", document({{"data", QJsonArray{resource("appInfos", "info1", {{"state", "PREPARE_FOR_SUBMISSION"}})}}}));
        pushAsc.on("GET", "/v1/appInfos/info1/appInfoLocalizations", document({{"data", QJsonArray{}}}));
        pushAsc.on("GET", "/v1/appStoreVersions/v-next/appStoreVersionLocalizations", document({{"data", QJsonArray{}}}));
    }

    // An app with three in-app events.
    void serveEvents() {
        using TestFlightFixture::document;
        using TestFlightFixture::resource;
        eventsAsc.on("GET", "/v1/apps", TestFlightFixture::apps({{"app1", named("Focus Timer Pro for Professionals")}}));
        QJsonArray events;
        const char *names[] = {"Summer Focus Challenge", "Deep Work Week", "New Year Reset"};
        // The first is a draft, to submit for review.
        for (int i = 0; i < 3; ++i)
            events.append(resource(QStringLiteral("appEvents"), QStringLiteral("ev%1").arg(i),
                                   {{"referenceName", named(names[i])}, {"badge", "CHALLENGE"}, {"eventState", i == 0 ? "DRAFT" : "WAITING_FOR_REVIEW"},
                                    {"primaryLocale", "en-US"}, {"priority", "NORMAL"}, {"purpose", "ATTRACT_NEW_USERS"},
                                    {"purchaseRequirement", "NO_COST_ASSOCIATED"}}));
        eventsAsc.on("GET", "/v1/apps/app1/appEvents", document({{"data", events}}));
        eventsAsc.on("DELETE", "/v1/appEvents/ev2", FakeServer::text("", 204));
        eventsAsc.on("GET", "/v1/apps/app1/reviewSubmissions", document({{"data", QJsonArray()}}));
        eventsAsc.on("POST", "/v1/reviewSubmissions", document({{"data", resource("reviewSubmissions", "rsE", {{"platform", "IOS"}})}}, 201));
        eventsAsc.on("POST", "/v1/reviewSubmissionItems", document({{"data", resource("reviewSubmissionItems", "itemE", {})}}, 201));
        eventsAsc.on("PATCH", "/v1/reviewSubmissions/rsE", document({{"data", resource("reviewSubmissions", "rsE", {{"submitted", true}})}}));
    }

    // An app with three custom product pages, each of which may be deleted.
    void servePages() {
        using TestFlightFixture::document;
        using TestFlightFixture::resource;
        pagesAsc.on("GET", "/v1/apps", TestFlightFixture::apps({{"app1", named("Focus Timer Pro for Professionals")}}));
        QJsonArray pages;
        const char *names[] = {"Spring Sale", "Deep Work", "Students"};
        for (int i = 0; i < 3; ++i)
            pages.append(resource(QStringLiteral("appCustomProductPages"), QStringLiteral("cpp%1").arg(i), {{"name", named(names[i])}, {"visible", true}}));
        pagesAsc.on("GET", "/v1/apps/app1/appCustomProductPages", document({{"data", pages}}));
        for (int i = 0; i < 3; ++i) pagesAsc.on("DELETE", QStringLiteral("/v1/appCustomProductPages/cpp%1").arg(i).toUtf8(), FakeServer::text("", 204));
    }

    // A rank pass stopped part way after the last recorded run, as the
    // scheduler keeps it: the last-run line at its longest. The walk of plain
    // names counts keywords not checked; the others say the latest attempt
    // failed, its 2,000-character reason in the line's tooltip.
    void keepPartialPass() {
        auto &kept = defaults.defaults;
        kept.setDate(SearchKeys::rankLastRunAt, QDateTime::currentDateTimeUtc().addSecs(-3 * 3600));
        kept.setValue(SearchKeys::rankLastChangeCount, 1234);
        if (longNames) kept.setValue(SearchKeys::rankLastAttemptFailure, longText(QStringLiteral("The App Store's search failed.")));
        else kept.setValue(SearchKeys::rankLastUncheckedCount, 1024);
        kept.setValue(SearchKeys::rankPartialChecked, 1003);
        kept.setValue(SearchKeys::rankPartialTotal, savedKeywordCount);
    }

    // The store's search: five apps for every term.
    void serveSearches() {
        QJsonArray items;
        for (int i = 0; i < 5; ++i)
            items.append(QJsonObject{{"trackId", 1000 + i}, {"trackName", named(QStringLiteral("Habit Tracker %1").arg(i))},
                                     {"sellerName", named("Sunny Apps")}, {"bundleId", QStringLiteral("com.other.%1").arg(i)},
                                     {"averageUserRating", 4.5}, {"userRatingCount", 25000 / (i + 1)}, {"price", 0.0},
                                     {"trackViewUrl", QStringLiteral("https://apps.example/app/id%1").arg(1000 + i)}});
        appStore.on("GET", "/search", FakeServer::json(QJsonDocument(QJsonObject{{"results", items}}).toJson(QJsonDocument::Compact)));
        appStore.on("GET", iTunesSearchService::kHintsPath, FakeServer::json(R"({"hints":[{"term":"habit tracker"}]})"));
    }

    // An error document of App Store Connect whose errors each say 2,000
    // characters: more of them than a screen names, each cut to its most; the
    // details are one run without a place to wrap, in every walk.
    static QByteArray longErrors() {
        QJsonArray errors;
        for (int i = 0; i < 4; ++i)
            errors.append(QJsonObject{{"status", "500"}, {"code", QStringLiteral("UNEXPECTED_ERROR_%1").arg(i)},
                                      {"title", longText(QStringLiteral("The service is unavailable."))},
                                      {"detail", unbrokenText(QStringLiteral("Try again later."))}});
        return QJsonDocument(QJsonObject{{"errors", errors}}).toJson(QJsonDocument::Compact);
    }
    // Until `leave`: the answers about one app's builds fail with longErrors(), the rest answer as scripted.
    static void failOneAppsBuilds(FakeServer &server) {
        server.setAnswerFilter([body = longErrors()](const FakeServer::Request &request, FakeServer::Response &response) {
            if (request.path == "/v1/builds" && request.query.contains("filter[app]=app2")) response = FakeServer::json(body, 500);
        });
    }
    // Until `leave`: the answers about each app (its versions, its reviews) fail with longErrors(); the app list answers.
    static void failAppLists(FakeServer &server) {
        server.setAnswerFilter([body = longErrors()](const FakeServer::Request &request, FakeServer::Response &response) {
            if (request.path.startsWith("/v1/apps/")) response = FakeServer::json(body, 500);
        });
    }
    // Until `leave`: every answer of `server` fails with longErrors().
    static void failEvery(FakeServer &server) {
        server.setAnswerFilter([body = longErrors()](const FakeServer::Request &, FakeServer::Response &response) {
            response = FakeServer::json(body, 500);
        });
    }
    // Until `leave`: every connection to `server` drops before the answer's body, as when the network goes.
    static void dropEvery(FakeServer &server) {
        server.setAnswerFilter([](const FakeServer::Request &, FakeServer::Response &response) { response.cutAfter = 0; });
    }
    // Until `leave`: every answer of App Store Connect says the key has no request left in the hour.
    static void spendTheHour(FakeServer &server) {
        server.setAnswerFilter([](const FakeServer::Request &, FakeServer::Response &response) {
            response.headers.append({QByteArrayLiteral("X-Rate-Limit"), QByteArrayLiteral("user-hour-lim:3600;user-hour-rem:0")});
        });
    }
    static void answerAsScripted(FakeServer &server) {
        server.setAnswerFilter({});
        RequestAllowance::shared().forget(testCredentials().accountID());
    }

    // A status line of a filled screen brought to say something long: a walk
    // over the apps paused for the hour's allowance, a failure with the
    // service's 2,000-character answer, a connection gone. `enter` gets the
    // screen there; `leave` has the servers answer as before (the screen
    // keeps showing the status until it loads again).
    struct StatusState {
        QString name;
        std::function<void()> enter;
        std::function<void()> leave;
    };
    // `serve` has `server` answer so, `ask` has the screen ask it again, and the
    // state is reached once `shows` holds.
    static StatusState statusState(const char *name, FakeServer &server, void (*serve)(FakeServer &), std::function<void()> ask,
                                   std::function<bool()> shows) {
        return statusState(name, {&server}, serve, std::move(ask), std::move(shows));
    }
    // The same over several servers (the variants of a screen built against different fakes).
    static StatusState statusState(const char *name, QList<FakeServer *> servers, void (*serve)(FakeServer &), std::function<void()> ask,
                                   std::function<bool()> shows) {
        return {QString::fromLatin1(name),
                [name, servers, serve, ask = std::move(ask), shows = std::move(shows)] {
                    for (auto *server : servers) serve(*server);
                    ask();
                    EXPECT_TRUE(QTest::qWaitFor(shows, patientMs)) << "the status line never came to say " << name;
                },
                [servers] {
                    for (auto *server : servers) answerAsScripted(*server);
                }};
    }
    // Home while the tray's refresh waits for the app list: the checks line says "Checking…".
    StatusState checkingState(DashboardView *view) {
        auto gate = std::make_shared<FakeServer::Gate>();
        return {QStringLiteral("checking"),
                [this, view, gate] {
                    EXPECT_TRUE(QTest::qWaitFor([this] { return !refresher.isRefreshing(); }, patientMs));
                    appsAsc.setAnswerFilter([gate](const FakeServer::Request &request, FakeServer::Response &response) {
                        if (request.path == "/v1/apps") response.gate = gate;
                    });
                    ASCService::forgetAppLists();
                    QCoro::connect(refresher.refresh(credentials.credentials()), &refresher, [] {});
                    EXPECT_EQ(view->checksLineText(), QStringLiteral("Checking…"));
                },
                [this, gate] {
                    answerAsScripted(appsAsc);
                    gate->open();
                    EXPECT_TRUE(QTest::qWaitFor([this] { return !refresher.isRefreshing(); }, patientMs));
                }};
    }
    QList<StatusState> statusStates(SidebarItem tool, QWidget *screen) {
        switch (tool.value()) {
        case SidebarItem::home: {
            auto *view = qobject_cast<DashboardView *>(screen);
            if (!view) return {};
            // The page loads again as a Retry does: nothing kept is reused, and the checks run with it.
            const auto reload = [this, view] {
                EXPECT_TRUE(QTest::qWaitFor([this, view] { return !refresher.isRefreshing() && !view->loader().isLoading(); }, patientMs));
                QCoro::connect(view->loader().load(credentials.credentials(), false), view, [] {});
            };
            const auto loaded = [this, view] { return !refresher.isRefreshing() && !view->loader().isLoading() && !view->model().isLoading(); };
            return {statusState("paused", appsAsc, spendTheHour,
                                [this] {
                                    // The page's own refresh has ended: one asked meanwhile would join it.
                                    EXPECT_TRUE(QTest::qWaitFor([this] { return !refresher.isRefreshing(); }, patientMs));
                                    QCoro::connect(refresher.refresh(credentials.credentials()), &refresher, [] {});
                                },
                                [this] { return refresher.pausedUntil().has_value() && !refresher.isRefreshing(); }),
                    // Each app's versions and reviews fail with App Store Connect's 2,000-character answer:
                    // the checks line, the next steps, the tiles and the latest reviews say so.
                    statusState("lists failed", appsAsc, failAppLists, reload,
                                [view, loaded] { return loaded() && view->checksLineText().contains(QStringLiteral("Couldn't read")); }),
                    // A refresh whose app list App Store Connect holds says at once that it checks, over that long line.
                    checkingState(view),
                    // The last, shown through the resizes after it: every answer fails, the app list's too, and
                    // the checks line, the next steps, the latest reviews and the subscriptions card say so. (The
                    // downloads card keeps its figures; a failure there says its first line alone.)
                    statusState("failed", appsAsc, failEvery,
                                [view, reload] {
                                    reload();
                                    // The days it found no report for earlier are asked again.
                                    ASCService::forgetMissingReports();
                                    if (auto *subscriptions = view->findChild<SubscriptionsCard *>()) subscriptions->refresh();
                                },
                                [view, loaded] {
                                    const auto *subscriptions = view->findChild<SubscriptionsCard *>();
                                    return loaded() && view->checksLineText().contains(QStringLiteral("Couldn't load apps")) && subscriptions &&
                                           subscriptions->bodyKind() == QStringLiteral("error");
                                })};
        }
        case SidebarItem::submissions: {
            auto *view = qobject_cast<SubmissionsView *>(screen);
            if (!view) return {};
            const auto refresh = [view] { view->refreshButton()->click(); };
            return {statusState("paused", appsAsc, spendTheHour, refresh,
                                [view] { return view->model().pausedUntil().has_value() && !view->model().isLoading(); }),
                    statusState("failed", appsAsc, failEvery, refresh,
                                [view] { return view->model().loadFailed() && !view->model().isLoading(); })};
        }
        case SidebarItem::crashes: {
            auto *view = qobject_cast<CrashesView *>(screen);
            if (!view) return {};
            const auto refresh = [view] { QCoro::connect(view->refresh(), view, [] {}); };
            return {statusState("paused", crashes.asc, spendTheHour, refresh,
                                [view] { return view->model().status() == CrashesModel::Status::paused; }),
                    statusState("failed", crashes.asc, failEvery, refresh,
                                [view] { return view->model().status() == CrashesModel::Status::error; }),
                    statusState("some apps failed", crashes.asc, failOneAppsBuilds, refresh, [view] {
                        return !view->model().problems().isEmpty() && view->findChild<QWidget *>(QStringLiteral("problemsCard"));
                    })};
        }
        case SidebarItem::reviews: {
            auto *view = qobject_cast<ReviewsView *>(screen);
            if (!view) return {};
            return {statusState("failed", reviewsAsc, failEvery, [view] { view->refreshButton()->click(); },
                                [view] { return view->model().statusMessage().has_value() && !view->model().isLoadingReviews(); })};
        }
        case SidebarItem::testFlight: {
            auto *view = qobject_cast<TestFlightView *>(screen);
            if (!view) return {};
            return {statusState("failed", {&testFlightAsc, &testersAsc}, failEvery, [view] { view->refreshButton()->click(); },
                                [view] { return view->model().loadFailed() && !view->model().isLoading(); })};
        }
        case SidebarItem::analytics: {
            auto *view = qobject_cast<AnalyticsView *>(screen);
            if (!view) return {};
            return {statusState("failed", salesAsc, failEvery, [view] { QCoro::connect(view->refreshNow(), view, [] {}); },
                                [view] { return view->model().loadFailed() && !view->model().isLoading(); })};
        }
        case SidebarItem::conversionFunnel: {
            auto *view = qobject_cast<ConversionFunnelView *>(screen);
            if (!view) return {};
            return {statusState("failed", {&funnelAsc, &newFunnelAsc}, failEvery, [view] { view->reload(); },
                                [view] { return view->model().canRetry() && !view->model().isLoading(); })};
        }
        case SidebarItem::appEvents: {
            auto *view = qobject_cast<AppEventsView *>(screen);
            if (!view) return {};
            return {statusState("failed", eventsAsc, failEvery, [view] { view->refreshButton()->click(); },
                                [view] { return view->model().status().has_value() && !view->model().isLoading(); })};
        }
        case SidebarItem::keywordResearch: {
            auto *view = qobject_cast<KeywordResearchView *>(screen);
            if (!view) return {};
            return {statusState("offline", appStore, dropEvery, [view] { QTest::mouseClick(view->searchButton(), Qt::LeftButton); },
                                [view] { return view->model().errorMessage().has_value() && !view->model().isLoading(); })};
        }
        default: return {};
        }
    }

    // A write the user sends from a filled screen that App Store Connect
    // makes but doesn't answer (every request other than a read hangs up), or
    // makes or refuses and answers: `send` does what the user does, and the
    // line that `says` how it went must show where the user looks, with the
    // focus kept on the page, where Tab goes on down the page and not to the
    // sidebar. `done` holds once what the write may have changed is read back.
    struct WriteState {
        QString name;
        QList<FakeServer *> servers;
        std::function<void()> send;
        std::function<bool()> done;
        std::function<void()> after = [] {};   // what the user does next (closes the sheet)
        void (*serve)(FakeServer &) = hangUpWrites;
        QString says = QStringLiteral("didn't answer");   // empty: the write leaves no line (the list read back shows it)
        // Said in a sheet that stays open: the control that opened it stays in view on the page under it.
        std::function<QWidget *()> staysInView = [] { return nullptr; };
    };
    // Until `answerAsScripted`: every write `server` is sent goes unanswered.
    static void hangUpWrites(FakeServer &server) {
        server.setAnswerFilter([](const FakeServer::Request &request, FakeServer::Response &response) {
            if (request.method != "GET") response = FakeServer::hungUp();
        });
    }
    // Until `answerAsScripted`: every write `server` is sent is refused with a reason.
    static void refuseWrites(FakeServer &server) {
        server.setAnswerFilter([](const FakeServer::Request &request, FakeServer::Response &response) {
            if (request.method != "GET")
                response = FakeServer::json(R"({"errors":[{"status":"409","title":"Conflict","detail":"The request can't be made now."}]})", 409);
        });
    }
    // Writes are answered as scripted: made.
    static void answerWrites(FakeServer &server) { server.setAnswerFilter({}); }
    // Writes are answered as scripted; once the review submission is sent, the version reads as waiting for review.
    static void submitForReview(FakeServer &server) {
        auto sent = std::make_shared<bool>(false);
        server.setAnswerFilter([sent](const FakeServer::Request &request, FakeServer::Response &response) {
            if (request.method == "PATCH") *sent = true;
            if (*sent && request.method == "GET" && request.path.endsWith("/appStoreVersions"))
                response = TestFlightFixture::document({{"data", QJsonArray{TestFlightFixture::resource(
                                                                    "appStoreVersions", "v1",
                                                                    {{"versionString", "2.0"}, {"platform", "IOS"}, {"appStoreState", "WAITING_FOR_REVIEW"}})}}});
        });
    }
    QList<WriteState> writeStates(SidebarItem tool, QWidget *screen, ObjectStore &store) {
        switch (tool.value()) {
        case SidebarItem::reviews: {
            auto *view = qobject_cast<ReviewsView *>(screen);
            if (!view || !view->detailView()) return {};
            const auto settled = [view] { return !view->model().isLoadingReviews() && view->detailView() && !view->detailView()->model().isSubmitting(); };
            return {{QStringLiteral("reply"), {&reviewsAsc},
                     [view] {
                         // A text other than the reply the review holds: the same one isn't offered again.
                         view->detailView()->editor()->setPlainText(view->detailView()->editor()->toPlainText() + QStringLiteral(" Thanks again!"));
                         press(view->detailView()->submitButton());
                     },
                     settled},
                    {QStringLiteral("reply deleted"), {&reviewsAsc},
                     [view] {
                         view->detailView()->confirmDelete = [](QWidget *) { return true; };
                         press(view->detailView()->deleteButton());
                     },
                     settled}};
        }
        case SidebarItem::testFlight: {
            auto *view = qobject_cast<TestFlightView *>(screen);
            if (!view) return {};
            // Read back, the write was made (its sheet closed) or wasn't (its sheet says so, to send it again).
            const auto settled = [view] {
                const auto open = [](GroupPickingSheet *sheet) { return sheet && sheet->failureText().isEmpty() && sheet->watchingText().isEmpty(); };
                return !view->model().isLoading() && !open(view->promoteSheet()) && !open(view->addTesterSheet());
            };
            const auto closeSheets = [view] {
                for (GroupPickingSheet *sheet : {static_cast<GroupPickingSheet *>(view->promoteSheet()), static_cast<GroupPickingSheet *>(view->addTesterSheet())})
                    if (sheet) sheet->cancelButton()->click();
                EXPECT_TRUE(QTest::qWaitFor([view] { return !view->promoteSheet() && !view->addTesterSheet(); }, patientMs));
            };
            QList<WriteState> writes;
            if (!view->buildsPanel()->rows().isEmpty() && view->buildsPanel()->rows().constLast().promote)
                writes.append({QStringLiteral("promote"), {&testFlightAsc, &testersAsc},
                               [view] {
                                   press(view->buildsPanel()->rows().constLast().promote);
                                   ASSERT_TRUE(QTest::qWaitFor([view] { return view->promoteSheet() && view->promoteSheet()->isVisible(); }, patientMs));
                                   view->promoteSheet()->toggles().constLast()->box()->click();
                                   QTest::mouseClick(view->promoteSheet()->confirmButton(), Qt::LeftButton);
                               },
                               settled, closeSheets});
            if (!view->model().testers().isEmpty()) {
                // Each its own address: one whose invitation went unanswered is looked for before it is sent again.
                const auto invite = [view](const QString &email) {
                    press(view->testersPanel()->addTesterButton());
                    ASSERT_TRUE(QTest::qWaitFor([view] { return view->addTesterSheet() && view->addTesterSheet()->isVisible(); }, patientMs));
                    view->addTesterSheet()->emailField()->setText(email);
                    if (!view->addTesterSheet()->confirmButton()->isEnabled()) view->addTesterSheet()->toggles().constFirst()->box()->click();
                    QTest::mouseClick(view->addTesterSheet()->confirmButton(), Qt::LeftButton);
                };
                writes.append({QStringLiteral("invite"), {&testFlightAsc, &testersAsc}, [invite] { invite(QStringLiteral("new@example.com")); },
                               settled, closeSheets});
                // Refused, the sheet stays open and says why; the page under it stays where the user was, at the testers.
                writes.append({QStringLiteral("invite refused"), {&testFlightAsc, &testersAsc},
                               [invite] { invite(QStringLiteral("refused@example.com")); },
                               settled, closeSheets, refuseWrites,
                               QStringLiteral("Add failed"), [view] { return view->testersPanel()->addTesterButton(); }});
                // The last tester of the list, removed with Delete and the question answered.
                const auto removeLast = [view] {
                    auto *list = view->testersPanel()->list();
                    press(list);
                    list->setCurrentIndex(list->model()->index(list->model()->rowCount() - 1, 0));
                    QTest::keyClick(list, Qt::Key_Delete);
                    answer(QMessageBox::DestructiveRole);
                };
                // Read back, the removal is over: the tester's row may be removed again.
                const auto removed = [view, settled] {
                    return settled() && !view->model().testers().isEmpty() && !view->model().isRemoving(view->model().testers().constLast().id);
                };
                writes.append({QStringLiteral("remove"), {&testFlightAsc, &testersAsc}, removeLast, removed});
                writes.append({QStringLiteral("remove answered"), {&testFlightAsc, &testersAsc}, removeLast, removed, [] {}, answerWrites,
                               QStringLiteral("was removed from")});
                writes.append({QStringLiteral("remove refused"), {&testFlightAsc, &testersAsc}, removeLast, removed, [] {}, refuseWrites,
                               QStringLiteral("Remove failed")});
            }
            return writes;
        }
        case SidebarItem::customProductPages: {
            // The last page deleted, the question answered, and App Store Connect refusing: the line says why.
            auto *view = qobject_cast<CustomProductPagesView *>(screen);
            if (!view || view->deleteButtons().isEmpty()) return {};
            const auto remove = [view] {
                press([view] { return view->deleteButtons().constLast(); });
                answer(QMessageBox::DestructiveRole);
            };
            const auto settled = [view] { return view->model().loadState() == CustomProductPagesModel::LoadState::ok && !view->model().isDeleting(); };
            // (Made, it says so for a moment only: its line is left to the screen's own tests.)
            return {{QStringLiteral("page delete refused"), {&pagesAsc}, remove, settled, [] {}, refuseWrites, QStringLiteral("409")}};
        }
        case SidebarItem::conversionFunnel: {
            // Enable, pressed for an app whose reports aren't enabled: the button goes with its card once the request is made.
            auto *view = qobject_cast<ConversionFunnelView *>(screen);
            if (!view || view->model().providerStatus() != QStringLiteral("noRequest")) return {};
            const auto enable = [view] { press([view] { return view->findChild<QWidget *>(QStringLiteral("enableButton")); }); };
            const auto settled = [view] { return !view->model().isCreatingRequest() && !view->model().isLoading(); };
            return {{QStringLiteral("enable"), {&newFunnelAsc}, enable, settled},
                    {QStringLiteral("enable refused"), {&newFunnelAsc}, enable, settled, [] {}, refuseWrites, QStringLiteral("Couldn't enable reports")},
                    {QStringLiteral("enable answered"), {&newFunnelAsc}, enable, settled, [] {}, answerWrites,
                     QStringLiteral("Analytics reports requested.")}};
        }
        case SidebarItem::preflight: {
            auto *view = qobject_cast<PreFlightView *>(screen);
            if (!view || !view->submitButton()->isEnabled()) return {};
            const auto submit = [view] {
                press(view->submitButton());
                answer(QMessageBox::DestructiveRole);
            };
            const auto settled = [view] { return !view->publishModel().isPublishing() && !view->publishModel().isLoading(); };
            // Made and answered, the version then reads as waiting for review: a warning shows above the line.
            return {{QStringLiteral("submitted"), {&releaseAsc}, submit, settled},
                    {QStringLiteral("submitted answered"), {&releaseAsc}, submit, settled, [] {}, submitForReview,
                     QStringLiteral("ubmitted for review")}};
        }
        case SidebarItem::metadataEditor: {
            // The push sheet over the editor, for the newest draft.
            const auto drafts = store.fetch<MetadataDraft>();
            if (!qobject_cast<MetadataEditorView *>(screen) || drafts.isEmpty()) return {};
            auto sheet = std::make_shared<QPointer<ASCSyncSheet>>();
            return {{QStringLiteral("pushed"), {&pushAsc},
                     [this, screen, &store, draft = drafts.first().id, sheet] {
                         *sheet = new ASCSyncSheet(new ASCSyncSheetModel(store, draft, credentials, pushAsc.url()), store, screen);
                         (*sheet)->setAttribute(Qt::WA_DeleteOnClose);
                         (*sheet)->open();
                         ASSERT_TRUE(QTest::qWaitFor([sheet] { return *sheet && (*sheet)->pushButton()->isEnabled(); }, patientMs));
                         press((*sheet)->pushButton());
                     },
                     [sheet] { return *sheet && !(*sheet)->model().isSyncing(); },
                     [sheet] {
                         if (*sheet) (*sheet)->closeButton()->click();
                         EXPECT_TRUE(QTest::qWaitFor([sheet] { return !*sheet || !(*sheet)->isVisible(); }, patientMs));
                     }}};
        }
        case SidebarItem::appEvents: {
            auto *view = qobject_cast<AppEventsView *>(screen);
            if (!view || view->deleteButtons().isEmpty()) return {};
            return {{QStringLiteral("event saved"), {&eventsAsc},
                     [view] {
                         press([view] { return view->openButtons().constFirst(); });
                         ASSERT_TRUE(QTest::qWaitFor([view] { return view->sheet() && view->sheet()->isVisible(); }, patientMs));
                         auto *identity = qobject_cast<EventIdentityTab *>(view->sheet()->currentTab());
                         ASSERT_TRUE(identity);
                         identity->referenceNameField()->setFocus();
                         QTest::keyClicks(identity->referenceNameField(), QStringLiteral(" 2"));
                         press(identity->saveButton());
                     },
                     [view] { return view->sheet() && !view->sheet()->model().isWorking(); },
                     [view] {
                         if (view->sheet()) view->sheet()->closeButton()->click();
                         EXPECT_TRUE(QTest::qWaitFor([view] { return !view->sheet() && !view->model().isLoading(); }, patientMs));
                     }},
                    {QStringLiteral("event deleted"), {&eventsAsc},
                     [view] {
                         press([view] { return view->deleteButtons().constLast(); });
                         answer(QMessageBox::DestructiveRole);
                     },
                     [view] { return !view->model().isLoading(); }},
                    // The draft's sheet: submitted, answered, it says so and closes; the list is read again.
                    {QStringLiteral("event submitted answered"), {&eventsAsc},
                     [view] {
                         press([view] { return view->openButtons().constFirst(); });
                         ASSERT_TRUE(QTest::qWaitFor([view] { return view->sheet() && view->sheet()->stateActionButton() &&
                                                                      view->sheet()->stateActionButton()->isEnabled(); },
                                                     patientMs));
                         press(view->sheet()->stateActionButton());
                         answer(QMessageBox::DestructiveRole);
                     },
                     [view] { return !view->sheet() && !view->model().isLoading(); }, [] {}, answerWrites, QStringLiteral("Submitted for review.")},
                    // Made and answered: the line says so over the list read back.
                    {QStringLiteral("event deleted answered"), {&eventsAsc},
                     [view] {
                         press([view] { return view->deleteButtons().constLast(); });
                         answer(QMessageBox::DestructiveRole);
                     },
                     [view] { return !view->model().isLoading(); }, [] {}, answerWrites, QStringLiteral("Deleted \u201c")}};
        }
        default: return {};
        }
    }

    // The screens to see filled as well, built against the fakes (Keyword Opportunity and the checklist as the app builds them).
    QList<std::pair<SidebarItem, ScreenFactory>> filledScreens(const ShellRegistry &plain) {
        QList<std::pair<SidebarItem, ScreenFactory>> screens;
        screens.append({SidebarItem::home, [this](const ScreenEnvironment &environment) -> QWidget * {
            DashboardView::Options options;
            options.store = environment.store;
            options.openSettings = environment.openSettings;
            options.credentials = &credentials;
            options.stats = &stats;
            options.refresher = &refresher;
            options.defaults = &defaults.defaults;
            options.ascBase = appsAsc.url();
            options.lookupBase = appStore.url();
            options.fullName = named("Ada");
            options.openUrl = [](const QUrl &) {};
            options.subscriptionsCard = [this](QWidget *parent) {
                return new SubscriptionsCard(credentials, {appsAsc.url(), rates.url(), &defaults.defaults, nullptr}, parent);
            };
            return new DashboardView(options);
        }});
        screens.append({SidebarItem::submissions, [this](const ScreenEnvironment &environment) -> QWidget * {
            return new SubmissionsView(credentials, environment.openSettings, appsAsc.url());
        }});
        screens.append({SidebarItem::checklist,
                        [&plain](const ScreenEnvironment &environment) { return plain.createScreen(SidebarItem::checklist, environment); }});
        // Pre-Flight Check over a release ready to submit.
        screens.append({SidebarItem::preflight, [this](const ScreenEnvironment &) -> QWidget * {
            return new PreFlightView(releaseStore, defaults.defaults, credentials, keyringService, releaseAsc.url(), Clock::system());
        }});
        // Icon Lab with a master image: the editor's cards.
        screens.append({SidebarItem::iconLab, [&plain](const ScreenEnvironment &environment) { return plain.createScreen(SidebarItem::iconLab, environment); }});
        screens.append({SidebarItem::keywordOpportunity,
                        [&plain](const ScreenEnvironment &environment) { return plain.createScreen(SidebarItem::keywordOpportunity, environment); }});
        screens.append({SidebarItem::analytics, [this](const ScreenEnvironment &environment) -> QWidget * {
            auto credentials = testCredentials();
            credentials.vendorNumber = QStringLiteral("85012345");
            return new AnalyticsView(AnalyticsView::Options{{salesAsc.url(), rates.url(), &defaults.defaults, nullptr},
                                                            [credentials] { return credentials; }, environment.openSettings, false, nullptr});
        }});
        screens.append({SidebarItem::conversionFunnel, [this](const ScreenEnvironment &) -> QWidget * {
            return new ConversionFunnelView(ConversionFunnelView::Options{{funnelAsc.url(), true, nullptr}, [] { return testCredentials(); }, {}});
        }});
        screens.append({SidebarItem::conversionFunnel, [this](const ScreenEnvironment &) -> QWidget * {
            return new ConversionFunnelView(ConversionFunnelView::Options{{newFunnelAsc.url(), true, nullptr}, [] { return testCredentials(); }, {}});
        }});
        screens.append({SidebarItem::customProductPages, [this](const ScreenEnvironment &) -> QWidget * {
            return new CustomProductPagesView(credentials, pagesAsc.url(), Clock::system());
        }});
        screens.append({SidebarItem::crashes, [this](const ScreenEnvironment &) -> QWidget * {
            return new CrashesView(CrashesView::Options{
                CrashesModel::Options{crashes.asc.url(), true, &crashes.store.defaults, &crashes.notifier, nullptr}, [] { return testCredentials(); }});
        }});
        screens.append({SidebarItem::reviews, [this](const ScreenEnvironment &environment) -> QWidget * {
            ReviewsView::Options options;
            options.model = ReviewsModel::Options{reviewsAsc.url(), nullptr};
            options.aiEndpoint = ai.endpoint();
            options.credentials = &credentials;
            options.openSettings = environment.openSettings;
            return new ReviewsView(std::move(options));
        }});
        screens.append({SidebarItem::testFlight, [this](const ScreenEnvironment &environment) -> QWidget * {
            return new TestFlightView(credentials, environment.openSettings, testFlightAsc.url(), Clock::system());
        }});
        screens.append({SidebarItem::testFlight, [this](const ScreenEnvironment &environment) -> QWidget * {
            return new TestFlightView(credentials, environment.openSettings, testersAsc.url(), Clock::system());
        }});
        screens.append({SidebarItem::appEvents, [this](const ScreenEnvironment &) -> QWidget * {
            return new AppEventsView(credentials, eventsAsc.url());
        }});
        screens.append({SidebarItem::keywordResearch, [this](const ScreenEnvironment &environment) -> QWidget * {
            KeywordResearchView::Options options;
            options.model.searchBase = appStore.url();
            options.model.hintsBase = appStore.url();
            options.model.defaults = &defaults.defaults;
            options.defaults = &defaults.defaults;
            options.scheduler = &rankScheduler;
            return new KeywordResearchView(environment.store, options);
        }});
        screens.append({SidebarItem::simulatorCompanion,
                        [this](const ScreenEnvironment &) -> QWidget * { return new SimulatorCompanionView(SimulatorService(xcrun.path())); }});
        return screens;
    }
};

// The review pane scrolls with the Reviews page and nothing else: no scroll
// area between the page and the pane, and the body as tall as its lines, the
// last one whole.
QStringList reviewPaneProblems(QWidget *screen) {
    auto *view = qobject_cast<ReviewsView *>(screen);
    if (!view || !view->detailView()) return {QStringLiteral("no review pane")};
    QStringList found;
    QStringList areas;
    for (QWidget *parent = view->detailView()->parentWidget(); parent && parent != screen; parent = parent->parentWidget())
        if (qobject_cast<QAbstractScrollArea *>(parent)) areas.append(describe(parent));
    if (areas.size() != 1) found.append(QStringLiteral("the review pane sits in %1 scroll areas: %2").arg(areas.size()).arg(areas.join(QStringLiteral(", "))));
    auto *body = view->detailView()->bodyView();
    const QTextBlock last = body->document()->lastBlock();
    auto *layout = body->document()->documentLayout();
    qreal bottom = 0;
    for (QTextBlock block = body->document()->begin(); block.isValid(); block = block.next()) bottom += layout->blockBoundingRect(block).height();
    if (body->verticalScrollBar()->maximum() > 0 || bottom > body->viewport()->height() || !last.isValid())
        found.append(QStringLiteral("the review's body needs %1 px and has %2 (scrolls %3)")
                         .arg(bottom).arg(body->viewport()->height()).arg(body->verticalScrollBar()->maximum()));
    return found;
}

// Brings a screen to the state worth checking, once it is shown.
void fill(SidebarItem tool, QWidget *screen) {
    switch (tool.value()) {
    case SidebarItem::keywordOpportunity: {
        auto *view = qobject_cast<KeywordOpportunityView *>(screen);
        ASSERT_NE(view, nullptr);
        if (!view->model().opportunities().isEmpty()) return;
        view->model().selectAllCompetitors();
        settle();
        QTest::mouseClick(view->runButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isRunning() && !view->rows().isEmpty(); }, patientMs));
        break;
    }
    case SidebarItem::analytics: {
        auto *view = qobject_cast<AnalyticsView *>(screen);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QWidget *>(QStringLiteral("kpi.Downloads")) != nullptr; }, patientMs));
        // The chart filtered to the first app: its name stands in the filter's chip.
        view->setFilterAppID(QStringLiteral("111"));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto *chip = screen->findChild<QToolButton *>(QStringLiteral("filterChip"));
            return chip && !chip->accessibleName().startsWith(QStringLiteral("All apps · "));
        }, patientMs));
        break;
    }
    case SidebarItem::preflight: {
        auto *view = qobject_cast<PreFlightView *>(screen);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->versionPicker()->count() == 2 && view->submitButton()->isEnabled(); }, patientMs))
            << view->validatorMessage().toStdString();
        break;
    }
    case SidebarItem::iconLab: {
        // A master dropped on the project: the editor shows.
        auto *view = qobject_cast<IconLabView *>(screen);
        ASSERT_NE(view, nullptr);
        if (view->model().currentMaster()) return;
        QImage master(1024, 1024, QImage::Format_ARGB32);
        master.fill(QColor(40, 120, 220));
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && master.save(&buffer, "PNG"));
        ASSERT_TRUE(view->model().acceptDroppedData({png}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().currentMaster().has_value(); }, patientMs));
        break;
    }
    case SidebarItem::conversionFunnel: {
        auto *view = qobject_cast<ConversionFunnelView *>(screen);
        ASSERT_NE(view, nullptr);
        // Its figures, or (an app whose reports aren't enabled) Enable.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !view->model().isLoading() && (!view->model().points().isEmpty() || view->model().providerStatus() == QStringLiteral("noRequest"));
        }, patientMs));
        break;
    }
    case SidebarItem::crashes: {
        auto *view = qobject_cast<CrashesView *>(screen);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().status() == CrashesModel::Status::ok && !view->model().rows().isEmpty(); }, patientMs));
        if (!view->findChild<QWidget *>(QStringLiteral("moreLine"))) view->model().toggleExpanded(QStringLiteral("b12"));
        break;
    }
    case SidebarItem::reviews: {
        auto *view = qobject_cast<ReviewsView *>(screen);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->detailView() && view->detailView()->model().hasResponse(); }, patientMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->detailView()->model().isModelAvailable(); }, patientMs));
        break;
    }
    case SidebarItem::testFlight: {
        auto *view = qobject_cast<TestFlightView *>(screen);
        ASSERT_NE(view, nullptr);
        // The testers of the first group, or why they couldn't be read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->testersPanel()->failureText().isEmpty() || view->testersPanel()->list()->model()->rowCount() > 0; },
                                    patientMs));
        break;
    }
    case SidebarItem::home: {
        auto *view = qobject_cast<DashboardView *>(screen);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->showsPicker(); }, patientMs));
        break;
    }
    case SidebarItem::submissions: {
        auto *view = qobject_cast<SubmissionsView *>(screen);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->appCards().size() == 3 && !view->model().isLoading(); }, patientMs));
        break;
    }
    case SidebarItem::checklist: {
        // An item added as the user adds one: typed, then Add.
        auto *view = qobject_cast<LaunchChecklistView *>(screen);
        ASSERT_NE(view, nullptr);
        const QString hash = QString::fromLatin1(QByteArray(48, '\xa7').toHex());   // 96 hex digits: a run without a place to wrap
        const QString title = longNames ? named("Verify sha256") : QStringLiteral("Verify sha256 ") + hash;
        if (std::any_of(view->model().items().cbegin(), view->model().items().cend(), [&](const auto &item) { return item.title == title; })) return;
        view->titleField()->setText(title);
        QTest::mouseClick(view->addButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::any_of(view->model().items().cbegin(), view->model().items().cend(), [&](const auto &item) { return item.title == title; });
        }, patientMs));
        break;
    }
    case SidebarItem::customProductPages: {
        auto *view = qobject_cast<CustomProductPagesView *>(screen);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->listArea() == QStringLiteral("pages") && !view->deleteButtons().isEmpty(); }, patientMs));
        break;
    }
    case SidebarItem::appEvents: {
        auto *view = qobject_cast<AppEventsView *>(screen);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoading() && view->model().events().size() == 3; }, patientMs));
        break;
    }
    case SidebarItem::keywordResearch: {
        auto *view = qobject_cast<KeywordResearchView *>(screen);
        ASSERT_NE(view, nullptr);
        view->searchField()->setFocus();
        view->searchField()->selectAll();
        view->searchField()->insert(named("habit tracker for mornings and evenings, with reminders and streaks, offline"));
        QTest::mouseClick(view->searchButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoading() && view->model().insight().has_value(); }, patientMs));
        // The saved keywords are listed, and the last-run line says the pass stopped part way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isSavedListWhole() && !view->savedRows().isEmpty(); }, patientMs));
        EXPECT_TRUE(view->lastRunLabel()->text().endsWith(QStringLiteral("partial: 1,003 of 2,027 keywords"))) << view->lastRunLabel()->text().toStdString();
        break;
    }
    case SidebarItem::simulatorCompanion: {
        auto *view = qobject_cast<SimulatorCompanionView *>(screen);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->devices.size() == 2; }, patientMs));
        break;
    }
    default: break;
    }
    settle();
}

// The further states of a screen: each tab of its tab widgets and of its own tab rows.
QList<std::pair<QString, std::function<void()>>> statesOf(QWidget *screen) {
    QList<std::pair<QString, std::function<void()>>> states;
    for (auto *tabs : screen->findChildren<QTabWidget *>()) {
        if (!tabs->isVisible()) continue;
        QPointer<QTabWidget> guard(tabs);
        for (int i = 1; i < tabs->count(); ++i)
            states.append({tabs->tabText(i), [guard, i] { if (guard) guard->setCurrentIndex(i); }});
    }
    for (auto *group : screen->findChildren<QButtonGroup *>()) {
        const auto buttons = group->buttons();
        if (!group->exclusive() || buttons.size() < 3 || !qobject_cast<QToolButton *>(buttons.first())) continue;
        for (int i = 1; i < buttons.size(); ++i) {
            QPointer<QAbstractButton> button(buttons[i]);
            states.append({buttons[i]->accessibleName().isEmpty() ? buttons[i]->text() : buttons[i]->accessibleName(),
                           [button] { if (button) button->click(); }});
        }
    }
    return states;
}

QString fileName(const QString &text) {
    QString name = text.toLower();
    for (auto &c : name)
        if (!c.isLetterOrNumber()) c = QLatin1Char('-');
    return name;
}

// Opens every screen (and the filled variants) in the real main window: at the
// smallest size, and at 1200 × 780 then shrunk to the smallest and grown back,
// the sidebar as wide as it goes each time; returns every problem found.
QStringList walkEveryScreen() {
    QStringList problems;
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    Peers peers;
    ShellRegistry plain, registry;
    registerShellModules(plain);
    registerShellModules(registry);
    registry.rankScheduler = {};   // no rank refresh at launch: it would reach the store search
    // Each screen as the app builds it (offline, without credentials), and some filled as well.
    QList<std::tuple<SidebarItem, QString, ScreenFactory>> variants;
    for (const auto tool : SidebarItem::allCases())
        variants.append({tool, QString(), [&plain, tool](const ScreenEnvironment &environment) { return plain.createScreen(tool, environment); }});
    for (const auto &[tool, factory] : peers.filledScreens(plain)) variants.append({tool, QStringLiteral("filled"), factory});

    const FixedClock clock(QDateTime::currentDateTimeUtc());
    TolvarenApp app(defaults, clock, folder.path(QStringLiteral("Tolvaren.sqlite")), registry);
    EXPECT_TRUE(app.launch());
    seed(*app.store());
    MainWindow *window = app.mainWindow();
    if (!window) return {QStringLiteral("no main window")};
    EXPECT_TRUE(WheelRouting::isInstalled());

    QSize smallest = window->minimumSize();
    if (smallest.isEmpty()) smallest = window->minimumSizeHint();
    // A laptop screen of 1280 × 800 holds the smallest window with room for the desktop's panels.
    EXPECT_LE(smallest.width(), 1100);
    EXPECT_LE(smallest.height(), 700);
    EXPECT_GE(smallest.width(), 800);
    const QSize usual(1200, 780);

    auto &selection = SidebarSelectionStore::shared();
    auto *splitter = window->findChild<QSplitter *>();
    if (!splitter) return {QStringLiteral("no splitter")};
    QWidget *sidebar = splitter->widget(0), *detail = splitter->widget(1);
    // The window at `size`, the sidebar as wide as the user may drag it: the narrowest detail area of this window.
    const auto resize = [&](QSize size) {
        window->resize(size);
        settle();
        const int room = splitter->width() - splitter->handleWidth();
        const int side = std::min(sidebar->maximumWidth(), room - std::max(detail->minimumWidth(), 1));
        splitter->setSizes({side, room - side});
        settle();
        EXPECT_EQ(sidebar->width(), side);
        EXPECT_GE(detail->width(), 700) << "the detail column gets too narrow";
    };
    // A screen opened at the first size, then brought to each further size.
    const QList<QList<QSize>> journeys = longNames ? QList<QList<QSize>>{{smallest}, {usual, smallest}}
                                                   : QList<QList<QSize>>{{smallest}, {usual, smallest, usual}};
    for (const auto &journey : journeys) {
        for (const auto &[tool, variant, factory] : variants) {
            resize(journey.first());
            registry.addScreen(tool, factory);
            selection.setSelection(std::nullopt);
            selection.setSelection(tool);
            settle();
            QWidget *screen = detail->findChild<QWidget *>(tool.rawValue(), Qt::FindDirectChildrenOnly);
            if (!screen) {
                QStringList shown;
                for (auto *child : detail->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) shown.append(child->objectName());
                problems.append(tool.rawValue() + QStringLiteral(": no screen; the detail shows ") + shown.join(QLatin1Char(',')));
                continue;
            }
            if (!variant.isEmpty()) fill(tool, screen);
            std::function<void()> restore;
            if (longNames) restore = typeLongTexts(screen);
            const auto untype = qScopeGuard([&] {
                if (restore) restore();
            });
            for (qsizetype step = 0; step < journey.size(); ++step) {
                const QSize size = journey[step];
                if (step > 0) resize(size);
                EXPECT_EQ(window->size(), size) << tool.rawValue().toStdString() << " stretched the window";
                QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
                if (step > 0) sizeText += QStringLiteral("-from-%1x%2").arg(journey[step - 1].width()).arg(journey[step - 1].height());
                const QString base = QStringLiteral("layout%1-%2-%3%4")
                                         .arg(longNames ? QStringLiteral("-long") : QString(), tool.rawValue(), sizeText,
                                              variant.isEmpty() ? QString() : QLatin1Char('-') + variant);
                auto check = [&](const QString &state) {
                    settle();
                    const QString name = state.isEmpty() ? base : base + QLatin1Char('-') + fileName(state);
                    if (tabWalks) {
                        if (step == 0)
                            for (const auto &jump : FocusWalk::readingOrderBreaks(screen, window->sidebar()))
                                problems.append(name + QStringLiteral(": Tab goes to ") + jump);
                        return;
                    }
                    Screenshot::capture(*window, name);
                    if (screen->width() > detail->width() + 1)
                        problems.append(QStringLiteral("%1: the screen is %2 px wide in a detail area of %3").arg(name).arg(screen->width()).arg(detail->width()));
                    // Held to the detail's width, a screen that needs more squeezes its controls below their least size.
                    if (const int least = screen->minimumSizeHint().width(); least > detail->width())
                        problems.append(QStringLiteral("%1: the screen needs %2 px, the detail area has %3").arg(name).arg(least).arg(detail->width()));
                    for (const auto &page : widePages(screen)) problems.append(name + QStringLiteral(": ") + page);
                    for (const auto &unread : unreadableCuts(screen)) problems.append(name + QStringLiteral(": ") + unread);
                    if (longNames && step == 0)
                        for (const auto &wide : wideDropDowns(screen)) problems.append(name + QStringLiteral(": ") + wide);
                    if (!longNames && size == smallest)
                        for (const auto &broken : brokenWords(screen)) problems.append(name + QStringLiteral(": ") + broken);
                    const auto cuts = cutOff(screen);
                    for (const auto &cut : cuts) problems.append(name + QStringLiteral(": ") + cut);
                    if (!cuts.isEmpty() && qEnvironmentVariableIsSet("EXPLAIN")) {
                        fprintf(stderr, "=== %s\n", qPrintable(name));
                        for (auto *area : screen->findChildren<QScrollArea *>())
                            if (area->isVisible() && area->widget() && area->widget()->width() > area->viewport()->width()) explain(area, 0);
                    }
                    if (!longNames)
                        for (const auto &taker : wheelTakers(screen)) problems.append(name + QStringLiteral(": the wheel over ") + taker);
                };
                check({});
                if (tool == SidebarItem::reviews && !variant.isEmpty())
                    for (const auto &problem : reviewPaneProblems(screen)) problems.append(base + QStringLiteral(": ") + problem);
                // Each tab once a journey, at the size the screen opened at and once shrunk.
                if (!longNames && step < 2)
                    for (const auto &[state, enter] : statesOf(screen)) {
                        enter();
                        check(state);
                    }
                // Each write once a journey, at the size the screen opened at: its outcome line in view, the focus on the screen.
                // A write not read back as made is read once more, a moment later, before its line settles.
                const UnansweredWaits reading(2, std::chrono::milliseconds(10));
                if (step == 0 && !longNames && !tabWalks)
                    for (const auto &write : peers.writeStates(tool, screen, *app.store())) {
                        const QString name = base + QStringLiteral("-") + fileName(write.name);
                        for (auto *server : write.servers) write.serve(*server);
                        // A write read back as not made is read again once, a moment later, not for seconds.
                        const UnansweredWrite::Waits waits = UnansweredWrite::waits();
                        UnansweredWrite::setWaits({2, std::chrono::milliseconds(50)});
                        const auto before = labelTexts(screen);
                        const QString &says = write.says;
                        // Each write as a first attempt: an earlier journey's unanswered one would be asked about first.
                        UnansweredWrite::Writes::instance().forgetAll();
                        const ResendAnswers noResend(false);
                        write.send();
                        if (!says.isEmpty() && !QTest::qWaitFor([&] { return outcomeLine(screen, before, says) != nullptr; }, patientMs)) {
                            QStringList changed;
                            const auto now = labelTexts(screen);
                            for (auto it = now.cbegin(); it != now.cend(); ++it)
                                if (before.value(it.key()) != it.value() && !it.value().isEmpty()) changed.append(it.value().left(160));
                            problems.append(name + QStringLiteral(": no line says \"%1\"; lines changed: ").arg(says) + changed.join(QStringLiteral(" | ")));
                        } else if (!says.isEmpty()) {
                            settle();
                            if (QLabel *line = outcomeLine(screen, before, says); line && !outOfView(line).isEmpty())
                                problems.append(name + QStringLiteral(": the outcome line is out of view as it appears: ") + outOfView(line));
                        }
                        EXPECT_TRUE(QTest::qWaitFor(write.done, patientMs)) << qPrintable(name);
                        settle();
                        QLabel *shown = says.isEmpty() ? nullptr : outcomeLine(screen, before, says);
                        if (shown && !outOfView(shown).isEmpty())
                            problems.append(name + QStringLiteral(": the outcome line is out of view once read back: ") + outOfView(shown));
                        // The focus in the window of the line (a sheet's own), on the screen when that is the main window's,
                        // on a control that shows; the first Tab goes on in that window, never to the sidebar (where Down
                        // would switch screens).
                        if (QWidget *stays = write.staysInView(); stays && !outOfView(stays).isEmpty())
                            problems.append(name + QStringLiteral(": the page under the sheet moved off ") + describe(stays) + QStringLiteral(": ") + outOfView(stays));
                        Screenshot::capture(*window, name);
                        QWidget *focused = shown ? shown->window() : window;
                        QWidget *focus = focused->focusWidget();
                        const auto wentTo = [&](QWidget *to) {
                            return (to ? describe(to) : QStringLiteral("nothing")) +
                                   (to && window->sidebar()->isAncestorOf(to) ? QStringLiteral(" in the sidebar") : QString());
                        };
                        if (!focus || (focused == window && !screen->isAncestorOf(focus))) {
                            problems.append(name + QStringLiteral(": the focus went to ") + wentTo(focus));
                        } else {
                            if (!outOfView(focus).isEmpty()) problems.append(name + QStringLiteral(": the focus is out of view: ") + outOfView(focus));
                            // A line the program gave the focus to shows that it holds it, however the write was sent
                            // (in the active window: the ring marks the focus the keyboard reaches).
                            if (qobject_cast<QLabel *>(focus) && focused->isActiveWindow() && !FocusRing::isMarked(focus))
                                problems.append(name + QStringLiteral(": the focus is on ") + describe(focus) + QStringLiteral(", which shows no focus ring"));
                            FocusWalk::pressTab(focus);
                            settle();
                            QWidget *next = focused->focusWidget();
                            if (!next || (focused == window && !screen->isAncestorOf(next)))
                                problems.append(name + QStringLiteral(": the first Tab went to ") + wentTo(next));
                            // Nor to the page around the line: the ring would mark the whole page, not a control.
                            else if (auto *area = qobject_cast<QAbstractScrollArea *>(next); area && area->isAncestorOf(focus))
                                problems.append(name + QStringLiteral(": the first Tab went to the page around ") + describe(focus) +
                                                QStringLiteral(": ") + describe(next));
                            if (selection.selection() != tool) problems.append(name + QStringLiteral(": the screen was left"));
                        }
                        for (auto *server : write.servers) Peers::answerAsScripted(*server);
                        write.after();
                        settle();
                        UnansweredWrite::setWaits(waits);
                    }
                // Each long status line once a journey, at the size the screen opened at; the
                // steps after it shrink and grow the screen with the last of them shown.
                if (step == 0 && !variant.isEmpty())
                    for (const auto &state : peers.statusStates(tool, screen)) {
                        state.enter();
                        check(state.name);
                        state.leave();
                    }
            }
        }
    }
    selection.setSelection(std::nullopt);
    return problems;
}

}

TEST(ScreenLayout, EveryScreenFitsTheMainWindowFromItsSmallestSizeUp) {
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnly);
    const auto problems = walkEveryScreen();
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n" << problems.join(QLatin1Char('\n')).toStdString();
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}

// Every name from the project store, App Store Connect and the store search,
// and every typed text, of 2,000 characters: still no page wider than the
// window, no control out of reach, nothing cut without "…" and a tooltip
// that holds the whole text.
void walkWithLongNames(Names kind) {
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnly);
    names = kind;
    longNames = true;
    const auto problems = walkEveryScreen();
    names = Names::plain;
    longNames = false;
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n" << problems.join(QLatin1Char('\n')).toStdString();
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}

// Tab from the sidebar goes down each screen as a reader does, line by line
// and left to right, filled screens and every tab included.
TEST(ScreenLayout, TabFollowsTheReadingOrderOfEveryScreen) {
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnly);
    tabWalks = true;
    const auto problems = walkEveryScreen();
    tabWalks = false;
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " stops out of order:\n" << problems.join(QLatin1Char('\n')).toStdString();
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}

TEST(ScreenLayout, TwoThousandCharacterNamesWithoutSpacesFitEveryScreen) { walkWithLongNames(Names::unbroken); }

TEST(ScreenLayout, TwoThousandCharacterNamesOfWordsFitEveryScreen) { walkWithLongNames(Names::spaced); }

// The sheets over their window, at the smallest window and at 1200 × 780 on a
// screen with room around the window, each with the title bar a window
// manager draws over it (a stand-in: the offscreen platform draws none, and a
// window manager tells a sheet's frame only once it has shown it, so only the
// main window's is told): the whole sheet, title bar included, lies inside
// the window's inside, with its footer in view and nothing squeezed below
// the least its layout takes. The screenshot upload sheet, with a result of
// several lines that arrives once it shows (it grows); the In-App Event
// sheet (820 × 720), also when its window is made smaller while it shows;
// the listing's Push and Pull sheets, filled; the site's blog post and
// documentation page editors. (A screen of its own, set in a
// child process: the offscreen platform's default one is smaller than the
// window.)
TEST(ScreenLayout, SheetsStayInsideTheirWindowTitleBarIncluded) {
    TempFolder config;
    const QString screens = config.path(QStringLiteral("screens.json"));
    {
        QFile file(screens);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"screens":[{"name":"desk","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    }
    if (!runInChildProcess(QStringLiteral("TOLVAREN_TEST_DESK_SCREEN"),
                           {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens}}))
        return;
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnly);
    const auto unproxy = qScopeGuard([] {
        QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
        SheetFit::setFrameSource({});
    });
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    Peers peers;
    ShellRegistry registry;
    registerShellModules(registry);
    registry.rankScheduler = {};
    const FixedClock clock(QDateTime::currentDateTimeUtc());
    TolvarenApp app(defaults, clock, folder.path(QStringLiteral("Tolvaren.sqlite")), registry);
    ASSERT_TRUE(app.launch());
    seed(*app.store());
    MainWindow *window = app.mainWindow();
    ASSERT_TRUE(window);
    const QMargins titleBar(1, 32, 1, 1);
    SheetFit::setFrameSource([window, titleBar](const QWidget *shown) { return shown == window ? titleBar : QMargins(); });
    const auto projects = app.store()->fetch<ScreenshotProject>();
    ASSERT_FALSE(projects.isEmpty());
    const auto drafts = app.store()->fetch<MetadataDraft>();
    ASSERT_FALSE(drafts.isEmpty());
    // `sheet` with its title bar inside the window, `footer` in view, its layout not squeezed.
    const auto fits = [&](QDialog *sheet, const QList<QPushButton *> &footer) {
        const QRect framed = sheet->geometry().marginsAdded(titleBar);
        EXPECT_TRUE(window->geometry().contains(framed))
            << sheet->objectName().toStdString() << " with its title bar at " << framed.top() << ".." << framed.bottom() << ", "
            << framed.left() << ".." << framed.right() << " over a window at " << window->geometry().top() << ".."
            << window->geometry().bottom() << ", " << window->geometry().left() << ".." << window->geometry().right();
        EXPECT_LE(sheet->layout()->minimumSize().height(), sheet->height()) << sheet->objectName().toStdString() << " is squeezed";
        for (QPushButton *button : footer)
            EXPECT_TRUE(sheet->rect().contains(QRect(button->mapTo(sheet, QPoint(0, 0)), button->size()))) << button->text().toStdString();
    };
    const auto open = [&](SidebarItem::Case item) {
        SidebarSelectionStore::shared().setSelection(item);
        settle();
        QWidget *screen = window->findChild<QWidget *>(SidebarItem(item).rawValue());
        EXPECT_TRUE(screen);
        return screen;
    };
    for (const QSize size : {window->minimumSize(), QSize(1200, 780)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        window->move(200, 100);
        QWidget *studio = open(SidebarItem::screenshotStudio);
        ASSERT_TRUE(studio);
        auto *service = new ASCService(peers.uploadAsc.url());
        auto *sheet = new ScreenshotUploadSheet(new ScreenshotUploadModel(*app.store(), projects.first().id, peers.credentials, service), studio);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().statusMessage().has_value() && !sheet->model().isLoading(); }, patientMs));
        settle();
        QLabel *result = sheet->statusLabel();
        EXPECT_GE(result->height(), 4 * result->fontMetrics().lineSpacing()) << "the result is shorter than meant: " << result->text().toStdString();
        fits(sheet, {sheet->cancelButton(), sheet->uploadButton()});
        EXPECT_EQ(outOfView(result), QString());
        Screenshot::capture(*window, QStringLiteral("layout-upload-sheet-%1x%2").arg(size.width()).arg(size.height()));
        sheet->close();
        settle();

        // The event sheet over In-App Events: 820 x 720 where there's room.
        QWidget *events = open(SidebarItem::appEvents);
        ASSERT_TRUE(events);
        auto *eventSheet = new EventDetailSheet(QStringLiteral("app1"), QStringLiteral("Focus"), std::nullopt, peers.credentials,
                                                peers.uploadAsc.url(), clock, {}, events);
        eventSheet->setObjectName(QStringLiteral("eventSheet"));
        eventSheet->setAttribute(Qt::WA_DeleteOnClose);
        eventSheet->setWindowModality(Qt::WindowModal);
        eventSheet->show();
        settle();
        fits(eventSheet, {eventSheet->closeButton()});
        Screenshot::capture(*eventSheet, QStringLiteral("layout-event-sheet-%1x%2").arg(size.width()).arg(size.height()));
        if (size != window->minimumSize()) {
            // The window made as small as it goes while the sheet shows.
            window->resize(window->minimumSize());
            settle();
            fits(eventSheet, {eventSheet->closeButton()});
            window->resize(size);
            settle();
        }
        eventSheet->close();
        settle();

        // The listing's Push and Pull sheets over the editor, each with an app and its version read.
        QWidget *editor = open(SidebarItem::metadataEditor);
        ASSERT_TRUE(editor);
        auto *push = new ASCSyncSheet(new ASCSyncSheetModel(*app.store(), drafts.first().id, peers.credentials, peers.pushAsc.url()),
                                      *app.store(), editor);
        push->setAttribute(Qt::WA_DeleteOnClose);
        push->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return push->pushButton()->isEnabled(); }, patientMs));
        settle();
        fits(push, {push->closeButton(), push->pushButton()});
        Screenshot::capture(*push, QStringLiteral("layout-push-sheet-%1x%2").arg(size.width()).arg(size.height()));
        push->close();
        settle();
        auto *pull = new ASCPullSheet(new ASCPullSheetModel(*app.store(), peers.credentials, {}, peers.pushAsc.url()), editor);
        pull->setAttribute(Qt::WA_DeleteOnClose);
        pull->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pull->model().listing().has_value() && !pull->model().isLoading(); }, patientMs));
        settle();
        fits(pull, {pull->closeButton(), pull->importButton()});
        Screenshot::capture(*pull, QStringLiteral("layout-pull-sheet-%1x%2").arg(size.width()).arg(size.height()));
        pull->close();
        settle();

        // The site's blog post (720 high) and documentation page (680 high) editors over Site Studio.
        QWidget *site = open(SidebarItem::siteStudio);
        ASSERT_TRUE(site);
        SiteEdits edits(*app.store());
        const auto done = [](QDialog *sheet) {
            QList<QPushButton *> found;
            for (auto *button : sheet->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("Done")) found.append(button);
            EXPECT_EQ(found.size(), 1) << sheet->windowTitle().toStdString();
            return found;
        };
        for (QDialog *sheet : {static_cast<QDialog *>(new BlogPostEditor(*app.store(), edits, BlogPost::create(QStringLiteral("Launch notes")), site)),
                               static_cast<QDialog *>(new DocPageEditor(edits, DocPage::create(QStringLiteral("Getting started")), site))}) {
            sheet->setObjectName(sheet->windowTitle());
            sheet->show();
            settle();
            fits(sheet, done(sheet));
            Screenshot::capture(*sheet, QStringLiteral("layout-%1-%2x%3").arg(fileName(sheet->windowTitle())).arg(size.width()).arg(size.height()));
            delete sheet;
            settle();
        }
    }
    SidebarSelectionStore::shared().setSelection(std::nullopt);
}
