/*
 * Shows the open project in one row and turns clicks into signals. The setters store their value
 * and call rebuild(), which refreshes the name and the edited line at once but only marks the menu
 * stale; buildMenu() fills it when it is about to show or when menu() asks for it. The current
 * item is looked up afresh from the stored items and the selected identifier, so either may be set
 * first. Rename and delete copy that item, open a dialog without blocking, and signal only once
 * the user agrees.
 */
#include "ui/views/ProjectPickerBar.h"
#include "ui/views/QuestionBox.h"

#include "platform/RelativeDate.h"

#include "ui/SymbolIcon.h"
#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The menu's label: the open project's name in the headline font, then a
// small chevron; borderless, opens the menu on click or Space.
class PickerMenuButton final : public QAbstractButton {
public:
    explicit PickerMenuButton(QWidget *parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(TextStyle::headline());
        // Maximum lets a layout shrink the button but not widen it past its hint; the stretch
        // after it takes the spare room.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // Whole pixels, rounded up: the elision in paintEvent measures fractions.
        const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
        // Across: 4 before the text, 6 to the chevron, 12 for the chevron and 4 after it. A name
        // 100.3 wide counts as 101, so the hint is 127; paintEvent takes the same 26 off, has 101
        // for the text and cuts nothing.
        return {textWidth + 6 + 12 + 8, std::max(fm.height(), 12) + 8};
    }
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QFontMetrics fm(font());
        const int chevron = 12;
        const int textWidth = width() - 6 - chevron - 8;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QRect textRect(4, 0, textWidth, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(text(), Qt::ElideRight, textWidth));
        const QIcon icon = SymbolIcon::icon(QStringLiteral("chevron.down"), TextStyle::secondary(palette()));
        // The chevron follows the text as drawn: a short name pulls it left, a cut one puts it at
        // textWidth + 10, so that it ends 4 pixels from the right edge.
        icon.paint(&painter, QRect(4 + std::min(textWidth, fm.horizontalAdvance(text())) + 6,
                                   (height() - chevron) / 2, chevron, chevron));
        if (hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
};

}

ProjectPickerBar::ProjectPickerBar(QString kindLabel, QWidget *parent)
    : QWidget(parent), m_kindLabel(std::move(kindLabel)), m_now([] { return QDateTime::currentDateTimeUtc(); }) {   // the real time unless setNow
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new GlassCard(16, this);
    outer->addWidget(card);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    card->contentLayout()->addLayout(row);

    auto *folder = new QLabel(card);
    folder->setPixmap(SymbolIcon::icon(QStringLiteral("folder.fill"), TextStyle::accent(palette())).pixmap(18, 18));
    row->addWidget(folder);

    m_menu = new QMenu(this);
    auto *button = new PickerMenuButton(card);
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        // Marks the menu stale even when nothing changed, so popup() shows a freshly built one:
        // the aboutToShow handler below runs buildMenu() before the menu appears.
        rebuild();
        m_menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        if (m_menuStale) buildMenu();
    });
    row->addWidget(button);
    row->addStretch(1);

    m_edited = new QLabel(card);
    m_edited->setFont(TextStyle::caption());
    m_edited->setTextFormat(Qt::PlainText);
    TextStyle::makeSecondary(m_edited);
    row->addWidget(m_edited);

    m_newButton = new QPushButton(SymbolIcon::icon(QStringLiteral("plus")), QStringLiteral("New"), card);
    connect(m_newButton, &QPushButton::clicked, this, &ProjectPickerBar::newRequested);
    row->addWidget(m_newButton);
    // Ctrl+N makes a new project in whichever screen of the window shows this bar.
    new QShortcut(QKeySequence::New, this, this, &ProjectPickerBar::newRequested, Qt::WindowShortcut);

    // rebuild() writes to m_menuLabel and m_edited, so both must be set before this first call.
    m_menuLabel = button;
    rebuild();

    // "Edited 5 minutes ago" moves on while the screen stays open.
    auto *tick = new QTimer(this);
    tick->setInterval(30000);
    connect(tick, &QTimer::timeout, this, [this] { m_edited->setText(editedText()); });
    tick->start();
}

void ProjectPickerBar::setItems(QList<ProjectListEntry> items) {
    if (items == m_items) return;
    m_items = std::move(items);
    rebuild();
}

// Emits nothing: selectedIDChanged comes only from a choice in the menu, so a screen may call this
// from its handler without a loop.
void ProjectPickerBar::setSelectedID(std::optional<PersistentId> id) {
    if (id == m_selectedID) return;
    m_selectedID = std::move(id);
    rebuild();
}

QMenu *ProjectPickerBar::menu() const {
    // Building only fills a cache and changes no project or selection, hence the cast in a const
    // method.
    if (m_menuStale) const_cast<ProjectPickerBar *>(this)->buildMenu();
    return m_menu;
}

void ProjectPickerBar::setNow(std::function<QDateTime()> now) {
    m_now = std::move(now);
    rebuild();
}

// Returns a copy, which stays valid after setItems replaces the list. No selection and a selection
// missing from the items both give nullopt.
std::optional<ProjectListEntry> ProjectPickerBar::currentItem() const {
    if (!m_selectedID) return std::nullopt;
    for (const auto &item : m_items) {
        if (item.id == *m_selectedID) return item;
    }
    return std::nullopt;
}

QString ProjectPickerBar::menuLabelText() const {
    const auto current = currentItem();
    return current ? current->name : QStringLiteral("No ") + m_kindLabel.toLower();
}

QString ProjectPickerBar::editedText() const {
    const auto current = currentItem();
    if (!current) return {};
    return QStringLiteral("Edited ") + relativeDescription(current->updatedAt, m_now());
}

QString ProjectPickerBar::relativeDescription(const QDateTime &date, const QDateTime &now) {
    return RelativeDate::phrase(date, now);
}

void ProjectPickerBar::rebuild() {
    const auto current = currentItem();
    m_menuLabel->setText(menuLabelText());
    m_menuLabel->updateGeometry();
    m_menuLabel->update();
    m_edited->setText(editedText());
    m_edited->setVisible(current.has_value());
    // A screen with hundreds of projects changes them on every save; the menu waits until it is opened.
    m_menuStale = true;
}

// clear() deletes the actions the menu owns, and their connections with them, so repeated builds
// don't pile up handlers. Without a current item the menu still lists the projects and offers New,
// with Duplicate, Rename and Delete greyed out.
void ProjectPickerBar::buildMenu() {
    m_menuStale = false;
    const auto current = currentItem();
    m_menu->clear();
    m_menu->addSection(m_kindLabel);
    const QIcon check = SymbolIcon::icon(QStringLiteral("checkmark"));
    for (const auto &item : m_items) {
        const bool isCurrent = current && item.id == current->id;
        auto *action = m_menu->addAction(isCurrent ? check : QIcon(), item.name);
        const PersistentId id = item.id;
        connect(action, &QAction::triggered, this, [this, id] {
            // The selection is stored before the signal, so a listener that passes the same id to
            // setSelectedID returns at once. rebuild() doesn't clear the menu here, which would
            // delete the action whose signal is running.
            m_selectedID = id;
            rebuild();
            Q_EMIT selectedIDChanged(id);
        });
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(SymbolIcon::icon(QStringLiteral("plus")), QStringLiteral("New")), &QAction::triggered,
            this, &ProjectPickerBar::newRequested);
    auto *duplicate = m_menu->addAction(SymbolIcon::icon(QStringLiteral("plus.square.on.square")), QStringLiteral("Duplicate"));
    duplicate->setEnabled(current.has_value());
    connect(duplicate, &QAction::triggered, this, &ProjectPickerBar::duplicateRequested);
    auto *rename = m_menu->addAction(SymbolIcon::icon(QStringLiteral("pencil")), QStringLiteral("Rename\u2026"));
    rename->setEnabled(current.has_value());
    connect(rename, &QAction::triggered, this, &ProjectPickerBar::beginRename);
    m_menu->addSeparator();
    auto *remove = m_menu->addAction(SymbolIcon::icon(QStringLiteral("trash"), TextStyle::failure(palette())), QStringLiteral("Delete"));
    remove->setEnabled(current.has_value());
    connect(remove, &QAction::triggered, this, &ProjectPickerBar::confirmDelete);
}

// Does nothing without a current item. open() returns at once, so the answer arrives through
// accepted, while the sheet still exists and its name can be read; WA_DeleteOnClose then frees it.
// Cancel signals nothing.
void ProjectPickerBar::beginRename() {
    const auto current = currentItem();
    if (!current) return;
    const ProjectListEntry item = *current;   // the item as it is now, whatever happens meanwhile
    auto *sheet = new RenameSheet(item.name, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::accepted, this, [this, sheet, item] { Q_EMIT renameRequested(item, sheet->name()); });
    sheet->open();
}

// Does nothing without a current item. The item is copied before the box opens, so the request is
// for the project the box named, even if the selection has moved on.
void ProjectPickerBar::confirmDelete() {
    const auto current = currentItem();
    if (!current) return;
    const ProjectListEntry item = *current;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete %1?").arg(m_kindLabel.toLower()),
                                QStringLiteral("\u201c%1\u201d will be deleted. This can't be undone.").arg(item.name),
                                QMessageBox::Cancel, this);
    // Must follow the box's text, since it reads and rewrites it; it also sets plain text, so
    // markup in a project's name shows as typed.
    QuestionBox::fit(box);
    auto *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("confirmDelete"));
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, item](QAbstractButton *clicked) {
        if (clicked == remove) Q_EMIT deleteRequested(item);
    });
    box->open();
}

RenameSheet::RenameSheet(const QString &name, QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Rename"));
    setModal(true);
    setFixedWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto *title = new QLabel(QStringLiteral("Rename"), this);
    title->setFont(TextStyle::title2());
    column->addWidget(title);
    m_field = new QLineEdit(name, this);
    m_field->setPlaceholderText(QStringLiteral("Name"));
    m_field->selectAll();
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Keeps Save the default button even while Cancel has the focus.
    cancel->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (isAcceptableName(m_field->text())) accept();
    });
    // Return presses the default button, Save, which is disabled while the name is blank.
    auto update = [this] { m_save->setEnabled(isAcceptableName(m_field->text())); };
    // textChanged reports only later edits, so update() also runs once by hand: a blank initial
    // name opens with Save disabled.
    connect(m_field, &QLineEdit::textChanged, this, update);
    update();
}

QString RenameSheet::name() const { return m_field->text(); }

// Stops at the first character that is neither space nor tab: an empty name or one of two spaces
// is refused, " a" is accepted and name() returns it untrimmed. Other blanks, such as a no-break
// space, count as a name.
bool RenameSheet::isAcceptableName(const QString &name) {
    for (const QChar c : name) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return true;
    }
    return false;
}
