/*
 * Shows the keyword field's length, an over-limit banner and the duplicate findings for one name,
 * subtitle and keywords. setFields() stores the three texts and rebuild() derives length, findings
 * and wasted count from them, then brings the widgets in line. The body is in one of two states,
 * an all-clear line or a summary with finding rows, and the pointers to the widgets of the other
 * state are null. The text getters read what the last rebuild() left, so they follow setFields()
 * without any further call.
 */
#include "listing/views/KeywordDuplicateCard.h"

#include "listing/ListingField.h"
#include "listing/views/ListingWidgets.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/CapsuleLabel.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/TextStyle.h"
#include "platform/CountText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace {

// Adds a plain "s" unless n is 1: 1 gives "1 character", 0 and 2 give "characters". Only nouns
// with a regular plural fit.
QString plural(int n, const char *noun) {
    return CountText::of(n) + QLatin1Char(' ') + QLatin1String(noun) + (n == 1 ? QString() : QStringLiteral("s"));
}

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont tabular(QFont font) {
    // DejaVu and most UI fonts draw their digits at one width already.
    return font;
}

QFont caption2() {
    QFont font = TextStyle::caption();
    // Nine tenths of the caption size, but at least 7 points: 10 becomes 9, while 7.5 would give
    // 6.75 and becomes 7. A font sized in pixels reports -1 points and also ends at 7.
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.9));
    font.setWeight(QFont::Bold);
    return font;
}

// The over-limit warning: red text on a red-tinted rounded panel.
class Banner final : public QWidget {
public:
    explicit Banner(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        // The red is looked up at each paint, so the tint follows a palette change on the next
        // repaint.
        painter.fillPath(path, ListingColors::withAlpha(ListingColors::red(palette()), 0.10));
    }
};

}

// Builds the parts that stay for the card's whole life: counter, banner and an empty body.
// rebuild() comes last because it writes to all of them.
KeywordDuplicateCard::KeywordDuplicateCard(QWidget *parent) : GlassCard(20, parent) {
    setObjectName(QStringLiteral("keywordCheck"));
    auto *column = contentLayout();
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *title = new SymbolLabel(QStringLiteral("checklist"), QStringLiteral("Keyword field check"), this);
    title->setTextFont(TextStyle::headline());
    header->addWidget(title);
    header->addStretch(1);
    m_counter = new QLabel(this);
    m_counter->setFont(tabular(semibold(TextStyle::caption())));
    header->addWidget(m_counter);
    column->addLayout(header);

    auto *banner = new Banner(this);
    auto *bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(8, 8, 8, 8);
    // The label starts empty; rebuild() gives it its text and colour, and shows or hides the panel
    // around it.
    m_banner = new SymbolLabel(QStringLiteral("exclamationmark.octagon.fill"), {}, banner);
    m_banner->setTextFont(TextStyle::callout());
    m_banner->setWordWrap(true);
    bannerLayout->addWidget(m_banner);
    banner->setObjectName(QStringLiteral("overLimitBanner"));
    column->addWidget(banner);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(10);
    column->addWidget(m_body);
    rebuild();
}

QString KeywordDuplicateCard::overLimitText(int over) {
    return QStringLiteral("Keywords field is ") + plural(over, "character") +
           QStringLiteral(" over Apple's 100-char limit. The App Store will reject this on submission until you trim it.");
}

QString KeywordDuplicateCard::issuesText(int count) { return plural(count, "issue") + QStringLiteral(" to fix"); }

QString KeywordDuplicateCard::wastedBadgeText(int wasted) {
    return QStringLiteral("~") + CountText::of(wasted) + QStringLiteral(" wasted chars");
}

QString KeywordDuplicateCard::allClearText() {
    return QStringLiteral("No duplicate words or filler terms found across name + subtitle + keywords.");
}

void KeywordDuplicateCard::setFields(const QString &appName, const QString &subtitle, const QString &keywordsField) {
    // The form calls this on every sync, also when another field changed; equal texts end here
    // without a new analysis.
    if (m_built && appName == m_appName && subtitle == m_subtitle && keywordsField == m_keywords) return;
    m_appName = appName;
    m_subtitle = subtitle;
    m_keywords = keywordsField;
    rebuild();
}

QString KeywordDuplicateCard::counterText() const { return m_counter->text(); }
// Exactly 100 characters still fit: a length of 100 gives no text, 102 gives "2 characters over".
// rebuild() uses the same bound for the counter's colour and the panel's visibility, so the three
// must change together.
QString KeywordDuplicateCard::bannerText() const { return m_length > 100 ? overLimitText(m_length - 100) : QString(); }
QString KeywordDuplicateCard::summaryText() const {
    return m_findings.isEmpty() ? allClearText() : issuesText(int(m_findings.size()));
}
QString KeywordDuplicateCard::wastedText() const { return m_wasted > 0 ? wastedBadgeText(m_wasted) : QString(); }

QStringList KeywordDuplicateCard::findingMessages() const {
    QStringList messages;
    for (const auto &finding : m_findings) messages.append(finding.message());
    return messages;
}

// Analyses the stored texts and updates the card in place. The header and banner are refreshed on
// each run; the body is touched only as far as the findings require. m_length must be set before
// bannerText() is called, and the findings must exist before the wasted count, which is computed
// from them.
void KeywordDuplicateCard::rebuild() {
    m_built = true;
    const auto findings = MetadataDuplicateChecker::analyze(m_appName, m_subtitle, m_keywords);
    m_length = Listing::length(m_keywords);
    m_wasted = MetadataDuplicateChecker::wastedCharacterCount(m_keywords, findings);
    const QPalette pal = palette();

    m_counter->setText(QStringLiteral("%1 / 100").arg(m_length));
    TextStyle::setForeground(m_counter, m_length > 100 ? ListingColors::red(pal) : TextStyle::secondary(pal));
    // The parent is the tinted panel; hiding only the label would leave an empty red box.
    m_banner->parentWidget()->setVisible(m_length > 100);
    m_banner->setText(bannerText());
    m_banner->setColor(ListingColors::red(pal));

    // Same findings, so the body can stay. The second condition matters on the first run:
    // m_findings starts empty, so an empty result compares equal although neither body has been
    // built yet.
    if (findings == m_findings && (m_allClear || m_summaryRow)) {
        // Only the wasted count may differ (a repeated occurrence added or removed).
        if (m_wastedBadge) {
            m_wastedBadge->setText(wastedText());
            m_wastedBadge->setVisible(m_wasted > 0);
        }
        // Leaving here keeps the rows untouched while the user types text that causes no new
        // finding.
        return;
    }
    m_findings = findings;

    if (m_findings.isEmpty()) {
        // Deleting a row's widget deletes its badge and message too and takes it out of the
        // layout, so clearing the list afterwards leaves no stale pointers.
        for (const auto &row : std::as_const(m_rows)) delete row.row;
        m_rows.clear();
        delete std::exchange(m_summaryRow, nullptr);
        // Both labels were children of the summary row and went with it. They must be null, since
        // the shortcut above tests m_wastedBadge before using it.
        m_issueCount = nullptr;
        m_wastedBadge = nullptr;
        if (!m_allClear) {
            auto *clear = new SymbolLabel(QStringLiteral("checkmark.seal.fill"), allClearText(), m_body);
            clear->setObjectName(QStringLiteral("allClear"));
            clear->setTextFont(TextStyle::callout());
            clear->setColor(ListingColors::green(pal));
            clear->setWordWrap(true);
            m_bodyLayout->addWidget(clear);
            m_allClear = clear;
        }
        return;
    }
    // Switching to findings: the all-clear line goes first, and exchange() leaves the pointer null
    // so that a later clear result builds it anew. Deleting null does nothing.
    delete std::exchange(m_allClear, nullptr);

    if (!m_summaryRow) {
        m_summaryRow = new QWidget(m_body);
        auto *summary = new QHBoxLayout(m_summaryRow);
        summary->setContentsMargins(0, 0, 0, 0);
        m_issueCount = new QLabel(m_summaryRow);
        m_issueCount->setObjectName(QStringLiteral("issueCount"));
        m_issueCount->setFont(TextStyle::subheadline());
        TextStyle::setForeground(m_issueCount, ListingColors::orange(pal));
        summary->addWidget(m_issueCount);
        summary->addStretch(1);
        m_wastedBadge = new CapsuleLabel(QString(), m_summaryRow);
        m_wastedBadge->setObjectName(QStringLiteral("wastedBadge"));
        m_wastedBadge->setFont(semibold(TextStyle::caption()));
        m_wastedBadge->setColors(ListingColors::red(pal), ListingColors::withAlpha(ListingColors::red(pal), 0.18));
        summary->addWidget(m_wastedBadge);
        // Placed at the top; makeRow() appends, so finding rows always follow it.
        m_bodyLayout->insertWidget(0, m_summaryRow);
    }
    m_issueCount->setText(issuesText(int(m_findings.size())));
    m_wastedBadge->setText(wastedText());
    // Findings can exist without wasted characters; the badge is then hidden rather than shown
    // empty.
    m_wastedBadge->setVisible(m_wasted > 0);

    // Rows past the findings go; the others take the findings in order, only what changed is set.
    while (m_rows.size() > m_findings.size()) delete m_rows.takeLast().row;
    for (qsizetype i = 0; i < m_findings.size(); ++i) {
        // With 3 rows and 5 findings, this makes a row at i = 3 and again at i = 4. It must
        // precede the reference to m_rows[i] below, which an append could invalidate.
        if (i == m_rows.size()) m_rows.append(makeRow());
        const auto &finding = m_findings[i];
        const FindingRow &row = m_rows[i];
        // Red marks a keyword that is also in the title or subtitle, orange one repeated within
        // the keywords; other kinds get yellow.
        const QColor color = finding.kind == MetadataDuplicate::Kind::keywordAlsoInTitleOrSubtitle ? ListingColors::red(pal)
                             : finding.kind == MetadataDuplicate::Kind::repeatedInKeywords     ? ListingColors::orange(pal)
                                                                                               : ListingColors::yellow(pal);
        if (row.badge->text() != finding.badgeText()) row.badge->setText(finding.badgeText());
        row.badge->setColors(color, ListingColors::withAlpha(color, 0.18));
        const QString message = finding.message();
        // The tooltip always carries the same text as the label, so one comparison serves both.
        if (row.message->text() != message) {
            row.message->setText(message);
            row.message->setToolTip(message);
        }
    }
}

// Makes an empty row at the end of the body layout; rebuild() fills it. The caller must append the
// result to m_rows, which keeps list order and screen order the same.
KeywordDuplicateCard::FindingRow KeywordDuplicateCard::makeRow() {
    FindingRow made;
    made.row = new QWidget(m_body);
    auto *line = new QHBoxLayout(made.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *badgeColumn = new QWidget(made.row);
    // The fixed width lines up the messages of all rows, whatever the length of their badges.
    badgeColumn->setFixedWidth(110);
    auto *badgeLayout = new QHBoxLayout(badgeColumn);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    made.badge = new CapsuleLabel(QString(), badgeColumn);
    made.badge->setFont(caption2());
    badgeLayout->addWidget(made.badge, 0, Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(badgeColumn, 0, Qt::AlignTop);
    // It quotes the keyword field: a run with no place to wrap breaks at the edge rather than widening the page.
    made.message = PlainLabel::wrapping(QString(), TextStyle::callout(), made.row);
    line->addWidget(made.message, 1);
    m_bodyLayout->addWidget(made.row);
    return made;
}
