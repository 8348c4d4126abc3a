/*
 * Turns the stored drafts, keywords and sites into a list of suggested steps and shows it under a
 * foldable header, with an explainer and a card about the state of the account's check. reload()
 * fetches the records and computes all steps; sync() filters them by scope and dismissals, updates
 * the header and queues one rebuild of the rows. Folding, the explainer and the scope live in
 * Defaults: the press methods only write there, and the change signal leads back to sync(). The
 * account's state is pushed in through three setters, and retries and settings go out as signals.
 */
#include "dashboard/views/NextStepsPanel.h"

#include "dashboard/DashboardKeys.h"
#include "dashboard/views/CardWidgets.h"
#include "listing/views/SyncSheetWidgets.h"
#include "platform/Defaults.h"
#include "store/Models.h"
#include "store/ObjectStore.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/GlassCard.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/TextStyle.h"
#include "ui/views/RetryRow.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// "All" can list every step of hundreds of drafts: rows are added a batch at a time.
constexpr qsizetype rowBatch = 50;
constexpr int stepsFoldMs = 200;        // the card folding or unfolding
constexpr int explainerMs = 180;   // the explainer coming or going

// Strings for one stage of the explainer and the tool its button opens. They are read through
// QLatin1String, so they have to stay within Latin-1.
struct Stage {
    const char *number;
    const char *title;
    const char *text;
    SidebarItem tool;
};

// buildExplainer() loops over exactly three entries and pressStage() clamps to the indexes 0 to 2,
// so both change along with the length of this table.
const Stage stages[] = {
    {"1", "Research",
     "Use Keyword Research and Competitor Spy to see what people actually search for in your category and what your rivals target.",
     SidebarItem::keywordResearch},
    {"2", "Decide", "Run an AI ASO Audit to spot gaps, then plan changes in Compare & Gaps and Metadata Editor.", SidebarItem::asoAudit},
    {"3", "Act", "Push your updated listing to App Store Connect and watch ranks move under Analytics.", SidebarItem::metadataEditor},
};

QColor priorityColor(NextSteps::Priority priority, const QPalette &palette) {
    switch (priority) {
    case NextSteps::Priority::high: return CardColors::orange();
    case NextSteps::Priority::medium: return CardColors::blue();
    case NextSteps::Priority::low: return TextStyle::secondary(palette);
    }
    // The cases above return for each named priority; this is left for a value outside them, which
    // the language allows an enum to hold.
    return TextStyle::secondary(palette);
}

// A wrapping one breaks a run without spaces too (a draft's text, App Store Connect's answer).
QLabel *textLabel(const QString &text, const QFont &font, QWidget *parent, bool wrap = false) {
    if (wrap) return PlainLabel::wrapping(text, font, parent);
    return PlainLabel::make(text, font, parent);
}

// A numbered stage of the explainer: the number on an accent circle, the title, the text.
class StageButton final : public QAbstractButton {
public:
    // The button paints nothing itself: a panel laid over its whole area carries the background
    // and the labels. The accessible name is set by hand because the button has no text of its
    // own.
    StageButton(const Stage &stage, QWidget *parent) : QAbstractButton(parent) {
        setToolTip(QStringLiteral("Open %1 tool").arg(QLatin1String(stage.title)));
        setAccessibleName(QLatin1String(stage.title));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *panel = new RoundedPanel(10, this);
        QColor fill = TextStyle::accent(palette());
        fill.setAlphaF(0.06f);
        panel->setFill(fill);
        // Lets clicks and hovering pass through the panel and its labels to the button beneath;
        // otherwise the panel covering it would be what the mouse hits.
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(panel);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(4);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *number = new QLabel(QLatin1String(stage.number), panel);
        number->setFixedSize(18, 18);
        number->setAlignment(Qt::AlignCenter);
        number->setFont(withWeight(caption2Font(), QFont::Bold));
        // A radius of 9 on the fixed 18 by 18 label makes the background a full circle.
        number->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 9px; }")
                                  .arg(TextStyle::accent(palette()).name()));
        row->addWidget(number);
        row->addWidget(textLabel(QLatin1String(stage.title), withWeight(TextStyle::callout(), QFont::DemiBold), panel));
        row->addStretch();
        column->addLayout(row);
        auto *text = textLabel(QLatin1String(stage.text), TextStyle::caption(), panel, true);
        TextStyle::makeSecondary(text);
        column->addWidget(text);
        column->addStretch();
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    // The text wraps, so a narrower column needs a taller button. These overrides pass the
    // question on to the layout, which knows the labels.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }

protected:
    // QAbstractButton declares this pure virtual, so it must exist; it is empty because the child
    // panel does the drawing.
    void paintEvent(QPaintEvent *) override {}
};

// An empty symbol gives a text-only button, as for Dismiss; otherwise the icon takes the accent
// colour of the parent's palette.
QToolButton *borderlessButton(const QString &text, const QString &symbol, const QFont &font, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setText(text);
    if (!symbol.isEmpty()) button->setIcon(SymbolIcon::icon(symbol, TextStyle::accent(parent->palette())));
    button->setToolButtonStyle(symbol.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}

NextStepsPanel::NextStepsPanel(ObjectStore &store, QWidget *parent) : NextStepsPanel(store, Options{}, parent) {}

NextStepsPanel::NextStepsPanel(ObjectStore &store, Options options, QWidget *parent)
    : QWidget(parent), m_store(store), m_options(options) {
    // The widgets have to exist before reload(), which ends in sync(). The signals are connected
    // last, so the first pass runs just once.
    build();
    reload();
    // These three record types are what reload() fetches; changes to others can't alter the steps
    // and are ignored.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::MetadataDraft || type == ModelType::SavedKeyword || type == ModelType::SiteProject) reload();
    });
    // This is how the press methods take effect: they write a default and its change arrives here.
    // A change made elsewhere to the same defaults updates the panel in the same way.
    connect(&defaults(), &Defaults::changed, this, [this](const QString &key) {
        if (key == DashboardKeys::nextStepsCollapsed.name || key == DashboardKeys::nextStepsShowExplainer.name ||
            key == DashboardKeys::nextStepsScope.name)
            sync();
    });
}

NextStepsPanel::~NextStepsPanel() = default;

// Read through the pointer at each use and not owned, so a Defaults or sidebar passed in the
// options must outlive the panel.
Defaults &NextStepsPanel::defaults() const { return m_options.defaults ? *m_options.defaults : Defaults::shared(); }
SidebarSelectionStore &NextStepsPanel::sidebar() const { return m_options.sidebar ? *m_options.sidebar : SidebarSelectionStore::shared(); }

void NextStepsPanel::build() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_toggle = new HeaderToggle(QStringLiteral("Next steps for your apps"), QStringLiteral("scope"), this);
    connect(m_toggle, &QAbstractButton::clicked, this, &NextStepsPanel::pressFold);
    header->addWidget(m_toggle);
    header->addStretch();

    m_scopePicker = new QWidget(this);
    m_scopePicker->setFixedWidth(160);
    auto *segments = new QHBoxLayout(m_scopePicker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_scopeButtons = new QButtonGroup(this);
    m_scopeButtons->setExclusive(true);
    for (const auto &[value, title] : {std::pair{NextSteps::topScope, QStringLiteral("Top picks")}, std::pair{NextSteps::allScope, QStringLiteral("All")}}) {
        auto *segment = new QToolButton(m_scopePicker);
        segment->setText(title);
        segment->setCheckable(true);
        segment->setFont(TextStyle::caption());
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Lets sync() tell which segment stands for the stored scope without relying on the order
        // of the buttons.
        segment->setProperty("scope", value);
        m_scopeButtons->addButton(segment);
        segments->addWidget(segment);
        // clicked comes from a press and not from setChecked(), so sync() can check a segment
        // without writing the scope back to Defaults.
        connect(segment, &QToolButton::clicked, this, [this, value] { chooseScope(value); });
    }
    header->addWidget(m_scopePicker);

    m_explainerButton = borderlessButton(QStringLiteral("How ASO works"), QStringLiteral("questionmark.circle"),
                                         withWeight(TextStyle::caption(), QFont::DemiBold), this);
    m_explainerButton->setToolTip(QStringLiteral("Show the research → decide → act loop explainer"));
    connect(m_explainerButton, &QToolButton::clicked, this, &NextStepsPanel::pressShowExplainer);
    header->addWidget(m_explainerButton);
    layout->addLayout(header);

    // The body has two parts: the explainer, built once and then shown or hidden, and a container
    // for the rows. m_bodyLayout belongs to the container alone, so rebuildBody() can empty it
    // without deleting the explainer.
    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(10);
    m_explainer = buildExplainer();
    bodyLayout->addWidget(m_explainer);
    auto *steps = new QWidget(m_body);
    m_bodyLayout = new QVBoxLayout(steps);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(10);
    bodyLayout->addWidget(steps);
    layout->addWidget(m_body);
}

// Reads the inputs afresh and recomputes every step. Changes of scope, folding or dismissal need
// only sync(), which filters the list kept here.
void NextStepsPanel::reload() {
    m_drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    // Only whether a saved keyword exists matters, so one record is enough to fetch.
    m_context.hasSavedKeywords = !m_store.fetch(Query<SavedKeyword>().limit(1)).isEmpty();
    m_context.sites = m_store.fetch(Query<SiteProject>());
    m_all = NextSteps::allSteps(m_drafts, m_context);
    sync();
}

// Brings the header, the visibility and the filtered list in line with the defaults at once, while
// the rows follow in a queued rebuild. m_visible can therefore be newer than the rows on screen
// for one pass of the event loop.
void NextStepsPanel::sync() {
    const bool collapsed = defaults().read(DashboardKeys::nextStepsCollapsed);
    const bool explainer = defaults().read(DashboardKeys::nextStepsShowExplainer);
    const QString scope = defaults().read(DashboardKeys::nextStepsScope);
    m_toggle->setFolded(collapsed);
    // With no steps at all there is nothing to choose between, so the picker goes. It stays when
    // steps exist but dismissals have emptied the list, since m_all is what counts.
    m_scopePicker->setVisible(!collapsed && !m_all.isEmpty());
    // Any stored scope other than allScope checks the Top picks segment, so an unknown value still
    // leaves one segment marked.
    for (auto *button : m_scopeButtons->buttons())
        button->setChecked(button->property("scope").toString() == (scope == NextSteps::allScope ? NextSteps::allScope : NextSteps::topScope));
    m_explainerButton->setVisible(!collapsed && !explainer);
    revealAnimated(m_explainer, explainer, explainerMs);
    revealAnimated(m_body, !collapsed, stepsFoldMs);
    m_visible = NextSteps::visibleSteps(m_all, m_dismissed, scope);
    // Rebuilt on the next pass of the event loop: the button that set this
    // off may be inside the rows being replaced.
    if (collapsed || m_rebuildQueued) return;
    // Further syncs before the timer fires join this rebuild: setting the loading state and then
    // the partly checked line runs sync() twice but builds the rows once.
    m_rebuildQueued = true;
    // Having this as context means the timer's function isn't called once the panel is destroyed.
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        // Read again because the panel may have been folded since the rebuild was queued.
        // Unfolding runs sync(), which queues a new one, so nothing is lost by leaving the old
        // rows.
        if (!defaults().read(DashboardKeys::nextStepsCollapsed)) rebuildBody();
    });
}

void NextStepsPanel::rebuildBody() {
    // takeAt() hands over the layout item, and deleting that doesn't delete its widget, so both
    // are deleted. The widgets go at once, which is why this must not be called straight from a
    // row's own click handler.
    while (auto *item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_visible.isEmpty()) {
        m_bodyLayout->addWidget(buildEmptyState());
        return;
    }
    // Steps found in local drafts don't say the account's own check failed or
    // is still under way: that card (with its Retry) comes first.
    if (saysAccount()) m_bodyLayout->addWidget(buildEmptyState());
    auto *steps = new QWidget(m_bodyLayout->parentWidget());
    auto *column = new QVBoxLayout(steps);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Stores the clamped number, so the count shrinks with the list: after 120 rows and a filter
    // down to 10, a return to the full list starts at 50 again.
    m_shownRows = shownCount();
    for (qsizetype i = 0; i < m_shownRows; ++i) column->addWidget(buildStepRow(m_visible[i]));
    // Offered while rows are held back. With 120 steps, 50 rows stand above it at first and 70
    // remain.
    if (m_shownRows < m_visible.size()) column->addWidget(buildMoreButton(m_visible.size() - m_shownRows));
    m_bodyLayout->addWidget(steps);
}

QWidget *NextStepsPanel::buildExplainer() {
    auto *card = new GlassCard(14, m_body);
    card->contentLayout()->setContentsMargins(12, 12, 12, 12);
    card->contentLayout()->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto *bulb = new QLabel(card);
    bulb->setPixmap(SymbolIcon::icon(QStringLiteral("lightbulb.fill"), CardColors::yellow()).pixmap(14, 14));
    heading->addWidget(bulb);
    auto *title = textLabel(QStringLiteral("HOW TOLVAREN HELPS YOU DO ASO"), withWeight(caption2Font(), QFont::Bold), card);
    TextStyle::makeSecondary(title);
    heading->addWidget(title);
    heading->addStretch();
    auto *close = new QToolButton(card);
    close->setAutoRaise(true);
    QColor tertiary = TextStyle::secondary(palette());
    tertiary.setAlphaF(0.6f);
    close->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), tertiary));
    close->setToolTip(QStringLiteral("Hide explainer"));
    close->setAccessibleName(QStringLiteral("Hide explainer"));
    connect(close, &QToolButton::clicked, this, &NextStepsPanel::pressHideExplainer);
    heading->addWidget(close);
    card->contentLayout()->addLayout(heading);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
        auto *stage = new StageButton(stages[i], card);
        // The index is captured by value and looked up again in stages by pressStage().
        connect(stage, &QAbstractButton::clicked, this, [this, i] { pressStage(i); });
        row->addWidget(stage, 1, Qt::AlignTop);
    }
    card->contentLayout()->addLayout(row);
    return card;
}

// Builds the card for an empty list and also the one placed above the steps when the account has
// something to say. The flags below reduce the setters' values to one state: an unreadable reason
// wins over loading, loading wins over the partly checked line, and that line splits further by
// whether anything was checked.
QWidget *NextStepsPanel::buildEmptyState() {
    auto *card = new GlassCard(14, m_body);
    card->contentLayout()->setContentsMargins(12, 12, 12, 12);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *seal = new QLabel(card);
    // The checks read none of the apps: they couldn't be checked, and the line says why.
    const bool noneChecked = !m_unreadable && !m_loading && m_partlyChecked && m_noneChecked;
    // Unless they don't run as Settings stand (the notifications that run them off, no Vendor
    // Number): no failure, but a setting, which the line names as the title, with Settings beside it.
    const bool offInSettings = noneChecked && !m_settingsTab.isEmpty();
    // Or what mends them is done on App Store Connect's website: the line is the title, alone.
    const bool elsewhere = noneChecked && !offInSettings && m_mendedElsewhere;
    // Covers a given reason as well as checks that read no app, except where Settings or the
    // website is the remedy; those two have a title of their own and aren't worded as a check that
    // couldn't be made.
    const bool unknown = m_unreadable.has_value() || (noneChecked && !offInSettings && !elsewhere);
    // When a reason is set while loading is still true, the card reports the failure rather than
    // the progress.
    const bool loading = m_loading && !unknown;
    // Apps the checks didn't read are no good news: the card speaks for those checked, and says how far they got.
    const bool partly = !unknown && !loading && !offInSettings && !elsewhere && m_partlyChecked.has_value();
    // Every app read within the hour, nothing failed: good news, with the line saying since when.
    const bool everyApp = partly && m_everyAppChecked;
    // An unfinished result shares the hourglass with loading, so the green seal is kept for the
    // case where every app was read or there is nothing to add.
    const bool waiting = loading || (partly && !everyApp);
    // Checks mended elsewhere get the warning symbol too, although their title is the given line
    // and not the general one.
    const bool failed = unknown || elsewhere;
    seal->setPixmap(SymbolIcon::icon(failed          ? QStringLiteral("exclamationmark.triangle.fill")
                                     : offInSettings ? QStringLiteral("gearshape")
                                     : waiting       ? QStringLiteral("hourglass")
                                                     : QStringLiteral("checkmark.seal.fill"),
                                     failed                       ? CardColors::orange()
                                     : waiting || offInSettings ? TextStyle::secondary(palette())
                                                                  : CardColors::green())
                        .pixmap(26, 26));
    row->addWidget(seal);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // In these two cases m_partlyChecked becomes the title, wrapped because it can be long, and
    // the hint is hidden. Both follow from noneChecked, which requires the line to be set, so it
    // can be dereferenced below.
    const bool lineIsTitle = offInSettings || elsewhere;
    auto *title = textLabel(lineIsTitle   ? *m_partlyChecked
                            : unknown     ? QStringLiteral("Couldn't check your apps.")
                            : loading     ? QStringLiteral("Checking your apps…")
                            : everyApp    ? QStringLiteral("Nothing urgent in your apps.")
                            : partly      ? QStringLiteral("Nothing urgent in the apps checked so far.")
                                          : QStringLiteral("Nothing urgent — nice work."),
                            withWeight(TextStyle::callout(), QFont::DemiBold), card, lineIsTitle);
    // The object names of the title, hint and action are what the emptyState getters search for,
    // so they have to change together.
    title->setObjectName(QStringLiteral("emptyTitle"));
    texts->addWidget(title);
    // Where the check failed, the explicit reason comes first and the partly checked line stands
    // in when there is none.
    auto *hint = textLabel(lineIsTitle   ? QString()
                           : unknown     ? m_unreadable.value_or(m_partlyChecked.value_or(QString()))
                           : loading     ? m_loadingHint
                           : partly      ? *m_partlyChecked
                                         : QStringLiteral("Run a fresh ASO Audit on any app to look for new optimisations."),
                           TextStyle::caption(), card, true);
    TextStyle::makeSecondary(hint);
    hint->setVisible(!lineIsTitle);
    texts->addWidget(hint);
    row->addLayout(texts, 1);
    hint->setObjectName(QStringLiteral("emptyHint"));
    // Good news leads to the audit; a failed check offers to check again; loading offers nothing yet.
    if (offInSettings) {
        // Trying again changes nothing until Settings has what the checks need.
        auto *settings = new QPushButton(QStringLiteral("Open Settings"), card);
        // The branches use the same name, as at most one of them adds a button. No button appears
        // while loading, when only time helps, or when the remedy lies on the website.
        settings->setObjectName(QStringLiteral("emptyAction"));
        settings->setFlat(true);
        settings->setAutoDefault(false);
        connect(settings, &QPushButton::clicked, this, &NextStepsPanel::pressOpenSettings);
        row->addWidget(settings);
    } else if (unknown && !m_waitsForTime) {
        // (Where only time helps the line says when the apps are checked again; a Retry can't read more.)
        auto *retry = RetryRow::button(card);
        retry->setObjectName(QStringLiteral("emptyAction"));
        connect(retry, &QPushButton::clicked, this, &NextStepsPanel::pressRetry);
        row->addWidget(retry);
    } else if (!loading && !unknown && !lineIsTitle) {
        // Reached by the good news and also by a partly checked result, since the audit works on
        // an app of the user's choice either way.
        auto *audit = borderlessButton(QStringLiteral("Open AI ASO Audit"), QStringLiteral("checklist.checked"), TextStyle::caption(), card);
        audit->setObjectName(QStringLiteral("emptyAction"));
        connect(audit, &QToolButton::clicked, this, &NextStepsPanel::pressOpenAudit);
        row->addWidget(audit);
    }
    card->contentLayout()->addLayout(row);
    return card;
}

QWidget *NextStepsPanel::buildStepRow(const NextSteps::Step &step) {
    auto *panel = new RoundedPanel(12, m_body);
    panel->setEdge(RoundedPanel::separator(palette()));
    // The step's ID names the row, and fixed names mark its two buttons, so a particular row and
    // its buttons can be found among the children.
    panel->setObjectName(step.id);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    // One colour for the badge and the priority label, so the two always agree.
    const QColor tint = priorityColor(step.priority, palette());
    row->addWidget(new SymbolBadge(step.icon, tint, 32, 0.18, panel), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    auto *app = new ElidingLabel(Qt::ElideRight, panel);   // a name of any length keeps the row its width
    app->setFont(withWeight(caption2Font(), QFont::Bold));
    app->setFullText(step.appName);
    app->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    app->setMaximumWidth(360);
    TextStyle::makeSecondary(app);
    line->addWidget(app, 0);
    auto *dot = textLabel(QStringLiteral("·"), caption2Font(), panel);
    TextStyle::makeSecondary(dot);
    line->addWidget(dot);
    auto *priority = textLabel(NextSteps::label(step.priority), withWeight(caption2Font(), QFont::Bold), panel);
    TextStyle::setForeground(priority, tint);
    line->addWidget(priority);
    line->addStretch();
    texts->addLayout(line);
    // Title and detail are built as wrapping labels, so long draft text makes the row taller
    // instead of wider.
    texts->addWidget(textLabel(step.title, withWeight(TextStyle::callout(), QFont::DemiBold), panel, true));
    auto *detail = textLabel(step.detail, TextStyle::caption(), panel, true);
    TextStyle::makeSecondary(detail);
    texts->addWidget(detail);
    row->addLayout(texts, 1);

    auto *actions = new QVBoxLayout;
    actions->setSpacing(4);
    auto *action = new QPushButton(step.cta, panel);
    action->setFont(withWeight(TextStyle::caption(), QFont::DemiBold));
    action->setDefault(false);
    action->setAutoDefault(false);
    const QColor accent = TextStyle::accent(palette());
    // darker(115) divides the colour's brightness by 1.15, which gives the hover shade a slight
    // step down from the accent.
    action->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 5px; padding: 3px 10px; }"
                                         " QPushButton:hover { background: %2; } QPushButton:focus { border: 1px solid %3; }")
                              .arg(accent.name(), accent.darker(115).name(), palette().color(QPalette::WindowText).name()));
    action->setObjectName(QStringLiteral("action"));
    // The ID is copied into the lambda because the step refers to an element of m_visible, which
    // sync() replaces while this row may still be on screen.
    connect(action, &QPushButton::clicked, this, [this, id = step.id] { pressAction(id); });
    actions->addWidget(action, 0, Qt::AlignHCenter);
    auto *dismiss = borderlessButton(QStringLiteral("Dismiss"), {}, caption2Font(), panel);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    connect(dismiss, &QToolButton::clicked, this, [this, id = step.id] { pressDismiss(id); });
    actions->addWidget(dismiss, 0, Qt::AlignHCenter);
    actions->addStretch();
    row->addLayout(actions);
    return panel;
}

QWidget *NextStepsPanel::buildMoreButton(qsizetype remaining) {
    // The label names what the next press really adds: with 120 steps it says 50 at first, then
    // 20.
    auto *more = borderlessButton(QStringLiteral("Show %1 more").arg(std::min(remaining, rowBatch)), QStringLiteral("chevron.down"),
                                  withWeight(TextStyle::caption(), QFont::DemiBold), m_body);
    connect(more, &QToolButton::clicked, this, [this] {
        // This may go past the end of the list, 100 to 150 for 120 steps; shownCount() brings it
        // back to 120 at the rebuild. The button survives its own handler because that rebuild is
        // queued.
        m_shownRows += rowBatch;
        sync();
    });
    return more;
}

// At least one batch and at most the whole list: 30 steps give 30 rows, 120 give 50 until more are
// asked for.
qsizetype NextStepsPanel::shownCount() const { return std::min<qsizetype>(m_visible.size(), std::max(m_shownRows, rowBatch)); }

void NextStepsPanel::openStep(const NextSteps::Step &step) {
    // A step whose draft isn't among those fetched last opens its tool without a selection, rather
    // than asking the sidebar for a record that can't be found.
    const bool draftExists = std::any_of(m_drafts.begin(), m_drafts.end(), [&](const MetadataDraft &d) { return d.id == step.draftID; });
    sidebar().open(step.tool, draftExists ? std::optional<QString>(step.draftID.toString()) : std::nullopt);
}

QStringList NextStepsPanel::listedStepIDs() const {
    QStringList ids;
    if (defaults().read(DashboardKeys::nextStepsCollapsed)) return ids;
    // Worked out from the list and not from the widgets, so it is right even before a queued
    // rebuild has run.
    for (qsizetype i = 0; i < shownCount(); ++i) ids.append(m_visible[i].id);
    return ids;
}

// Asks whether the picker was hidden explicitly, so the answer doesn't depend on the panel being
// on screen.
bool NextStepsPanel::showsScopePicker() const { return !m_scopePicker->isHidden(); }
bool NextStepsPanel::showsExplainer() const {
    // Read from the defaults because the explainer is revealed by an animation, during which the
    // widget's own state may lag behind.
    return !defaults().read(DashboardKeys::nextStepsCollapsed) && defaults().read(DashboardKeys::nextStepsShowExplainer);
}
bool NextStepsPanel::showsExplainerButton() const { return !m_explainerButton->isHidden(); }
bool NextStepsPanel::showsEmptyState() const {
    // The card also counts as shown above existing steps, matching the two places in rebuildBody()
    // that add it.
    return !defaults().read(DashboardKeys::nextStepsCollapsed) && (m_visible.isEmpty() || saysAccount());
}

// True when the check failed, is running or read no app. Each of these gives the card a title
// other than the nothing-urgent ones, so good news never stands above a list of steps.
bool NextStepsPanel::saysAccount() const { return m_unreadable || m_loading || (m_partlyChecked && m_noneChecked); }

QString NextStepsPanel::emptyStateTitle() const {
    // The card comes from the queued rebuild, so directly after a setter this may still find the
    // previous card, or none. The check below also keeps a card left over in a folded panel from
    // being reported.
    const auto *title = m_body->findChild<QLabel *>(QStringLiteral("emptyTitle"));
    return showsEmptyState() && title ? title->text() : QString();
}

QString NextStepsPanel::emptyStateHint() const {
    const auto *hint = m_body->findChild<QLabel *>(QStringLiteral("emptyHint"));
    return showsEmptyState() && hint ? hint->text() : QString();
}

QStringList NextStepsPanel::emptyStateActions() const {
    QStringList texts;
    if (!showsEmptyState()) return texts;
    // Searches for QAbstractButton because the action is a QPushButton in some states and a
    // QToolButton in another.
    for (const auto *button : m_body->findChildren<QAbstractButton *>(QStringLiteral("emptyAction"))) texts.append(button->text());
    return texts;
}

void NextStepsPanel::setAccountLoading(bool loading, const QString &hint) {
    // Repeating the same state returns early, which spares the rows a rebuild. The two setters
    // below do the same.
    if (loading == m_loading && hint == m_loadingHint) return;
    m_loading = loading;
    m_loadingHint = hint;
    sync();
}

// Takes the whole result of the checks in one call, so the card never mixes an old line with new
// flags. An empty optional means there is nothing partial to report.
void NextStepsPanel::setAccountPartlyChecked(std::optional<QString> line, bool noneChecked, const QString &settingsTab, bool waitsForTime,
                                             bool mendedElsewhere, bool everyApp) {
    if (line == m_partlyChecked && noneChecked == m_noneChecked && settingsTab == m_settingsTab && waitsForTime == m_waitsForTime &&
        mendedElsewhere == m_mendedElsewhere && everyApp == m_everyAppChecked)
        return;
    m_everyAppChecked = everyApp;
    // Moved from only after the comparison above, which still needs the line.
    m_partlyChecked = std::move(line);
    m_noneChecked = noneChecked;
    m_settingsTab = settingsTab;
    m_waitsForTime = waitsForTime;
    m_mendedElsewhere = mendedElsewhere;
    sync();
}

// An empty optional clears the failure; a reason takes precedence over the loading and partly
// checked states in the card.
void NextStepsPanel::setAccountUnreadable(std::optional<QString> reason) {
    if (reason == m_unreadable) return;
    m_unreadable = std::move(reason);
    sync();
}

void NextStepsPanel::pressAction(const QString &stepID) {
    // The row's button may be deleted by what the selection sets off: work on a copy.
    for (const auto &step : m_visible) {
        // Looked up by ID, as the list may have changed since the row was built; a step no longer
        // in it makes the press do nothing.
        if (step.id != stepID) continue;
        const NextSteps::Step chosen = step;
        openStep(chosen);
        return;
    }
}

void NextStepsPanel::pressDismiss(const QString &stepID) {
    // Kept in this object and not written to Defaults, so a dismissal lasts as long as the panel.
    // It holds across reload(), because sync() filters by the ID.
    m_dismissed.insert(stepID);
    sync();
}

// Writes the opposite of the stored value and leaves the widgets alone; the folding happens when
// Defaults reports the change.
void NextStepsPanel::pressFold() { defaults().setValue(DashboardKeys::nextStepsCollapsed, !defaults().read(DashboardKeys::nextStepsCollapsed)); }
void NextStepsPanel::pressHideExplainer() { defaults().setValue(DashboardKeys::nextStepsShowExplainer, false); }
void NextStepsPanel::pressShowExplainer() { defaults().setValue(DashboardKeys::nextStepsShowExplainer, true); }
// An index out of range goes to the nearest stage: -1 opens the first one's tool and 5 the
// third's.
void NextStepsPanel::pressStage(int index) { sidebar().setSelection(stages[std::clamp(index, 0, 2)].tool); }
void NextStepsPanel::pressOpenAudit() { sidebar().setSelection(SidebarItem::asoAudit); }
void NextStepsPanel::pressRetry() { Q_EMIT retryRequested(); }
// Passes on the tab given with the last partly checked line, so the receiver can open Settings at
// the right place.
void NextStepsPanel::pressOpenSettings() { Q_EMIT settingsRequested(m_settingsTab); }
// Nothing is filtered here; sync() reads the scope back once the change is announced.
void NextStepsPanel::chooseScope(const QString &scope) { defaults().setValue(DashboardKeys::nextStepsScope, scope); }
