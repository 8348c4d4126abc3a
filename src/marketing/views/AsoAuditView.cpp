/*
 * Builds the audit screen and keeps it in step with its model, which owns the selection, the run
 * and the report. The inputs, banner and error card are built once and then updated in place,
 * while the report's cards are thrown away and rebuilt when a run changes. User actions go to the
 * model, and its signals lead back to the refresh methods, so the widgets hold no choice of their
 * own. Exports read the finished report, ask for a path where a file is written, and show their
 * outcome in two lines under the share buttons.
 */
#include "marketing/views/AsoAuditView.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "listing/views/ASCPullSheet.h"
#include "listing/views/PullFromASCButton.h"
#include "marketing/AsoAuditModel.h"
#include "marketing/AuditReportText.h"
#include "marketing/AuditShareCard.h"
#include "ui/SymbolIcon.h"
#include "ui/views/ElidingComboBox.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"
#include "platform/CountText.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

using namespace AnalyticsWidgets;

namespace {

// The Minimum policy makes the label's height hint a lower bound, so the layout may stretch the
// label but not squeeze its lines. The label is returned so that the call can wrap the one that
// creates it.
QLabel *wrapped(QLabel *label) {
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

// The ring of the score card: a faint track, the arc of the score's share
// from the top clockwise, the score and its band in the middle.
class ScoreRing : public QWidget {
public:
    // The fixed size matters to the painting below, which places the number and the band at
    // offsets measured for 110 by 110.
    ScoreRing(qint64 score, QWidget *parent) : QWidget(parent), m_score(score) { setFixedSize(110, 110); }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto band = AuditReportText::scoreBand(m_score);
        const QColor tint = AuditReportText::color(band.tint);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is 12 wide and centred on its path, so an inset of 6 puts the stroke's outer
        // edge exactly on the widget's border: a path 98 across, plus 6 on either side, makes 110.
        const QRectF ring = QRectF(rect()).adjusted(6, 6, -6, -6);
        QColor track = tint;
        track.setAlphaF(0.18f);
        painter.setPen(QPen(track, 12));
        painter.drawEllipse(ring);
        const double fraction = AuditReportText::ringFraction(m_score);
        if (fraction > 0) {
            painter.setPen(QPen(tint, 12, Qt::SolidLine, Qt::RoundCap));
            // Qt counts angles in sixteenths of a degree from three o'clock, with positive values
            // running counter-clockwise. The arc starts at 90 degrees, the top, and its negative
            // span runs clockwise: a fraction of 0.75 gives -4320, which is 270 degrees and ends
            // at nine o'clock.
            painter.drawArc(ring, 90 * 16, -int(fraction * 360 * 16));
        }
        QFont number = TextStyle::weighted(TextStyle::body(), QFont::Bold);
        // Four or more characters get the smaller size so that they fit inside the ring: 999 and
        // -99 are drawn at 36 pixels, 1000 and -100 at 22.
        number.setPixelSize(m_score > 999 || m_score < -99 ? 22 : 36);
        painter.setFont(number);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(0, 22, width(), 44), Qt::AlignCenter, QString::number(m_score));
        painter.setFont(TextStyle::weighted(TextStyle::caption(), QFont::Bold));
        painter.setPen(tint);
        painter.drawText(QRectF(0, 66, width(), 18), Qt::AlignCenter, band.label);
    }

private:
    qint64 m_score;
};

// One competitor to tick: a check mark or circle, the name, on a rounded fill.
class CompetitorChip : public QAbstractButton {
public:
    CompetitorChip(const QString &name, bool ticked, QWidget *parent) : QAbstractButton(parent), m_ticked(ticked) {
        setText(name);
        // The button isn't checkable because the tick belongs to the model. A click merely reports
        // itself, and the mark changes when refreshSelection() calls setTicked(), so the chip
        // can't get ahead of the model.
        setCheckable(false);
        setMinimumWidth(220);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(name);
    }
    QSize sizeHint() const override { return {220, fontMetrics().height() + 16}; }
    void setTicked(bool ticked) {
        if (m_ticked == ticked) return;
        m_ticked = ticked;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = TextStyle::accent(palette());
        QColor fill = accent;
        fill.setAlphaF(0.12f);
        if (!m_ticked) {
            fill = palette().color(QPalette::Window);
            // An unticked chip takes its fill from the window colour and moves it away from the
            // background: a little darker in a light theme, lighter in a dark one.
            fill = fill.lightness() > 128 ? fill.darker(106) : fill.lighter(135);
        }
        painter.setPen(hasFocus() ? QPen(accent, 1.5) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        const QIcon mark = SymbolIcon::icon(m_ticked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                            m_ticked ? accent : TextStyle::secondary(palette()));
        const int side = 16;
        const QRect iconRect(8, (height() - side) / 2, side, side);
        // Without a usable symbol the mark is drawn by hand, filled when ticked and an outline
        // otherwise, so the state stays visible.
        if (!mark.isNull()) {
            mark.paint(&painter, iconRect);
        } else {
            painter.setPen(QPen(m_ticked ? accent : TextStyle::secondary(palette()), 1.5));
            painter.setBrush(m_ticked ? QBrush(accent) : Qt::NoBrush);
            painter.drawEllipse(iconRect.adjusted(1, 1, -1, -1));
        }
        painter.setFont(TextStyle::callout());
        painter.setPen(palette().color(QPalette::WindowText));
        // The text starts after the 8 pixel margin, the 16 pixel mark and a gap of 6, and ends 8
        // short of the right edge. A chip 220 wide therefore has 182 pixels for the name, and a
        // longer name is elided.
        const QRect textRect = rect().adjusted(8 + side + 6, 0, -8, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(TextStyle::callout()).elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    bool m_ticked;
};


}

AsoAuditView::AsoAuditView(ObjectStore &store, AIService *ai, const Clock &clock, QWidget *parent)
    : QWidget(parent), m_store(store), m_clock(clock), m_model(new AsoAuditModel(store, ai, this)) {
    setObjectName(QStringLiteral("asoAuditView"));
    auto *column = makeScaffold(this, 16);
    auto *content = column->parentWidget();
    column->addWidget(new FeatureHeader(
        QStringLiteral("AI ASO Audit"),
        QStringLiteral("Have on-device AI audit your listing against your saved keywords and tracked competitors. Specific fixes, no fluff."),
        QStringLiteral("checklist.checked"), content));

    m_banner = card(20, 0, content);
    m_bannerText = wrapped(tinted(QString(), TextStyle::body(), TextStyle::warning(palette()), m_banner));
    auto *bannerRow = new QHBoxLayout;
    bannerRow->addWidget(icon(QStringLiteral("exclamationmark.triangle.fill"), TextStyle::warning(palette()), 16, m_banner));
    bannerRow->addWidget(m_bannerText, 1);
    m_banner->contentLayout()->addLayout(bannerRow);
    column->addWidget(m_banner);

    buildInputs(content, column);

    m_reportArea = new QWidget(content);
    m_reportColumn = new QVBoxLayout(m_reportArea);
    m_reportColumn->setContentsMargins(0, 0, 0, 0);
    m_reportColumn->setSpacing(12);
    column->addWidget(m_reportArea);

    m_errorCard = card(20, 0, content);
    auto *errorRow = new QHBoxLayout;
    errorRow->addWidget(icon(QStringLiteral("exclamationmark.octagon.fill"), TextStyle::failure(palette()), 16, m_errorCard));
    m_errorText = wrapped(tinted(QString(), TextStyle::body(), TextStyle::failure(palette()), m_errorCard));
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorRow->addWidget(m_errorText, 1);
    m_errorCard->contentLayout()->addLayout(errorRow);
    column->addWidget(m_errorCard);
    column->addStretch(1);

    connect(m_model, &AsoAuditModel::listsChanged, this, &AsoAuditView::refreshLists);
    connect(m_model, &AsoAuditModel::selectionChanged, this, &AsoAuditView::refreshSelection);
    connect(m_model, &AsoAuditModel::runChanged, this, [this] {
        // A failed export belongs to the report that was on screen, so its message goes before the
        // share row is rebuilt.
        m_exportFailure.clear();
        refreshBanner();
        refreshRun();
        rebuildReport();
    });
    connect(m_model, &AsoAuditModel::copyConfirmChanged, this, &AsoAuditView::refreshShareLines);
    // The first fill is done by hand, because signals the model sent while it was being
    // constructed came before these connections. The report comes last, as in the handler above.
    refreshBanner();
    refreshLists();
    refreshRun();
    rebuildReport();
}

void AsoAuditView::buildInputs(QWidget *content, QVBoxLayout *column) {
    auto *inputs = card(20, 12, content);
    auto *layout = inputs->contentLayout();

    auto *counts = new QHBoxLayout;
    counts->addWidget(iconText(QStringLiteral("tray.fill"), QStringLiteral("Audit inputs"), TextStyle::headline(), QColor(), inputs));
    counts->addStretch(1);
    m_counts = secondary(QString(), TextStyle::caption(), inputs);
    counts->addWidget(m_counts);
    layout->addLayout(counts);

    // Both this row and the picker row are built here once; refreshLists() shows one of them,
    // depending on whether there are drafts.
    m_emptyRow = new QWidget(inputs);
    auto *emptyLayout = new QHBoxLayout(m_emptyRow);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    auto *emptyText = new QLabel(m_emptyRow);
    emptyText->setTextFormat(Qt::RichText);
    emptyText->setText(QStringLiteral("No drafts yet \u2014 pull a live App Store listing to audit, or create one in <b>Metadata Editor</b>."));
    emptyText->setFont(TextStyle::callout());
    emptyText->setWordWrap(true);
    TextStyle::makeSecondary(emptyText);
    emptyLayout->addWidget(emptyText, 1);
    // Shared by the two pull buttons, so a pulled draft becomes the chosen one whichever row it
    // was pulled from.
    const auto choose = [this](const PersistentId &draft) { m_model->setSelectedDraftID(draft); };
    emptyLayout->addWidget(new PullFromASCButton(m_store, m_clock, QStringLiteral("Pull from App Store Connect"), false, choose, m_emptyRow));
    layout->addWidget(m_emptyRow);

    m_draftRow = new QWidget(inputs);
    auto *draftLayout = new QHBoxLayout(m_draftRow);
    draftLayout->setContentsMargins(0, 0, 0, 0);
    auto *draftLabel = text(QStringLiteral("Metadata draft"), TextStyle::body(), m_draftRow);
    draftLabel->setFixedWidth(130);
    draftLayout->addWidget(draftLabel);
    m_draftPicker = new ElidingComboBox(m_draftRow);
    m_draftPicker->setAccessibleName(QStringLiteral("Metadata draft"));
    m_draftPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_draftPicker->setMinimumContentsLength(24);
    // Qt sends activated for a user's choice and not for an index set in code, so
    // refreshSelection() doesn't loop back through here. The index can be used on the model's list
    // because refreshLists() adds the items in that same order; the range check covers an index
    // that has no draft.
    connect(m_draftPicker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_model->drafts().size()) m_model->setSelectedDraftID(m_model->drafts().at(index).id);
    });
    draftLayout->addWidget(m_draftPicker, 1);
    draftLayout->addWidget(new PullFromASCButton(m_store, m_clock, QStringLiteral("Pull from App Store Connect"), true, choose, m_draftRow));
    layout->addWidget(m_draftRow);

    m_competitorArea = new QWidget(inputs);
    auto *competitorLayout = new QVBoxLayout(m_competitorArea);
    competitorLayout->setContentsMargins(0, 0, 0, 0);
    competitorLayout->setSpacing(12);
    competitorLayout->addWidget(divider(0.4, m_competitorArea));
    competitorLayout->addWidget(text(QStringLiteral("Include competitors (optional \u2014 improves accuracy)"),
                                     TextStyle::weighted(TextStyle::subheadline(), QFont::DemiBold), m_competitorArea));
    m_chips = new QWidget(m_competitorArea);
    new FlowLayout(m_chips, 6);
    competitorLayout->addWidget(m_chips);
    layout->addWidget(m_competitorArea);

    auto *actions = new QHBoxLayout;
    m_run = new QPushButton(inputs);
    m_run->setDefault(true);
    m_run->setIcon(SymbolIcon::icon(QStringLiteral("sparkles")));
    connect(m_run, &QPushButton::clicked, this, [this] {
        // Asks the model again at the click instead of relying on the button's enabled state,
        // which dates from the last refresh. Nothing is done on completion here, since progress
        // and result arrive through runChanged.
        if (m_model->canRun()) QCoro::connect(m_model->runAudit(), this, [] {});
    });
    actions->addWidget(m_run);
    m_clear = new QPushButton(QStringLiteral("Clear"), inputs);
    connect(m_clear, &QPushButton::clicked, m_model, &AsoAuditModel::clear);
    actions->addWidget(m_clear);
    actions->addStretch(1);
    layout->addLayout(actions);
    column->addWidget(inputs);
}

// Runs whenever Qt shows the view, so the model hears about a return to the screen as well as the
// first visit.
void AsoAuditView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_model->comeIntoView();
}

void AsoAuditView::refreshBanner() {
    // Availability is asked for afresh at construction and whenever a run changes. The text is set
    // even while the banner is hidden, which does no harm because visibility alone decides what is
    // seen.
    const auto availability = m_model->ai().availability();
    m_banner->setVisible(!availability.isAvailable());
    m_bannerText->setText(QStringLiteral("On-device AI unavailable: ") + availability.reason());
}

void AsoAuditView::refreshLists() {
    m_counts->setText(QStringLiteral("Saved keywords: ") + CountText::of(m_model->savedKeywordCount()) +
                      QStringLiteral(" \u00b7 Competitors: ") + CountText::of(m_model->competitors().size()));
    const auto &drafts = m_model->drafts();
    m_emptyRow->setVisible(drafts.isEmpty());
    m_draftRow->setVisible(!drafts.isEmpty());
    {
        // Clearing and refilling the picker moves its current index, so its signals are held back
        // meanwhile. The right index is restored by refreshSelection() at the end of this method.
        const QSignalBlocker blocker(m_draftPicker);
        m_draftPicker->clear();
        for (const auto &draft : drafts) {
            // An app called Tally with a draft called Spring reads "Tally (Spring)"; without an
            // app name the draft's name stands alone.
            m_draftPicker->addItem(draft.appName.isEmpty() ? draft.name : draft.appName + QStringLiteral(" (") + draft.name + u')');
        }
    }

    m_competitorArea->setVisible(!m_model->competitors().isEmpty());
    auto *flow = m_chips->layout();
    clear(flow);
    // Emptied together with the layout, because refreshSelection() calls into the chips listed
    // here and must not meet one from the previous build.
    m_chipList.clear();
    for (const auto &competitor : m_model->competitors()) {
        auto *chip = new CompetitorChip(competitor.name.isEmpty() ? competitor.bundleID : competitor.name,
                                        m_model->isTicked(competitor.id), m_chips);
        // Copied for the click handler, which outlives the loop and its reference to the
        // competitor.
        const PersistentId id = competitor.id;
        connect(chip, &QAbstractButton::clicked, m_model, [this, id] { m_model->toggleCompetitor(id); });
        flow->addWidget(chip);
        m_chipList.append({id, chip});
    }
    showItems(flow);
    refreshSelection();
}

// The chosen draft and the ticks change in place: no widget is rebuilt.
void AsoAuditView::refreshSelection() {
    const auto selected = m_model->selectedDraft();
    // Stays at -1 when no draft is chosen or the chosen one isn't in the list, which leaves the
    // picker without a current item.
    int index = -1;
    for (qsizetype i = 0; selected && i < m_model->drafts().size(); ++i) {
        if (m_model->drafts()[i].id == selected->id) index = int(i);
    }
    {
        const QSignalBlocker blocker(m_draftPicker);
        m_draftPicker->setCurrentIndex(index);
    }
    // The cast holds because refreshLists() is what fills this list, and it puts nothing but
    // CompetitorChip objects in it.
    for (const auto &[id, chip] : m_chipList) static_cast<CompetitorChip *>(chip)->setTicked(m_model->isTicked(id));
    // The run button depends on there being a chosen draft, so a changed selection has to update
    // it too.
    refreshRun();
}

void AsoAuditView::refreshRun() {
    const bool running = m_model->isRunning();
    m_run->setText(running ? QStringLiteral("Auditing\u2026") : QStringLiteral("Run AI ASO Audit"));
    // Needs three things at once: no run under way, a chosen draft and an available AI service.
    // Clear depends on a report alone, so it can be visible while another run is going on.
    m_run->setEnabled(!running && m_model->selectedDraft() && m_model->ai().availability().isAvailable());
    m_clear->setVisible(m_model->report().has_value());
    m_errorCard->setVisible(m_model->errorMessage().has_value());
    m_errorText->setText(m_model->errorMessage().value_or(QString()));
}

void AsoAuditView::rebuildReport() {
    // Both labels live in the share card that is about to be cleared away. They are nulled first,
    // so that refreshShareLines() finds null instead of a stale pointer; buildShareRow() sets them
    // again, and without a report they stay null.
    m_confirmLabel = nullptr;
    m_exportLabel = nullptr;
    clear(m_reportColumn);
    const auto &report = m_model->report();
    m_reportArea->setVisible(report.has_value());
    if (!report) return;
    m_reportColumn->addWidget(buildShareRow(m_reportArea));
    m_reportColumn->addWidget(buildScoreCard(m_reportArea));
    using AuditReportText::BandTint;
    m_reportColumn->addWidget(buildSection(QStringLiteral("Quick wins"), QStringLiteral("bolt.fill"), AuditReportText::color(BandTint::green),
                                           report->quickWins, m_reportArea));
    m_reportColumn->addWidget(buildSection(QStringLiteral("Keyword gaps"), QStringLiteral("magnifyingglass"),
                                           AuditReportText::color(BandTint::orange), report->keywordGaps, m_reportArea));
    m_reportColumn->addWidget(buildSection(QStringLiteral("You're doing well"), QStringLiteral("checkmark.seal.fill"),
                                           AuditReportText::color(BandTint::blue), report->differentiators, m_reportArea));
    m_reportColumn->addWidget(buildSection(QStringLiteral("Risks"), QStringLiteral("exclamationmark.triangle.fill"),
                                           AuditReportText::color(BandTint::red), report->risks, m_reportArea));
    m_reportColumn->addWidget(buildStrategy(m_reportArea));
    showItems(m_reportColumn);
}

QWidget *AsoAuditView::buildShareRow(QWidget *parent) {
    auto *shareCard = card(20, 6, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(iconText(QStringLiteral("square.and.arrow.up.fill"), QStringLiteral("Share this audit"),
                            TextStyle::weighted(TextStyle::subheadline(), QFont::DemiBold), QColor(), shareCard));
    row->addStretch(1);
    // Takes the slot as a generic parameter so that member functions of this view can be passed
    // directly. It adds the button to the row itself, which is why the calls below ignore the
    // returned pointer.
    const auto button = [&](const QString &label, const QString &symbol, auto slot) {
        auto *b = new QPushButton(SymbolIcon::icon(symbol), label, shareCard);
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    button(QStringLiteral("Copy Markdown"), QStringLiteral("doc.on.clipboard"), &AsoAuditView::copyMarkdown);
    button(QStringLiteral("Export PDF\u2026"), QStringLiteral("doc.fill"), &AsoAuditView::exportPDF);
    button(QStringLiteral("Save image\u2026"), QStringLiteral("photo.fill"), &AsoAuditView::exportPNG);
    auto *share = new QPushButton(SymbolIcon::icon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Share\u2026"), shareCard);
    share->setDefault(true);
    auto *menu = new QMenu(share);
    menu->addAction(QStringLiteral("Send by e-mail\u2026"), this, &AsoAuditView::emailMarkdown);
    menu->addAction(QStringLiteral("Save as Markdown file\u2026"), this, &AsoAuditView::saveMarkdown);
    share->setMenu(menu);
    row->addWidget(share);
    shareCard->contentLayout()->addLayout(row);
    m_confirmLabel = tinted(QString(), TextStyle::caption(), TextStyle::success(palette()), shareCard);
    // The passing confirmation ("Saved to …") comes and goes in a line kept for it, so the page
    // below never moves; a long file name is cut at the card's edge rather than widening the page.
    QSizePolicy confirmPolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    confirmPolicy.setRetainSizeWhenHidden(true);
    m_confirmLabel->setSizePolicy(confirmPolicy);
    m_confirmLabel->setMinimumHeight(m_confirmLabel->fontMetrics().height());
    shareCard->contentLayout()->addWidget(m_confirmLabel);
    // Unlike the confirmation, this line wraps and keeps no space while hidden. A failure may need
    // several lines to be read in full, so here the page is allowed to move.
    m_exportLabel = wrapped(tinted(QString(), TextStyle::caption(), TextStyle::failure(palette()), shareCard));
    shareCard->contentLayout()->addWidget(m_exportLabel);
    // Fills both new labels from the current state, so a confirmation still showing survives a
    // rebuild of the report.
    refreshShareLines();
    return shareCard;
}

QWidget *AsoAuditView::buildScoreCard(QWidget *parent) {
    // Needs a report: rebuildReport() returns before calling this when there is none.
    // buildStrategy() relies on the same check.
    const auto &report = *m_model->report();
    auto *scoreCard = card(20, 0, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    row->addWidget(new ScoreRing(report.score, scoreCard));
    auto *words = new QVBoxLayout;
    words->setSpacing(6);
    words->addStretch(1);   // the two lines sit together, centred beside the ring
    words->addWidget(secondary(QStringLiteral("ASO health score"), TextStyle::weighted(TextStyle::caption(), QFont::Bold), scoreCard));
    QFont title3 = TextStyle::weighted(TextStyle::body(), QFont::DemiBold);
    // Scales whatever the body size is, for example 12 points to 15. This needs a font sized in
    // points, since Qt reports -1 for one sized in pixels.
    title3.setPointSizeF(title3.pointSizeF() * 1.25);
    words->addWidget(wrapped(text(report.verdict, title3, scoreCard)));
    words->addStretch(1);
    row->addLayout(words, 1);
    scoreCard->contentLayout()->addLayout(row);
    return scoreCard;
}

QWidget *AsoAuditView::buildSection(const QString &title, const QString &symbol, const QColor &tint, const QStringList &items,
                                    QWidget *parent) {
    auto *section = card(20, 10, parent);
    auto *layout = section->contentLayout();
    layout->addWidget(iconText(symbol, title, TextStyle::headline(), tint, section));
    // An empty list still gets its card with a placeholder, so the report keeps the same four
    // sections whatever the audit found.
    if (items.isEmpty()) layout->addWidget(secondary(QStringLiteral("(none)"), TextStyle::callout(), section));
    for (const auto &item : items) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *dot = new QLabel(section);
        // The pixmap is made in device pixels and then told its ratio, so the painter can go on in
        // logical units. At a ratio of 2 it is 12 by 12 pixels, the circle is still drawn as 6 by
        // 6, and the dot stays sharp.
        QPixmap pixmap(QSize(6, 6) * devicePixelRatioF());
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        pixmap.fill(Qt::transparent);
        {
            // Lives in its own block so that painting has ended before the label takes the pixmap.
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawEllipse(QRectF(0, 0, 6, 6));
        }
        dot->setPixmap(pixmap);
        // Centres the dot on the first line of text, not on the whole item. With a line height of
        // 18 the top margin is 9 - 3 = 6, so the dot covers 6 to 12 and its middle is at 9, half
        // the line.
        dot->setContentsMargins(0, QFontMetrics(TextStyle::callout()).height() / 2 - 3, 0, 0);
        row->addWidget(dot, 0, Qt::AlignTop);
        auto *label = wrapped(text(item, TextStyle::callout(), section));
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(label, 1);
        layout->addLayout(row);
    }
    return section;
}

QWidget *AsoAuditView::buildStrategy(QWidget *parent) {
    auto *strategy = card(20, 6, parent);
    strategy->contentLayout()->addWidget(
        iconText(QStringLiteral("map.fill"), QStringLiteral("Strategy for next 30 days"), TextStyle::headline(), QColor(), strategy));
    auto *body = wrapped(text(m_model->report()->strategy, TextStyle::body(), strategy));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    strategy->contentLayout()->addWidget(body);
    return strategy;
}

// The lines under the share row change without rebuilding the report.
void AsoAuditView::refreshShareLines() {
    // The model can change its confirmation while no report is on screen, and then there are no
    // labels to fill. Testing one is enough, since rebuildReport() and buildShareRow() reset and
    // create both together.
    if (!m_confirmLabel) return;
    m_confirmLabel->setText(m_model->copyConfirm());
    m_confirmLabel->setVisible(!m_model->copyConfirm().isEmpty());
    m_exportLabel->setText(m_exportFailure);
    m_exportLabel->setVisible(!m_exportFailure.isEmpty());
}

void AsoAuditView::copyMarkdown() {
    if (!m_model->report()) return;
    QGuiApplication::clipboard()->setText(m_model->markdown());
    // The text goes through the model and comes back by way of copyConfirm(), which is where
    // refreshShareLines() reads it.
    m_model->flash(QStringLiteral("Markdown copied"));
}

void AsoAuditView::showExportResult(const std::optional<QString> &failure) {
    // No failure means an empty message, so a successful export also wipes the error left by an
    // earlier one.
    m_exportFailure = failure ? QStringLiteral("Export failed: ") + *failure : QString();
    refreshShareLines();
}

void AsoAuditView::exportPDF() {
    if (!m_model->report()) return;
    // The draft is read once, before the panel opens, so the proposed file name and the name
    // handed to the writer come from the same draft.
    const auto draft = m_model->selectedDraft();
    const QString path = m_savePanel(this, QStringLiteral("Export PDF"), AuditReportText::proposedFileName(draft, QStringLiteral("pdf")),
                                     QStringLiteral("PDF document (*.pdf)"));
    // An empty path means that no file was chosen. The method then leaves without touching the
    // lines under the share row, so an earlier failure stays readable.
    if (path.isEmpty()) return;
    showExportResult(AuditShareCard::writePDF(path, *m_model->report(), AuditReportText::exportName(draft)));
}

void AsoAuditView::exportPNG() {
    if (!m_model->report()) return;
    const auto draft = m_model->selectedDraft();
    const QString path = m_savePanel(this, QStringLiteral("Save image"), AuditReportText::proposedFileName(draft, QStringLiteral("png")),
                                     QStringLiteral("PNG image (*.png)"));
    if (path.isEmpty()) return;
    // The writer returns the reason for a failure or nothing, which is exactly what
    // showExportResult() takes, so the outcome is passed straight on.
    showExportResult(AuditShareCard::writePNG(path, *m_model->report(), AuditReportText::exportName(draft)));
}

void AsoAuditView::emailMarkdown() {
    if (!m_model->report()) return;
    QUrl mail(QStringLiteral("mailto:"));
    QUrlQuery query;
    // QUrlQuery expects its values already percent-encoded, so the title and the report are
    // encoded first. "50% & up" becomes "50%25%20%26%20up"; a bare ampersand could otherwise be
    // read as the start of another field, and a percent sign as the start of an escape.
    query.addQueryItem(QStringLiteral("subject"),
                       QString::fromUtf8(QUrl::toPercentEncoding(AuditReportText::markdownTitle(m_model->selectedDraft()).mid(3))));
    query.addQueryItem(QStringLiteral("body"), QString::fromUtf8(QUrl::toPercentEncoding(m_model->markdown())));
    mail.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    // Reports just that the system found nothing to open the address with. When the call succeeds,
    // the message is in the mail program's hands and no confirmation is shown here.
    if (!QDesktopServices::openUrl(mail)) showExportResult(QStringLiteral("No e-mail program is set up on this computer."));
}

void AsoAuditView::saveMarkdown() {
    if (!m_model->report()) return;
    const QString path = m_savePanel(this, QStringLiteral("Save Markdown"),
                                     AuditReportText::proposedFileName(m_model->selectedDraft(), QStringLiteral("md")),
                                     QStringLiteral("Markdown (*.md)"));
    if (path.isEmpty()) return;
    // QSaveFile writes to a temporary file and puts it in place of the target on commit. A failure
    // at any step therefore leaves an existing file at that path as it was.
    QSaveFile file(path);
    std::optional<QString> failure;
    // The chain stops at the first step that fails, so errorString() describes that step. The
    // commit has to be tested too, because the target doesn't exist in its new form until it
    // succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_model->markdown().toUtf8()) < 0 || !file.commit()) failure = file.errorString();
    // Called on success as well, to clear an old failure before the confirmation appears. The
    // confirmation names the file without its folder, to keep the line short.
    showExportResult(failure);
    if (!failure) m_model->flash(QStringLiteral("Saved to ") + QFileInfo(path).fileName());
}
