/*
 * Shows the launch checklist as a progress card, a card for adding an item and one card per
 * category. Edits go to the model, and its change signal leads back to rebuildSections(). That
 * method compares the rows' shape with the one last built: if it is the same, updateRows() adjusts
 * the existing widgets, otherwise the section cards are made again. The lists of checks, titles
 * and delete buttons run in parallel, in the order the rows are drawn, and updateRows() depends on
 * that order. Errors from saving end up in the line under the add field.
 */
#include "launch/views/LaunchChecklistView.h"
#include "ui/views/QuestionBox.h"

#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "store/ObjectStore.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/WrappingLabel.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/ShellRegistry.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/SymbolLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Used for the whole list and for each section: 3 of 12 gives "3 / 12".
QString fraction(int done, qsizetype total) { return QStringLiteral("%1 / %2").arg(done).arg(total); }

// Digits of equal width keep the count from shifting as it changes. The font's own family stays as
// the fallback.
QFont monospacedDigits(QFont font) {
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), font.family()});
    return font;
}

// A done item's title is struck through in the secondary colour.
void styleTitle(QLabel *title, bool done) {
    QFont font = TextStyle::callout();
    font.setWeight(QFont::DemiBold);
    font.setStrikeOut(done);
    title->setFont(font);
    // Drops the palette set for a done item, so an item that is unticked gets its normal colour
    // back.
    title->setPalette(QPalette());
    if (done) TextStyle::makeSecondary(title);
}

}

LaunchChecklistView::LaunchChecklistView(const ScreenEnvironment &environment, QWidget *parent)
    : LaunchChecklistView(*environment.store, parent) {}

LaunchChecklistView::LaunchChecklistView(ObjectStore &store, QWidget *parent)
    : BackgroundGradient(parent), m_model(new LaunchChecklistModel(store, this)) {
    setObjectName(QStringLiteral("launchChecklistView"));
    // Must run before the first rebuildSections(), which writes to the labels, the bar and the
    // layout made in it.
    build();
    connect(m_model, &LaunchChecklistModel::changed, this, &LaunchChecklistView::rebuildSections);
    rebuildSections();
}

// Makes the parts that last as long as the view. The section layout is left empty here, and
// rebuildSections() fills it.
void LaunchChecklistView::build() {
    auto *column = TestFlightStyle::screenPage(
        this, 18, QStringLiteral("Launch Checklist"),
        QStringLiteral("Everything between \u201Cbuild runs\u201D and \u201Cfront page of Product Hunt\u201D."), QStringLiteral("checklist"));
    auto *content = column->parentWidget();

    // Progress.
    auto *progressCard = new GlassCard(16, content);
    progressCard->contentLayout()->setSpacing(8);
    auto *progressRow = new QHBoxLayout;
    auto *progressTitle = new QLabel(QStringLiteral("Progress"), progressCard);
    progressTitle->setFont(TextStyle::headline());
    progressRow->addWidget(progressTitle);
    progressRow->addStretch(1);
    m_progressText = new QLabel(progressCard);
    m_progressText->setFont(monospacedDigits(TextStyle::callout()));
    TextStyle::makeSecondary(m_progressText);
    progressRow->addWidget(m_progressText);
    progressCard->contentLayout()->addLayout(progressRow);
    m_progress = new QProgressBar(progressCard);
    // The bar takes whole numbers, so the model's share from 0 to 1 is shown in thousandths.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    progressCard->contentLayout()->addWidget(m_progress);
    auto *ready = new SymbolLabel(QStringLiteral("sparkles"), QStringLiteral("Ready to ship."), progressCard);
    QFont readyFont = TextStyle::callout();
    readyFont.setWeight(QFont::DemiBold);
    ready->setTextFont(readyFont);
    ready->setColor(ListingColors::green(palette()));
    m_ready = ready;
    progressCard->contentLayout()->addWidget(m_ready);
    column->addWidget(progressCard);

    // Adding.
    auto *addCard = new GlassCard(16, content);
    auto *addRow = new QHBoxLayout;
    addRow->setSpacing(10);
    auto *plus = new QLabel(addCard);
    plus->setPixmap(SymbolIcon::icon(QStringLiteral("plus.circle.fill"), TextStyle::accent(palette())).pixmap(18, 18));
    addRow->addWidget(plus);
    m_title = new QLineEdit(addCard);
    m_title->setPlaceholderText(QStringLiteral("Add a checklist item\u2026"));
    m_title->setFrame(false);
    connect(m_title, &QLineEdit::returnPressed, this, &LaunchChecklistView::addItem);
    addRow->addWidget(m_title, 1);
    m_category = new QComboBox(addCard);
    m_category->setAccessibleName(QStringLiteral("Category"));
    // Each entry carries its category as a number, which addItem() casts back, so neither the
    // label nor the position in the list matters.
    for (const auto category : allCases<ChecklistCategory>())
        m_category->addItem(LaunchChecklistModel::categoryLabel(category), int(category));
    m_category->setFixedWidth(160);
    addRow->addWidget(m_category);
    m_add = new QPushButton(QStringLiteral("Add"), addCard);
    makeProminent(m_add);
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &LaunchChecklistView::addItem);
    // Uses the same test as addItem(), so the button is on exactly when a press would get past the
    // blank check.
    connect(m_title, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_add->setEnabled(!LaunchChecklistModel::trimmedTitle(text).isEmpty()); });
    // An empty field emits no textChanged at the start, so the button is switched off by hand.
    m_add->setEnabled(false);
    addRow->addWidget(m_add);
    // Return adds from anywhere on the screen, the field included (a blank title adds nothing).
    auto *returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // Works only while the focus is in this view or one of its children. Qt::Key_Return is the
    // main Return key; Enter on the keypad is another key and gets to addItem() through the
    // field's returnPressed.
    returnKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(returnKey, &QShortcut::activated, this, &LaunchChecklistView::addItem);
    addCard->contentLayout()->addLayout(addRow);
    m_error = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QString(), addCard);
    m_error->setColor(ListingColors::red(palette()));
    m_error->setWordWrap(true);
    m_error->hide();
    addCard->contentLayout()->addWidget(m_error);
    column->addWidget(addCard);

    // Sits between the add card and the final stretch, so the section cards stay in that place
    // however often they are remade.
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(18);
    column->addLayout(m_sections);
    column->addStretch(1);
}

void LaunchChecklistView::showEvent(QShowEvent *event) {
    BackgroundGradient::showEvent(event);
    // Runs each time the view is shown, so seedIfNeeded() itself has to tell whether there is
    // anything to do. Its result also replaces whatever the error line said before.
    showError(m_model->seedIfNeeded());
}

QString LaunchChecklistView::progressText() const { return m_progressText->text(); }
// isHidden() looks at the label's own flag, so the answer holds even while the screen isn't on
// display. isVisible() would be false then.
bool LaunchChecklistView::showsReady() const { return !m_ready->isHidden(); }

// Takes the result of any edit: no error hides the line, so a success clears the message of an
// earlier failure.
void LaunchChecklistView::showError(const std::optional<StoreError> &error) {
    m_error->setVisible(error.has_value());
    if (error) m_error->setText(QStringLiteral("Couldn't save the checklist: ") + error->description());
}

void LaunchChecklistView::addItem() {
    const auto category = static_cast<ChecklistCategory>(m_category->currentData().toInt());
    // The shortcut and the field's Return get here without the button's check, so a blank title
    // has to be stopped again.
    if (LaunchChecklistModel::trimmedTitle(m_title->text()).isEmpty()) return;
    const auto error = m_model->addItem(m_title->text(), category);
    showError(error);
    // After a failure the text stays in the field, so the user can try again without retyping it.
    if (!error) m_title->clear();
}

// Brings the whole screen in line with the model. The progress card is refreshed on every call;
// the section cards are remade only when the shape of the rows differs.
void LaunchChecklistView::rebuildSections() {
    const auto &items = m_model->items();
    m_progressText->setText(fraction(m_model->doneCount(), items.size()));
    // The cast cuts off the fraction: 0.6667 becomes 666, and the bar isn't full until progress
    // reaches 1.
    m_progress->setValue(int(m_model->progress() * 1000));
    QPalette palette = m_progress->palette();
    // The accent is taken from the view's palette, because the bar's own may still hold the green
    // of an earlier call.
    palette.setColor(QPalette::Highlight, m_model->progress() >= 1.0 ? ListingColors::green(palette) : TextStyle::accent(this->palette()));
    m_progress->setPalette(palette);
    m_ready->setVisible(m_model->isComplete());

    QList<RowShape> shape;
    // The shape leaves out isDone on purpose: a tick alone keeps it equal, while a new, removed,
    // renamed or moved item changes it.
    for (const auto category : m_model->sections())
        for (const auto &item : m_model->items(category)) shape.append({item.id, category, item.title, item.detail});
    // Keeping the widgets means that a tick doesn't cost the row its keyboard focus.
    if (!m_sectionCards.isEmpty() && shape == m_shape) {
        updateRows();
        return;
    }
    m_shape = std::move(shape);

    // Deleting a card deletes its rows as well, so all the lists that point into the cards are
    // emptied together with it.
    qDeleteAll(m_sectionCards);
    m_sectionCards.clear();
    m_sectionHeaders.clear();
    m_sectionCounts.clear();
    m_checks.clear();
    m_titles.clear();
    m_deletes.clear();
    for (const auto category : m_model->sections()) {
        const auto sectionItems = m_model->items(category);
        auto *card = new GlassCard(20, m_sections->parentWidget());
        card->contentLayout()->setSpacing(10);
        auto *header = new QHBoxLayout;
        auto *title = new SymbolLabel(LaunchChecklistModel::categorySymbol(category), LaunchChecklistModel::categoryLabel(category), card);
        title->setTextFont(TextStyle::headline());
        header->addWidget(title);
        header->addStretch(1);
        const QString count = fraction(LaunchChecklistModel::doneCount(sectionItems), sectionItems.size());
        auto *countLabel = new QLabel(count, card);
        countLabel->setFont(monospacedDigits(TextStyle::caption()));
        TextStyle::makeSecondary(countLabel);
        header->addWidget(countLabel);
        m_sectionCounts.append(countLabel);
        card->contentLayout()->addLayout(header);
        m_sectionHeaders.append({title->text(), count});
        // itemRow() appends to the parallel lists, so the order of these calls sets each row's
        // index.
        for (qsizetype i = 0; i < sectionItems.size(); ++i) {
            card->contentLayout()->addWidget(itemRow(sectionItems[i], card));
            // Lines go between rows only: three items get two.
            if (i + 1 < sectionItems.size()) {
                auto *line = new QFrame(card);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Plain);
                line->setFixedHeight(1);
                QPalette faint = line->palette();
                faint.setColor(QPalette::WindowText, ListingColors::withAlpha(faint.color(QPalette::WindowText), 0.35));
                line->setPalette(faint);
                card->contentLayout()->addWidget(line);
            }
        }
        m_sections->addWidget(card);
        card->show();   // at once, not after the layout's queued show
        m_sectionCards.append(card);
    }
}

// The same rows in the same places: only the ticks, the titles' look and the counts change.
void LaunchChecklistView::updateRows() {
    // Counts on across sections: with 2 items in the first and 3 in the second, the second
    // section's rows are 2 to 4. The indexes are valid only because the caller found the shape
    // unchanged.
    qsizetype row = 0;
    const auto sections = m_model->sections();
    for (qsizetype s = 0; s < sections.size(); ++s) {
        const auto sectionItems = m_model->items(sections[s]);
        const QString count = fraction(LaunchChecklistModel::doneCount(sectionItems), sectionItems.size());
        m_sectionCounts[s]->setText(count);
        m_sectionHeaders[s].second = count;
        for (const auto &item : sectionItems) {
            auto *check = m_checks[row];
            if (check->isChecked() != item.isDone) {
                // Without the block, setChecked() would emit toggled and send the model's own
                // change back to it as an edit.
                const QSignalBlocker block(check);
                check->setChecked(item.isDone);
            }
            // The font's strike-out doubles as the record of the title's current look, so only
            // titles that changed are styled again.
            if (m_titles[row]->font().strikeOut() != item.isDone) styleTitle(m_titles[row], item.isDone);
            ++row;
        }
    }
}

// Makes one row and appends one entry each to m_checks, m_titles and m_deletes. Call it only in
// the order the rows are drawn, or updateRows() would change the wrong ones.
QWidget *LaunchChecklistView::itemRow(const ChecklistItem &item, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto *check = new QCheckBox(row);
    check->setChecked(item.isDone);
    check->setAccessibleName(item.title);
    // Copied because the connection outlives the item reference. The queued call carries this
    // identifier and the new state, not a pointer to the box, so it still works if the row is gone
    // by then.
    const auto id = item.id;
    connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
        // Later, so the row isn't rebuilt under its own signal.
        QMetaObject::invokeMethod(this, [this, id, on] { showError(m_model->setDone(id, on)); }, Qt::QueuedConnection);
    });
    layout->addWidget(check, 0, Qt::AlignTop);
    m_checks.append(check);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A run without spaces (a hash, a token) breaks at the row's edge, so the row keeps its × in view.
    auto *title = new WrappingLabel(item.title, row);
    styleTitle(title, item.isDone);
    texts->addWidget(title);
    m_titles.append(title);
    if (!item.detail.isEmpty()) {
        texts->addWidget(PlainLabel::wrapping(item.detail, TextStyle::caption(), row, true));
    }
    layout->addLayout(texts, 1);

    auto *remove = new QPushButton(row);
    remove->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), ListingColors::withAlpha(TextStyle::secondary(palette()), 0.6)));
    remove->setFlat(true);
    remove->setToolTip(QStringLiteral("Delete item"));
    remove->setAccessibleName(QStringLiteral("Delete ") + item.title);
    // Copies the whole item: the question needs its title and the removal its identifier.
    connect(remove, &QPushButton::clicked, this, [this, item] { confirmDeletion(item); });
    layout->addWidget(remove, 0, Qt::AlignTop);
    m_deletes.append(remove);
    return row;
}

void LaunchChecklistView::confirmDeletion(const ChecklistItem &item) {
    // Allows one question at a time. Nothing here resets m_confirmation, so it has to become null
    // by itself once the closed box is deleted.
    if (m_confirmation) return;
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Delete item"),
                                QStringLiteral("Delete \u201C%1\u201D from the checklist?").arg(item.title), QMessageBox::NoButton, this);
    QuestionBox::fit(box);
    auto *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Return then picks Cancel, so a stray key press doesn't delete the item.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const auto id = item.id;
    // Compares the clicked button itself, as a button added with custom text has no standard
    // result code. Escape counts as Cancel. The captured identifier stays valid even if the row is
    // remade while the question is open.
    connect(box, &QMessageBox::finished, this, [this, box, remove, id] {
        if (box->clickedButton() == remove) showError(m_model->remove(id));
    });
    m_confirmation = box;
    // open() returns at once, so the answer arrives through the finished signal connected above.
    box->open();
}
