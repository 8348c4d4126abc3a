/*
 * Pairs one metadata draft with the picked competitors and shows what the model makes of them.
 * refresh() reads drafts and competitors from the store, then syncDrafts(), syncChips() and
 * syncCards() bring the picker, the chips and the cards into line. The selection lives in the
 * model, and the view asks for it against the lists last read, so these have to be read before the
 * sync steps. Clicks change the model or start a coroutine on it, and its changed signal comes
 * back through scheduleRefresh().
 */
#include "competitors/views/CompetitorCompareView.h"

#include "competitors/CompareTexts.h"
#include "competitors/CompetitorCompareModel.h"
#include "competitors/CompetitorHistory.h"
#include "competitors/views/CompetitorViewKit.h"
#include "competitors/views/GapAnalysisCards.h"
#include "competitors/views/SideBySideCard.h"
#include "ui/views/ElidingComboBox.h"

#include "ai/AIService.h"
#include "analytics/views/AnalyticsWidgets.h"
#include "search/views/ViewHelpers.h"
#include "store/LocaleMetadata.h"
#include "store/ObjectStore.h"
#include "ui/ShellRegistry.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/FlowLayout.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

#include <qcoro/qcorotask.h>

using namespace SearchViews;
using namespace CompetitorViewKit;

namespace {

// A competitor to pick: its mark, its name and the version of its newest
// snapshot on a capsule, tinted and edged while picked.
class CompetitorChip final : public QAbstractButton {
public:
    // Keeps one long name from taking up a whole line of chips; beyond this width paintEvent()
    // elides it.
    static constexpr int maxNameWidth = 260;

    // A missing version stays an empty string instead of a lone "v", and sizeHint() and
    // paintEvent() take empty as no version. The texts are cut once here, so measuring and
    // painting work on the same bounded strings.
    CompetitorChip(const TrackedCompetitor &competitor, const QString &version, bool picked, QWidget *parent)
        : QAbstractButton(parent), m_id(competitor.id), m_name(competitor.name.left(500)), m_version(version.isEmpty() ? QString() : QStringLiteral("v") + version.left(40)),
          m_picked(picked) {
        setObjectName(QStringLiteral("chip"));
        setCheckable(true);
        // Sets the button's own state, while painting goes by m_picked. A click flips the former
        // only, and the new look comes with the chip that syncChips() makes next.
        setChecked(picked);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(competitor.name);
        setToolTip(competitor.name.left(2000));
        setCursor(Qt::PointingHandCursor);
    }

    // Lets syncChips() find the chip that succeeds the focused one.
    const PersistentId &competitorId() const { return m_id; }

    QSize sizeHint() const override {
        const QFontMetrics name(nameFont()), version(versionFont());
        // Margin, symbol, gap, name, margin. A name with an advance of 100 counts as 104 and gives
        // 146; a version 30 wide adds itself and a gap of 6, which makes 182. paintEvent() steps
        // through the same numbers, so a change here must be made there too.
        int width = 10 + 16 + 6 + nameWidth(name) + 10;
        if (!m_version.isEmpty()) width += 6 + std::min(version.horizontalAdvance(m_version), 80);
        // Six above and six below the taller of name and symbol, so a chip asks for at least 28.
        return {width, std::max(name.height(), 16) + 12};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &p = palette();
        const QColor accent = TextStyle::accent(p);
        QColor fill = m_picked ? withAlpha(accent, 0.18) : withAlpha(TextStyle::secondary(p), 0.10);
        // A chip that can't be toggled gets half the fill: 0.18 becomes 0.09 when picked, 0.10
        // becomes 0.05 when not.
        if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5);
        // Half of the 1.5 wide pen falls outside the outline, so an inset of 0.75 keeps the edge
        // from being clipped by the widget.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setBrush(fill);
        painter.setPen(m_picked ? QPen(accent, 1.5) : QPen(Qt::NoPen));
        // A radius of half the height makes the ends round: a chip 28 high has a box of 26.5 and a
        // radius of 13.25.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(withAlpha(accent, 0.6), 1, Qt::DotLine));
            // Both the inset and the radius change by 2, so the focus ring runs parallel to the
            // edge.
            painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), box.height() / 2 - 2, box.height() / 2 - 2);
        }
        // Set after the capsule is drawn, because the fill has been dimmed through its alpha
        // already; this fades the symbol and the texts.
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);
        int x = 10;
        const int mid = height() / 2;
        SymbolIcon::icon(m_picked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                         m_picked ? accent : TextStyle::secondary(p))
            .paint(&painter, QRect(x, mid - 8, 16, 16));
        x += 16 + 6;
        const QFontMetrics name(nameFont());
        const int shown = nameWidth(name);
        painter.setFont(nameFont());
        painter.setPen(p.color(QPalette::WindowText));
        painter.drawText(QRect(x, 0, shown, height()), Qt::AlignVCenter | Qt::AlignLeft, name.elidedText(m_name, Qt::ElideRight, shown));
        // For the name of 104 from above, the name starts at 32 and the version at 142. In a chip
        // 182 wide that leaves 182 - 142 - 10 = 30 for the version, just what sizeHint() allowed.
        x += shown + 6;
        if (!m_version.isEmpty()) {
            painter.setFont(versionFont());
            painter.setPen(TextStyle::secondary(p));
            painter.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetrics(versionFont()).elidedText(m_version, Qt::ElideRight, width() - x - 10));
        }
    }

private:
    // sizeHint() and paintEvent() both take their fonts from these helpers, which keeps the
    // measured and the drawn text in step.
    static QFont nameFont() { return semibold(TextStyle::callout()); }
    // A little over the text's advance: eliding measures the ink, which can reach past it.
    int nameWidth(const QFontMetrics &metrics) const { return std::min(metrics.horizontalAdvance(m_name) + 4, maxNameWidth); }
    static QFont versionFont() { return caption2(); }

    PersistentId m_id;
    QString m_name;
    QString m_version;
    // Fixed for the life of the chip; a changed pick means a new chip.
    bool m_picked;
};

}

CompetitorCompareView::CompetitorCompareView(const ScreenEnvironment &environment, QWidget *parent)
    : CompetitorCompareView(*environment.store, {}, std::nullopt, parent) {}

// The model is made without a parent, so that a run can finish after the view has gone.
CompetitorCompareView::CompetitorCompareView(ObjectStore &store, QUrl searchBase, std::optional<AIEndpoint> endpoint, QWidget *parent)
    : QWidget(parent), m_store(store), m_model(new CompetitorCompareModel(store, std::move(searchBase), std::move(endpoint))) {
    setObjectName(QStringLiteral("competitorCompareView"));
    build();
    // The first two types feed the picker, the locale count and the side by side card, the other
    // two the chips and the columns. Changes to other types cause no rebuild.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::MetadataDraft || type == ModelType::LocaleMetadata || type == ModelType::TrackedCompetitor ||
            type == ModelType::CompetitorSnapshot)
            scheduleRefresh();
    });
    connect(m_model, &CompetitorCompareModel::changed, this, &CompetitorCompareView::scheduleRefresh);
    connect(&m_model->ai(), &AIService::availabilityChanged, this, &CompetitorCompareView::scheduleRefresh);
    // Also fills m_drafts, which showEvent() hands to the model later.
    refresh();
}

CompetitorCompareView::~CompetitorCompareView() {
    // A run still going finishes against its model, which goes once it is idle.
    if (!m_model->isBusy()) {
        // Waiting for a changed signal is no use with an idle model, as it may not send another.
        delete m_model;
        return;
    }
    auto *model = m_model;
    // Tied to the model, since a connection with this view as context would end here. The deletion
    // is deferred because it is asked for from within the model's own signal.
    connect(model, &CompetitorCompareModel::changed, model, [model] {
        if (!model->isBusy()) model->deleteLater();
    });
}

// MARK: - Building

void CompetitorCompareView::build() {
    auto *column = AnalyticsWidgets::makeScaffold(this, 16);
    auto *content = column->parentWidget();
    column->addWidget(new FeatureHeader(QStringLiteral("Compare & Gaps"),
                                        QStringLiteral("Side-by-side competitor breakdown + AI gap analysis to find where you can "
                                                       "differentiate."),
                                        QStringLiteral("rectangle.split.3x1.fill"), content));
    column->addWidget(buildDraftCard(content));
    column->addWidget(buildCompetitorCard(content));

    m_error = new QWidget(content);
    auto *error = new QHBoxLayout(m_error);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(6);
    const QColor orange = tintColor(Tint::Orange, palette());
    error->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), orange, QFontMetrics(TextStyle::body()).height(), m_error),
                     0, Qt::AlignTop);
    m_errorText = wrapping(QString(), TextStyle::body(), m_error);
    TextStyle::setForeground(m_errorText, orange);
    error->addWidget(m_errorText, 1);
    column->addWidget(m_error);

    m_promptCard = new GlassCard(14, content);
    // The row gets a callback, so the draft and the competitors are looked up when the analysis is
    // started and not when the row is made. The parity card below works the same way.
    m_prompt = new GapPromptRow(*m_model, [this] { runAnalysis(); }, m_promptCard);
    m_promptCard->contentLayout()->addWidget(m_prompt);
    column->addWidget(m_promptCard);

    m_resultFrame = spacedCard(20, 14, content);
    // Has no content until the model holds an analysis; syncCards() keeps the frame hidden until
    // then.
    m_result = new GapResultCard(m_resultFrame);
    m_resultFrame->contentLayout()->addWidget(m_result);
    column->addWidget(m_resultFrame);

    m_sideFrame = spacedCard(20, 12, content);
    m_sideBySide = new SideBySideCard(m_sideFrame);
    m_sideFrame->contentLayout()->addWidget(m_sideBySide);
    column->addWidget(m_sideFrame);

    m_parityFrame = spacedCard(20, 12, content);
    m_parity = new ParityMatrixCard(*m_model, [this] { buildParity(); }, m_parityFrame);
    m_parityFrame->contentLayout()->addWidget(m_parity);
    column->addWidget(m_parityFrame);
    column->addStretch(1);
}

QWidget *CompetitorCompareView::buildDraftCard(QWidget *parent) {
    auto *card = new GlassCard(14, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(iconLabel(QStringLiteral("app.badge.fill"), TextStyle::accent(palette()), 26, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *caption = secondaryLabel(QStringLiteral("Your app"), semibold(TextStyle::subheadline()), card);
    texts->addWidget(caption);
    m_noDrafts = secondaryLabel(QStringLiteral("No metadata drafts — create one in Metadata Editor."), TextStyle::callout(), card);
    texts->addWidget(m_noDrafts);
    // Shares its place with m_noDrafts; syncDrafts() shows one of the two.
    m_draftPicker = new ElidingComboBox(card);
    m_draftPicker->setAccessibleName(QStringLiteral("Your app"));
    // The width goes by the minimum contents length, not by the longest entry, so a long draft
    // name doesn't widen the card.
    m_draftPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_draftPicker->setMinimumContentsLength(24);
    m_draftPicker->setMaximumWidth(420);
    // activated is sent for a choice by the user and not for setCurrentIndex(), so syncDrafts()
    // can set the index without writing a selection back to the model.
    connect(m_draftPicker, &QComboBox::activated, this, [this](int index) {
        // The entries are in the order of m_drafts, so the index alone leads to the id.
        if (index >= 0 && index < m_drafts.size()) m_model->setSelectedDraftID(m_drafts[index].id);
    });
    texts->addWidget(m_draftPicker, 0, Qt::AlignLeft);
    row->addLayout(texts);
    row->addStretch(1);
    // A widget around both labels lets syncDrafts() hide them in one step when there is no draft.
    m_localeColumn = new QWidget(card);
    auto *locales = new QVBoxLayout(m_localeColumn);
    locales->setContentsMargins(0, 0, 0, 0);
    locales->setSpacing(2);
    m_localeName = textLabel(QString(), semibold(TextStyle::caption()), m_localeColumn);
    locales->addWidget(m_localeName, 0, Qt::AlignRight);
    m_locales = secondaryLabel(QString(), caption2(), m_localeColumn);
    locales->addWidget(m_locales, 0, Qt::AlignRight);
    row->addWidget(m_localeColumn);
    card->contentLayout()->addLayout(row);
    return card;
}

QWidget *CompetitorCompareView::buildCompetitorCard(QWidget *parent) {
    auto *card = spacedCard(20, 10, parent);
    auto *header = new QHBoxLayout;
    header->addWidget(AnalyticsWidgets::iconText(QStringLiteral("person.2.fill"), QStringLiteral("Competitors"), TextStyle::headline(),
                                                 QColor(), card));
    header->addStretch(1);
    m_picked = secondaryLabel(QString(), TextStyle::caption(), card);
    header->addWidget(m_picked);
    card->contentLayout()->addLayout(header);
    m_noCompetitors = wrapping(QStringLiteral("No competitors tracked yet. Go to Competitor Spy → \"Track\" on an app to add some."),
                               TextStyle::callout(), card);
    TextStyle::makeSecondary(m_noCompetitors);
    m_noCompetitors->setMinimumHeight(60);
    m_noCompetitors->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    card->contentLayout()->addWidget(m_noCompetitors);
    // The chips have a widget of their own, so the whole area can give way to m_noCompetitors.
    m_chipArea = new QWidget(card);
    m_chips = new FlowLayout(m_chipArea, 8);
    m_chips->setContentsMargins(0, 0, 0, 0);
    card->contentLayout()->addWidget(m_chipArea);
    return card;
}

// MARK: - Selection

std::optional<MetadataDraft> CompetitorCompareView::selectedDraft() const { return m_model->selectedDraft(m_drafts); }

// Goes by the list of the last refresh(), so a competitor added since then is not seen until the
// next one.
QList<TrackedCompetitor> CompetitorCompareView::selectedCompetitors() const { return m_model->selectedCompetitors(m_competitors); }

// The continuation is empty because the outcome, an analysis or an error, is read from the model
// in syncCards().
void CompetitorCompareView::runAnalysis() {
    QCoro::connect(m_model->runGapAnalysis(selectedDraft(), selectedCompetitors()), this, [] {});
}

void CompetitorCompareView::buildParity() {
    QCoro::connect(m_model->buildFeatureParity(selectedDraft(), selectedCompetitors()), this, [] {});
}

// The model is offered the drafts when the screen is shown, not at construction. The list is
// filled by then, as the constructor ends with refresh(). This runs again at each later showing.
void CompetitorCompareView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_model->fillDraftSelection(m_drafts);
}

// MARK: - Refresh

void CompetitorCompareView::scheduleRefresh() {
    if (m_refreshPending) return;
    m_refreshPending = true;
    // By the time this fires, the burst of signals that asked for it is over, and one read of the
    // store serves them all.
    QTimer::singleShot(0, this, [this] {
        // The flag is clear if refresh() was called directly in the meantime; there is nothing
        // left to do then.
        if (m_refreshPending) refresh();
    });
}

void CompetitorCompareView::refresh() {
    // Reset before the reads, so a change signalled while they run isn't lost but schedules
    // another pass.
    m_refreshPending = false;
    // Most recently updated first, which makes that draft the one syncDrafts() shows while nothing
    // is selected.
    m_drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    m_competitors = m_store.fetch(Query<TrackedCompetitor>().orderBy(&TrackedCompetitor::addedAt, SortOrder::Descending));
    syncDrafts();
    syncChips();
    syncCards();
}

void CompetitorCompareView::syncDrafts() {
    QStringList entries;
    for (const auto &draft : m_drafts) entries.append(CompareTexts::draftEntry(draft).left(300));
    QStringList current;
    for (int i = 0; i < m_draftPicker->count(); ++i) current.append(m_draftPicker->itemText(i));
    // Entries are replaced only when a text or the order of texts differs. If two drafts with
    // equal texts swap places the items stay, and the choice is still right because the id is
    // looked up in m_drafts.
    if (current != entries) {
        m_draftPicker->clear();
        m_draftPicker->addItems(entries);
    }
    // Stays -1, which clears the current entry, when the list is empty or the selected draft is no
    // longer in it. With three drafts and the second selected it becomes 1; with nothing selected
    // it becomes 0.
    int index = -1;
    const auto selected = m_model->selectedDraftID();
    for (qsizetype i = 0; i < m_drafts.size(); ++i)
        if ((selected && m_drafts[i].id == *selected) || (!selected && i == 0)) index = int(i);
    m_draftPicker->setCurrentIndex(index);
    m_draftPicker->setVisible(!m_drafts.isEmpty());
    m_noDrafts->setVisible(m_drafts.isEmpty());

    const auto draft = selectedDraft();
    m_localeColumn->setVisible(draft.has_value());
    if (draft) {
        m_localeName->setText(draft->locale);
        // The draft field is compared as an optional, so the id is wrapped to match its type.
        m_locales->setText(CompareTexts::localesCaption(m_store.count(Query<LocaleMetadata>().where(
            &LocaleMetadata::draft, std::optional<PersistentId>(draft->id)))));
    }
}

void CompetitorCompareView::syncChips() {
    m_picked->setText(CompareTexts::pickedCaption(m_model->pickedCount(m_competitors), m_competitors.size()));
    m_noCompetitors->setVisible(m_competitors.isEmpty());
    m_chipArea->setVisible(!m_competitors.isEmpty());
    // The chips are made anew; the one that had the keyboard focus hands it to its successor.
    std::optional<PersistentId> focused;
    // The static_cast holds because syncChips() alone fills m_chips, and only with CompetitorChip.
    // That class has no Q_OBJECT, so qobject_cast can't be used for it.
    for (auto *chip : chips())
        if (chip->hasFocus()) focused = static_cast<CompetitorChip *>(chip)->competitorId();
    // The focused id must be taken before this, as the old chips can't be asked afterwards.
    m_chips->clear();
    QWidget *successor = nullptr;
    for (const auto &competitor : m_competitors) {
        const auto latest = CompetitorHistory::latest(m_store, competitor.id);
        auto *chip = new CompetitorChip(competitor, latest ? latest->version : QString(), m_model->isPicked(competitor.id), m_chipArea);
        // A chip the model won't let the user toggle is drawn faded and takes no click or focus.
        chip->setEnabled(m_model->canToggle(competitor.id, m_competitors));
        // Copied for the slot, because the next refresh() replaces m_competitors and the loop's
        // reference with it.
        const PersistentId id = competitor.id;
        // The rebuild the toggle causes runs later, after the chip's own click has ended.
        connect(chip, &QAbstractButton::clicked, this, [this, id] { m_model->toggle(id, m_competitors); });
        m_chips->addWidget(chip);
        if (focused && *focused == id) successor = chip;
    }
    // Widgets made under a parent that is already on screen start out hidden, and a hidden widget
    // can't take the focus at once, so this precedes setFocus().
    AnalyticsWidgets::showItems(m_chips);
    if (successor) successor->setFocus(Qt::OtherFocusReason);
}

// The prompt and parity cards need an available model and a pick, the side by side card just a
// pick. The result depends on neither and stays up for as long as the model holds an analysis.
void CompetitorCompareView::syncCards() {
    const auto error = m_model->error();
    m_errorText->setText(error.value_or(QString()).left(textLimit));
    m_error->setVisible(error.has_value());

    const bool available = m_model->ai().availability().isAvailable();
    const auto picked = selectedCompetitors();
    m_promptCard->setVisible(available && !picked.isEmpty());
    // Called even while the card is hidden, so the row is current when the card appears; the same
    // goes for m_parity.
    m_prompt->sync();
    m_resultFrame->setVisible(m_model->analysis().has_value());
    if (m_model->analysis()) m_result->setAnalysis(*m_model->analysis());

    m_sideFrame->setVisible(!picked.isEmpty());
    // Without a pick the card is hidden, and the snapshot reads and the count are skipped.
    if (!picked.isEmpty()) {
        QList<SideBySideCard::Competitor> columns;
        // A competitor without a snapshot still gets its column, with an empty second part.
        for (const auto &competitor : picked) columns.append({competitor, CompetitorHistory::latest(m_store, competitor.id)});
        const auto draft = selectedDraft();
        const qsizetype locales =
            draft ? m_store.count(Query<LocaleMetadata>().where(&LocaleMetadata::draft, std::optional<PersistentId>(draft->id))) : 0;
        m_sideBySide->setContent(draft, locales, columns);
    }
    m_parityFrame->setVisible(available && !picked.isEmpty());
    m_parity->sync();
}

// Goes in layout order, which is the order of m_competitors. qobject_cast turns a null widget into
// null, so an item without a button is passed over.
QList<QAbstractButton *> CompetitorCompareView::chips() const {
    QList<QAbstractButton *> found;
    for (int i = 0; i < m_chips->count(); ++i)
        if (auto *chip = qobject_cast<QAbstractButton *>(m_chips->itemAt(i)->widget())) found.append(chip);
    return found;
}

// These read each frame's own hidden flag, so they reflect what syncCards() decided even when the
// view itself isn't on screen.
bool CompetitorCompareView::showsError() const { return !m_error->isHidden(); }
bool CompetitorCompareView::showsPromptRow() const { return !m_promptCard->isHidden(); }
bool CompetitorCompareView::showsResult() const { return !m_resultFrame->isHidden(); }
bool CompetitorCompareView::showsSideBySide() const { return !m_sideFrame->isHidden(); }
bool CompetitorCompareView::showsParity() const { return !m_parityFrame->isHidden(); }
