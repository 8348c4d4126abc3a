/*
 * Shows what can go into an export archive and lets the user pick items, choose a file and start
 * the export. The model holds the state: clicks and ticks call into it, and its two signals bring
 * the result back, one to recreate the rows and the other to refresh texts, ticks and the status
 * card. The fixed widgets are built once in the constructor, before either refresh runs, because
 * both use them without checking. Sections and summary tiles are indexed by the numeric value of
 * the kind, with one extra tile at the end for the checklist.
 */
#include "studio/views/ExportPackView.h"

#include "platform/RelativeDate.h"
#include "store/ObjectStore.h"
#include "studio/views/StudioWidgets.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/ShellRegistry.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/ToggleSwitch.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/ScreenColumn.h"
#include "ui/views/WrappingLabel.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <utility>

using Kind = ExportPackModel::Kind;

namespace {

// Builds a symbol as tall as the font's line next to a plain-text label. An invalid tint leaves
// the text in its default colour, and textLabel, when given, receives the label so the caller can
// change its text later.
QWidget *iconAndText(const QString &symbol, const QString &text, const QFont &font, const QColor &tint, QWidget *parent,
                     QLabel **textLabel = nullptr) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(box);
    const int side = QFontMetrics(font).height();
    icon->setPixmap(SymbolIcon::icon(symbol, tint).pixmap(side, side));
    row->addWidget(icon);
    auto *label = new QLabel(text, box);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (tint.isValid()) TextStyle::setForeground(label, tint);
    row->addWidget(label);
    row->addStretch(1);
    if (textLabel) *textLabel = label;
    return box;
}

// Asks the file manager to show the file selected; opens its folder when no file manager answers.
void revealInFileManager(const QString &path) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems expects a list of file URIs followed by a startup id, so both arguments must be
    // present and the path has to be turned into a URL.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Blocks the calling thread for at most three seconds; a timeout comes back as an error
    // message, so it takes the same fallback as a missing service.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// Indexes 0 to 4 belong to the kinds and 5 to the checklist. buildSummary takes titles by position
// in kinds() while sync writes counts by int(kind), so kinds() must list the values in numeric
// order from 0.
constexpr int summaryTiles = 6;

}

ExportPackView::ExportPackView(const ScreenEnvironment &environment, QWidget *parent)
    : ExportPackView(*environment.store, ExportPackModel::sharedSiteBuildStep(), parent) {}

ExportPackView::ExportPackView(ObjectStore &store, ExportPackModel::SiteBuildStep buildSite, QWidget *parent)
    : BackgroundGradient(parent), m_model(std::make_unique<ExportPackModel>(store)), m_buildSite(std::move(buildSite)) {
    setObjectName(QStringLiteral("exportPack"));
    // Returns an empty string when the dialog is cancelled, which exportPack takes as a request to
    // stop. The suggested path is split so that the dialog opens in its folder with its name
    // filled in.
    m_chooseSave = [this](const QString &suggested) {
        QFileDialog dialog(this, QStringLiteral("Export pack"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("ZIP archive (*.zip)"));
        // Added before the dialog asks about an existing file, so "Release" asks about "Release.zip".
        dialog.setDefaultSuffix(QStringLiteral("zip"));
        dialog.setDirectory(QFileInfo(suggested).absolutePath());
        dialog.selectFile(QFileInfo(suggested).fileName());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().first();
    };
    // The order matters: build creates the widgets the two slots use, rebuildRows creates the
    // boxes, and sync then ticks them and fills the labels that build left empty.
    build();
    // New rows start unticked, so whatever leads to rebuildRows has to be followed by a sync
    // before the boxes show the selection again.
    connect(m_model.get(), &ExportPackModel::listsChanged, this, &ExportPackView::rebuildRows);
    connect(m_model.get(), &ExportPackModel::changed, this, &ExportPackView::sync);
    rebuildRows();
    sync();
}

// The model is a member and is destroyed after this body has run; cutting the connections first
// keeps a late signal from calling a slot on a view that is partly torn down.
ExportPackView::~ExportPackView() { m_model->disconnect(this); }

void ExportPackView::showEvent(QShowEvent *event) {
    BackgroundGradient::showEvent(event);
    // Runs each time the page is shown, not once at construction, so both calls must tolerate
    // being repeated. Changes they make reach the widgets through the model's signals.
    m_model->seedChecklistIfNeeded();
    m_model->preselectReady();
}

void ExportPackView::build() {
    auto *column = StudioWidgets::scrollingColumn(this, 18);
    auto *content = column->parentWidget();

    column->addWidget(new FeatureHeader(QStringLiteral("Export Pack"), QStringLiteral("Zip every asset into one App Store Connect-ready bundle."),
                                        QStringLiteral("shippingbox.fill"), content));
    column->addWidget(buildSummary(content));
    for (const auto kind : ExportPackModel::kinds()) buildSection(kind, content, column);

    auto *checklistCard = new GlassCard(20, content);
    auto *checklistRow = new QHBoxLayout;
    // Created with an empty text; m_checklistLabel lets sync fill in the wording, which depends on
    // the model.
    checklistRow->addWidget(iconAndText(QStringLiteral("checklist"), QString(), TextStyle::headline(), QColor(), checklistCard, &m_checklistLabel), 1);
    m_checklist = new ToggleSwitch(checklistCard);
    m_checklist->setAccessibleName(QStringLiteral("Include launch checklist"));
    // Goes straight to the model, which is why sync has to block this switch's signals when it
    // sets the state itself.
    connect(m_checklist, &QAbstractButton::toggled, m_model.get(), &ExportPackModel::setIncludeChecklist);
    checklistRow->addWidget(m_checklist);
    checklistCard->contentLayout()->addLayout(checklistRow);
    column->addWidget(checklistCard);

    auto *exportCard = new GlassCard(18, content);
    auto *exportColumn = exportCard->contentLayout();
    exportColumn->setSpacing(10);
    exportColumn->addWidget(StudioWidgets::cardTitle(QStringLiteral("Bundle"), exportCard));
    auto *description = new QLabel(QStringLiteral("Builds a <code>.zip</code> containing screenshots, icons, metadata, and a README explaining the layout."),
                                   exportCard);
    // Needed for the code element in the text to be rendered as formatting.
    description->setTextFormat(Qt::RichText);
    description->setWordWrap(true);
    description->setFont(TextStyle::callout());
    TextStyle::makeSecondary(description);
    exportColumn->addWidget(description);
    m_export = StudioWidgets::wideButton(QStringLiteral("square.and.arrow.up.on.square.fill"), QString(), exportCard);
    m_export->setMinimumHeight(36);
    m_export->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, &ExportPackView::exportPack);
    exportColumn->addWidget(m_export);
    column->addWidget(exportCard);

    m_statusCard = new GlassCard(20, content);
    auto *statusRow = new QHBoxLayout;
    m_statusSymbol = new QLabel(m_statusCard);
    statusRow->addWidget(m_statusSymbol);
    m_statusText = new WrappingLabel(QString(), m_statusCard);   // a file error quotes a path
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);
    m_statusText->setFont(TextStyle::callout());
    statusRow->addWidget(m_statusText, 1);
    m_reveal = new QPushButton(QStringLiteral("Reveal in the file manager"), m_statusCard);
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        // Reads the path at the moment of the click, so the button follows the latest export
        // without being connected again.
        if (const auto path = m_model->lastExportPath()) revealInFileManager(*path);
    });
    statusRow->addWidget(m_reveal);
    m_statusCard->contentLayout()->addLayout(statusRow);
    column->addWidget(m_statusCard);
    column->addStretch(1);
}

// Lays out one tile per kind plus the checklist tile and keeps the count labels in m_tiles; they
// stay empty until sync writes them.
GlassCard *ExportPackView::buildSummary(QWidget *parent) {
    auto *card = new GlassCard(16, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    QFont caption = TextStyle::caption();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    caption.setWeight(QFont::DemiBold);
    QFont count = TextStyle::title2();
    count.setWeight(QFont::Bold);
    // A fixed-width family keeps digits equally wide, so going from "2 / 5" to "3 / 5" doesn't
    // shift the neighbouring tiles.
    count.setFamily(QStringLiteral("DejaVu Sans Mono"));
    const QColor accent = TextStyle::accent(palette());
    for (int i = 0; i < summaryTiles; ++i) {
        const bool checklist = i == summaryTiles - 1;
        const QString title = checklist ? QStringLiteral("Checklist") : ExportPackModel::tileTitle(ExportPackModel::kinds().at(i));
        const QString symbol = checklist ? QStringLiteral("checklist") : ExportPackModel::sectionSymbol(ExportPackModel::kinds().at(i));
        auto *tile = new QVBoxLayout;
        tile->setSpacing(4);
        tile->addWidget(iconAndText(symbol, title.toUpper(), caption, accent, card));
        m_tiles[i].count = new QLabel(card);
        m_tiles[i].count->setFont(count);
        tile->addWidget(m_tiles[i].count);
        row->addLayout(tile);
    }
    row->addStretch(1);
    card->contentLayout()->addLayout(row);
    return card;
}

// Creates the lasting part of a section: card, header and an empty body layout. rebuildRows
// replaces what is in the body, while the card and the toggle button stay and keep their
// connections.
void ExportPackView::buildSection(Kind kind, QWidget *parent, QVBoxLayout *column) {
    auto &section = m_sections[int(kind)];
    section.card = new GlassCard(20, parent);
    auto *content = section.card->contentLayout();
    content->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(iconAndText(ExportPackModel::sectionSymbol(kind), ExportPackModel::sectionTitle(kind), TextStyle::headline(),
                                  QColor(), section.card),
                      1);
    section.toggleAll = new QPushButton(section.card);
    section.toggleAll->setFlat(true);
    section.toggleAll->setFont(TextStyle::caption());
    section.toggleAll->setCursor(Qt::PointingHandCursor);
    connect(section.toggleAll, &QPushButton::clicked, this, [this, kind] { m_model->toggleAll(kind); });
    header->addWidget(section.toggleAll);
    content->addLayout(header);
    section.body = new QVBoxLayout;
    section.body->setSpacing(6);
    content->addLayout(section.body);
    column->addWidget(section.card);
}

void ExportPackView::rebuildRows() {
    const QDateTime now = QDateTime::currentDateTimeUtc();   // files are dated with the real time
    for (const auto kind : ExportPackModel::kinds()) {
        auto &section = m_sections[int(kind)];
        // Taking an item out of a layout hands over the item but doesn't delete its widget, so
        // both are deleted here. The body holds widgets directly, and deleting a row's widget
        // takes its box and labels with it.
        while (auto *item = section.body->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The boxes were deleted with their rows, so these pointers must go before sync can reach
        // them.
        section.boxes.clear();
        const auto &rows = m_model->rows(kind);
        if (rows.isEmpty()) {
            section.body->addWidget(PlainLabel::secondary(ExportPackModel::emptyText(kind), TextStyle::callout(), section.card));
            // Leaves the box list empty, so sync has nothing to tick in this section.
            continue;
        }
        QFont titleFont = TextStyle::callout();
        titleFont.setWeight(QFont::DemiBold);
        for (int i = 0; i < rows.size(); ++i) {
            const auto &row = rows.at(i);
            auto *line = new QWidget(section.card);
            auto *layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *box = new QCheckBox(line);
            box->setAccessibleName(row.title);
            // The connection captures the item's id and not its index or the row reference, since
            // either could stand for something else once the model's list changes.
            const PersistentId id = row.id;
            connect(box, &QCheckBox::toggled, this, [this, kind, id](bool on) { m_model->setSelected(kind, id, on); });
            layout->addWidget(box);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(PlainLabel::eliding(row.title, titleFont, line));
            auto *detail = PlainLabel::eliding(row.detail, TextStyle::caption(), line);
            TextStyle::makeSecondary(detail);
            texts->addWidget(detail);
            layout->addLayout(texts, 1);
            layout->addWidget(PlainLabel::secondary(RelativeDate::phrase(row.updatedAt, now), TextStyle::caption(), line));
            section.body->addWidget(line);
            section.boxes.append(box);
            // Dividers go between rows only: three rows get two, and a single row gets none.
            if (i + 1 < rows.size()) {
                auto *divider = new QFrame(section.card);
                divider->setFrameShape(QFrame::HLine);
                divider->setFixedHeight(1);
                QColor colour = divider->palette().color(QPalette::WindowText);
                // The product is 0.09, about 23 of 255. HexArgb below keeps this alpha in the
                // style sheet; the plain colour name would drop it and draw an opaque line.
                colour.setAlphaF(0.3 * 0.3);
                divider->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(colour.name(QColor::HexArgb)));
                section.body->addWidget(divider);
            }
        }
    }
}

// Copies the model's state into the existing widgets without creating or deleting any, so it can
// run on each change. Boxes are matched to rows by position, which holds because rebuildRows
// appends them in row order.
void ExportPackView::sync() {
    for (const auto kind : ExportPackModel::kinds()) {
        auto &section = m_sections[int(kind)];
        const auto &rows = m_model->rows(kind);
        section.toggleAll->setVisible(!rows.isEmpty());
        section.toggleAll->setText(m_model->toggleAllTitle(kind));
        // Bounded by both lists, so a sync that runs while the boxes still belong to an older row
        // list can't read past the end of the shorter one.
        for (int i = 0; i < section.boxes.size() && i < rows.size(); ++i) {
            // Without the blocker, setChecked would emit toggled and write the value back into the
            // model while its state is being shown.
            const QSignalBlocker blocker(section.boxes.at(i));
            section.boxes.at(i)->setChecked(m_model->isSelected(kind, rows.at(i).id));
        }
        // Selected over available: two ticked rows out of five read "2 / 5".
        m_tiles[int(kind)].count->setText(QStringLiteral("%1 / %2").arg(m_model->selection(kind).size()).arg(rows.size()));
    }
    m_tiles[summaryTiles - 1].count->setText(QStringLiteral("%1 / 1").arg(m_model->includeChecklist() ? 1 : 0));
    m_checklistLabel->setText(m_model->checklistToggleLabel());
    {
        const QSignalBlocker blocker(m_checklist);
        m_checklist->setChecked(m_model->includeChecklist());
    }
    m_export->setText(m_model->exportButtonLabel());
    // Off while an export runs; the page stays where it is, and a finished export brings
    // its status and "Reveal" into view.
    ScreenColumn::setEnabledKeepingPlace(m_export, m_model->canExport());
    // Stores the new state and compares it with the old one. The result is true just once, on the
    // sync where m_exporting goes from true to false; a start (false to true) and an unchanged
    // state both give false.
    const bool exportEnded = std::exchange(m_exporting, m_model->isExporting()) && !m_exporting;
    const auto message = m_model->statusMessage();
    m_statusCard->setVisible(message.has_value());
    if (message) {
        const bool failed = m_model->statusIsFailure();
        const QColor tint = failed ? TextStyle::failure(palette()) : TextStyle::success(palette());
        m_statusSymbol->setPixmap(
            SymbolIcon::icon(failed ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.seal.fill"), tint).pixmap(18, 18));
        m_statusText->setText(*message);
        // Depends on a stored path and not on the message's kind, so the button appears whenever
        // there is an exported file to show.
        m_reveal->setVisible(m_model->lastExportPath().has_value());
        // Comes after the card is visible and has its text, and is limited to the end of an export
        // so that ticking a box later doesn't pull the page down to the card.
        if (exportEnded) ScreenColumn::scrollIntoView(m_statusCard);
    }
}

void ExportPackView::exportPack() {
    // Checked here as well as through the button's enabled state, so a call from elsewhere can't
    // open the dialog while the model refuses an export.
    if (!m_model->canExport()) return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = m_chooseSave(QDir(folder).filePath(ExportPackModel::defaultFileName()));
    if (path.isEmpty()) return;
    // Covers a chooser that returns a name without the ending. The test ignores case, so
    // "Release.ZIP" stays as it is and doesn't become "Release.ZIP.zip".
    if (!path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) path += QStringLiteral(".zip");
    // The callback is empty because progress and outcome arrive through the model's changed signal
    // and sync. Passing this as context ties the callback to the view's lifetime.
    QCoro::connect(m_model->exportPack(path, m_buildSite), this, [] {});
}
