#include "ui/views/ToolTips.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace {

// Every wrapped tooltip starts so: a tooltip already wrapped is left alone.
const QString opening = QStringLiteral("<p style=\"white-space:pre-wrap\">");
const QString closing = QStringLiteral("</p>");
constexpr QChar breakHere(0x200B);   // a zero-width space: a place to break a line, unseen

int lineWidth(const QFontMetrics &metrics) { return ToolTips::lineLetters * metrics.horizontalAdvance(QLatin1Char('x')); }

// `run` (no spaces) escaped, with a place to break after each of its letters when it is wider than a line.
QString breakable(const QString &run, const QFontMetrics &metrics) {
    if (metrics.horizontalAdvance(run) <= lineWidth(metrics)) return run.toHtmlEscaped();
    QString out;
    out.reserve(run.size() * 2);
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, run);
    qsizetype start = 0;
    while (letters.toNextBoundary() != -1) {
        const qsizetype end = letters.position();
        out += run.mid(start, end - start).toHtmlEscaped();
        if (end < run.size()) out += breakHere;
        start = end;
    }
    return out;
}

// Shows each tooltip as its widget would, then wrapped when it is too wide.
class Wrapper final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::ToolTip || m_walking || !watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        // The widgets up from the one that was asked, which just took the event in turn.
        if (m_askedUnder && widget->isAncestorOf(m_askedUnder)) {
            if (widget->isWindow()) m_askedUnder = nullptr;
            event->ignore();
            return true;
        }
        m_askedUnder = nullptr;
        // Sent on here, the event goes up the widgets until one shows a tooltip, as it would.
        m_walking = true;
        QCoreApplication::sendEvent(widget, event);
        m_walking = false;
        const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
        if (ToolTips::needsWrapping(shown))
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), ToolTips::wrapped(shown), widget);
        // Unanswered, Qt hands the event on to each widget up from this one, which all had it already.
        if (!event->isAccepted() && !widget->isWindow()) m_askedUnder = widget;
        return true;
    }

private:
    bool m_walking = false;
    QPointer<QWidget> m_askedUnder;
};

QPointer<Wrapper> wrapper;

}

namespace ToolTips {

void install() {
    if (wrapper || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    wrapper = new Wrapper(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(wrapper);
}

QString wrapped(const QString &text) {
    const QFontMetrics metrics(QToolTip::font());
    QString out = opening;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        const bool space = text.at(start).isSpace();
        while (end < text.size() && text.at(end).isSpace() == space) ++end;
        const QString part = text.mid(start, end - start);
        out += space ? part : breakable(part, metrics);
        start = end;
    }
    return out + closing;
}

bool needsWrapping(const QString &shown) {
    if (shown.isEmpty() || shown.startsWith(opening)) return false;
    if (Qt::mightBeRichText(shown)) return true;
    const QFontMetrics metrics(QToolTip::font());
    const int line = lineWidth(metrics);
    const auto lines = QStringView(shown).split(QLatin1Char('\n'));
    return std::any_of(lines.begin(), lines.end(), [&](QStringView text) { return metrics.horizontalAdvance(text.toString()) > line; });
}

}
