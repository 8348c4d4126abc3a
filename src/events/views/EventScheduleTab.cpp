/*
 * Builds a form that edits the tab's own copy of the model's schedule draft and hands that copy
 * back to the model on save. The date edits and the stagger box write straight into the draft,
 * while changes to the chosen territories go through selectAll, clear, applyPreset or toggle,
 * which change the set of codes and then call sync(). sync() paints the count, the territory cells
 * and the save button from the draft and the model's saving state, so widgets follow the draft and
 * not the other way round. The constructor has to build all of these before its first sync(),
 * which uses them unchecked.
 */
#include "events/views/EventScheduleTab.h"

#include "events/EventSheetModel.h"
#include "events/views/EventWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/HeadlineRow.h"
#include "ui/views/ScreenColumn.h"
#include "platform/UiLocale.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace EventSchedule;

namespace {
// The value is converted to local time, so the user sees and types their own wall clock. The edit
// is filled before buildDates connects to it, so opening the tab writes nothing back into the
// draft.
QDateTimeEdit *dateEdit(const QDateTime &value, QWidget *parent) {
    auto *edit = new QDateTimeEdit(value.toLocalTime(), parent);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd  HH:mm"));
    edit->setCalendarPopup(true);
    edit->setLocale(UiLocale::dates());
    return edit;
}
}

// The draft is taken from the model once, here. Edits stay in this copy until save() passes it on,
// so closing the tab without saving leaves the model's schedules as they were.
EventScheduleTab::EventScheduleTab(EventSheetModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_draft(model.scheduleDraft()) {
    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("Schedule"), this);
    title->setFont(TextStyle::headline());
    const auto header = HeadlineRow::make(title, this);
    m_count = header.trailing;
    column->addLayout(header.layout);

    auto *explanation = new QLabel(QStringLiteral("Saves a <code>territorySchedules</code> array to the event. Each save <b>replaces</b> all "
                                                  "existing schedules on this event \u2014 to keep an existing territory, leave it ticked "
                                                  "here too."),
                                   this);
    explanation->setTextFormat(Qt::RichText);
    explanation->setWordWrap(true);
    explanation->setFont(TextStyle::caption());
    TextStyle::makeSecondary(explanation);
    column->addWidget(explanation);
    // The draft has room for one publish, one start and one end date only, so dates that differ
    // per territory can't survive a save. The user is told before the shared dates replace them.
    if (m_draft.mixedDates) {
        auto *mixed = EventWidgets::captionNote(
            QStringLiteral("The saved schedules use different dates per territory; saving gives every ticked territory the dates below."),
            this);
        TextStyle::setForeground(mixed, ListingColors::orange(palette()));
        column->addWidget(mixed);
    }
    column->addWidget(buildDates());
    column->addWidget(buildTerritories());

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Created without a label because sync() writes it, with the current territory count.
    m_save = symbolButton(QStringLiteral("calendar.badge.checkmark"), QString(), this);
    makeProminent(m_save);
    connect(m_save, &QPushButton::clicked, this, &EventScheduleTab::save);
    row->addWidget(m_save);
    column->addLayout(row);
    column->addStretch(1);
    // Both signals lead to sync() because the button's label depends on both: whether a save is
    // running, and whether that save is still reading first.
    connect(&m_model, &EventSheetModel::savingScheduleChanged, this, &EventScheduleTab::sync);
    connect(&m_model, &EventSheetModel::readingFirstChanged, this, &EventScheduleTab::sync);
    sync();
}

QWidget *EventScheduleTab::buildDates() {
    auto *box = new QGroupBox(QStringLiteral("Shared dates (applied to every selected territory)"), this);
    auto *form = new QFormLayout(box);
    m_publish = dateEdit(m_draft.publishStart, box);
    m_start = dateEdit(m_draft.eventStart, box);
    m_end = dateEdit(m_draft.eventEnd, box);
    // Each date change goes into the draft at once. No sync() is needed, since nothing it paints
    // depends on the dates or on the stagger box. The order of the three dates isn't checked here.
    connect(m_publish, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) { m_draft.publishStart = value; });
    connect(m_start, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) { m_draft.eventStart = value; });
    connect(m_end, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) { m_draft.eventEnd = value; });
    form->addRow(QStringLiteral("Publish on"), m_publish);
    form->addRow(QStringLiteral("Event starts"), m_start);
    form->addRow(QStringLiteral("Event ends"), m_end);
    m_stagger = new QCheckBox(QStringLiteral("Stagger by territory time zone (publish at local 9am)"), box);
    m_stagger->setChecked(m_draft.stagger);
    m_stagger->setToolTip(QStringLiteral("When on, each territory's publish/start times are shifted to that territory's UTC offset so the "
                                         "event goes live at roughly the same local time everywhere."));
    connect(m_stagger, &QCheckBox::toggled, this, [this](bool on) { m_draft.stagger = on; });
    form->addRow(m_stagger);
    return box;
}

QWidget *EventScheduleTab::buildTerritories() {
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Territories"), block);
    QFont font = TextStyle::subheadline();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch(1);
    auto *all = new QPushButton(QStringLiteral("Select all"), block);
    all->setFlat(true);
    connect(all, &QPushButton::clicked, this, &EventScheduleTab::selectAll);
    row->addWidget(all);
    auto *none = new QPushButton(QStringLiteral("Clear"), block);
    none->setFlat(true);
    connect(none, &QPushButton::clicked, this, &EventScheduleTab::clear);
    row->addWidget(none);
    auto *presetsButton = new QPushButton(QStringLiteral("Presets"), block);
    // QPushButton::setMenu doesn't take ownership, so the menu is made a child of the button to be
    // deleted with it.
    auto *menu = new QMenu(presetsButton);
    for (const auto &preset : presets()) {
        // The label is copied into the lambda because the loop's reference is gone by the time the
        // action is triggered; applyPreset then looks the preset up again by that label.
        const QString label = preset.label;
        menu->addAction(label, this, [this, label] { applyPreset(label); });
    }
    presetsButton->setMenu(menu);
    row->addWidget(presetsButton);
    column->addLayout(row);

    auto *scroll = new QScrollArea(block);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(220);
    scroll->setMinimumHeight(160);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *grid = new QWidget(scroll);
    auto *layout = new QGridLayout(grid);
    layout->setSpacing(6);
    constexpr int columns = 3;
    int index = 0;
    const QColor accent = TextStyle::accent(palette());
    // The accent's red, green and blue fill %1 to %3 in turn, so an accent of 10, 132, 255 gives a
    // ticked cell rgba(10,132,255,0.12), a light tint of it. The colour is read once, while the
    // cells are built.
    const QString cellStyle = QStringLiteral("QPushButton { text-align: left; padding: 8px; border-radius: 8px; border: none;"
                                             " background: rgba(128,128,128,0.10); }"
                                             "QPushButton:checked { background: rgba(%1,%2,%3,0.12); }")
                                  .arg(accent.red())
                                  .arg(accent.green())
                                  .arg(accent.blue());
    for (const auto &territory : territories()) {
        auto *cell = new QPushButton(territory.flag + QStringLiteral("  ") + territory.code + QStringLiteral("  ") + territory.name, grid);
        cell->setCheckable(true);
        cell->setMinimumWidth(200);
        cell->setStyleSheet(cellStyle);
        const QString code = territory.code;
        // Connected to clicked and not to toggled: setChecked() in sync() emits toggled but never
        // clicked, so repainting the cells can't call toggle() again. A click flips the button's
        // own state first, then sync() sets it from the draft.
        connect(cell, &QPushButton::clicked, this, [this, code] { toggle(code); });
        m_cells.insert(territory.code, cell);
        // Fills the grid row by row: with three columns, index 4 lands in row 1, column 1.
        layout->addWidget(cell, index / columns, index % columns);
        ++index;
    }
    scroll->setWidget(grid);
    column->addWidget(scroll);
    return block;
}

void EventScheduleTab::selectAll() {
    const auto codes = allCodes();
    m_draft.selected = QSet<QString>(codes.begin(), codes.end());
    sync();
}

void EventScheduleTab::clear() {
    m_draft.selected.clear();
    sync();
}

// Replaces the selection with the preset's codes and doesn't add to it. A label that matches no
// preset leaves the selection alone.
void EventScheduleTab::applyPreset(const QString &label) {
    for (const auto &preset : presets()) {
        if (preset.label != label) continue;
        m_draft.selected = QSet<QString>(preset.codes.begin(), preset.codes.end());
        sync();
        return;
    }
}

// QSet::remove returns false when the code wasn't in the set, and only then is it inserted, so one
// lookup decides between unticking and ticking.
void EventScheduleTab::toggle(const QString &code) {
    if (!m_draft.selected.remove(code)) m_draft.selected.insert(code);
    sync();
}

// Starts the save and returns without waiting for it. Its result is ignored here; the button
// follows the progress through the model's signals. With this tab as context, the callback is
// dropped if the tab is destroyed first.
void EventScheduleTab::save() {
    QCoro::connect(m_model.saveSchedule(m_draft), this, [](bool) {});
}

void EventScheduleTab::sync() {
    const QString count = territoryCount(m_draft.selected.size());
    m_count->setText(count);
    const QColor accent = TextStyle::accent(palette());
    const QColor secondary = TextStyle::secondary(palette());
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const bool on = m_draft.selected.contains(it.key());
        it.value()->setChecked(on);
        it.value()->setIcon(on ? SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), accent)
                               : SymbolIcon::icon(QStringLiteral("circle"), secondary));
    }
    const bool saving = m_model.isSavingSchedule();
    // Three states: idle shows the count, a save that reads first shows the reading label, and any
    // other running save shows "Saving…".
    m_save->setText(!saving                ? QStringLiteral("Save schedule for ") + count
                    : m_model.readsFirst() ? UnansweredWrite::readingLabel()
                                           : QStringLiteral("Saving\u2026"));
    // Saving needs at least one ticked territory and no save already running, so a second click
    // can't start another one.
    ScreenColumn::setEnabledKeepingPlace(m_save, !saving && !m_draft.selected.isEmpty());   // pressed, it keeps the focus while it saves
}
