/*
 * Builds and runs a screen that turns a git log or a before and after pair of screenshots into
 * release notes, which can then be copied or applied to a draft. User edits go into the
 * ChangelogModel, and its three signals call the matching refresh methods, which copy model state
 * back into the widgets. Controls therefore have to tell a user's edit from a refresh, or the two
 * directions would feed each other. Generating, reading a log and picking an image are coroutines
 * whose results come back through the model rather than through a return value. The widgets must
 * all be built before the first refresh, which dereferences them without checks.
 */
#include "marketing/views/ChangelogView.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "marketing/ChangelogModel.h"
#include "platform/CountText.h"
#include "platform/TextUnits.h"
#include "ui/SymbolIcon.h"
#include "ui/views/ElidingComboBox.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"
#include "ui/views/PlainLabel.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>

#include <qcoro/qcorotask.h>

using namespace AnalyticsWidgets;

namespace {

// An image well: the picture scaled to fit, or a prompt to choose one.
class ImageWell : public QPushButton {
public:
    // The vertical policy is Fixed and sizeHint() gives 200, so the well keeps that height and
    // stretches sideways only. Both wells can then share the row's width equally.
    explicit ImageWell(QWidget *parent) : QPushButton(parent) {
        setMinimumHeight(200);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
    }
    // Passing a null image brings the prompt back, because paintEvent() picks its branch from
    // m_image alone.
    void setImage(const QImage &image) {
        m_image = image;
        update();
    }
    QSize sizeHint() const override { return {240, 200}; }

protected:
    // Replaces the push button's own painting entirely, so the keyboard focus outline has to be
    // drawn here too.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QColor fill = palette().color(QPalette::Window);
        // Shifts the window colour slightly so that the well stands out in either theme: darker on
        // a light background, lighter on a dark one.
        fill = fill.lightness() > 128 ? fill.darker(106) : fill.lighter(135);
        painter.setPen(hasFocus() ? QPen(TextStyle::accent(palette()), 1.5) : Qt::NoPen);
        painter.setBrush(fill);
        // The rectangle is inset by 1 because a 1.5 wide pen reaches 0.75 outside the outline and
        // would otherwise be cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        if (!m_image.isNull()) {
            // Fits the picture inside a 4 pixel margin and centres it, enlarging small pictures as
            // well. In a 308 by 200 well the box is 300 by 192, so a 1200 by 2400 picture becomes
            // 96 by 192 and is drawn at x 106, y 4.
            const QSize fitted = m_image.size().scaled(size() - QSize(8, 8), Qt::KeepAspectRatio);
            const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            painter.drawImage(target, m_image);
            return;
        }
        const QColor secondaryColour = TextStyle::secondary(palette());
        const QIcon symbol = SymbolIcon::icon(QStringLiteral("photo.badge.plus"), secondaryColour);
        // The icon and caption are placed around the vertical middle. At height 200 the icon spans
        // y 70 to 102 and the caption starts at 106, so they don't overlap.
        if (!symbol.isNull()) symbol.paint(&painter, QRect(width() / 2 - 16, height() / 2 - 30, 32, 32));
        painter.setPen(secondaryColour);
        painter.setFont(TextStyle::caption());
        painter.drawText(QRect(0, height() / 2 + 6, width(), 20), Qt::AlignCenter, QStringLiteral("Choose\u2026"));
    }

private:
    QImage m_image;
};

// Returns an empty string for empty text, the same condition on which refreshInputs() hides the
// label. The singular form is used for exactly one line.
QString linesText(const QString &text) {
    if (text.isEmpty()) return {};
    const qsizetype lines = Changelog::lineCount(text);
    return QStringLiteral("OCR: ") + CountText::of(lines) + (lines == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

}

// The model is a child of the view, so Qt deletes it along with the view. It has to exist before
// build(), which reads its source and connects to its signals.
ChangelogView::ChangelogView(ObjectStore &store, AIService *ai, const GitLogReader &reader, QWidget *parent)
    : QWidget(parent), m_model(new ChangelogModel(store, ai, reader, this)) {
    build();
}

// Passes a null service and a default log reader to the model; everything else matches the fuller
// constructor.
ChangelogView::ChangelogView(ObjectStore &store, QWidget *parent)
    : QWidget(parent), m_model(new ChangelogModel(store, nullptr, GitLogReader(), this)) {
    build();
}

// Creates the cards from top to bottom, then connects the model, then calls each refresh once,
// since the model's initial state has not been announced by a signal. Moving a refresh above the
// card builders would dereference widgets that don't exist yet.
void ChangelogView::build() {
    setObjectName(QStringLiteral("changelogView"));
    auto *column = makeScaffold(this, 16);
    auto *content = column->parentWidget();
    column->addWidget(new FeatureHeader(QStringLiteral("AI Changelog"),
                                        QStringLiteral("Turn git log or two screenshots into App Store-ready release notes \u2014 all on-device."),
                                        QStringLiteral("doc.text.fill"), content));
    m_notice = card(20, 0, content);
    auto *noticeRow = new QHBoxLayout;
    noticeRow->addWidget(icon(QStringLiteral("sparkles.slash"), TextStyle::warning(palette()), 16, m_notice));
    m_noticeText = tinted(QString(), TextStyle::body(), TextStyle::warning(palette()), m_notice);
    m_noticeText->setWordWrap(true);
    noticeRow->addWidget(m_noticeText, 1);
    m_notice->contentLayout()->addLayout(noticeRow);
    column->addWidget(m_notice);

    column->addWidget(buildSourceCard(content));
    auto *inputCard = card(20, 0, content);
    // Page order matters: refreshInputs() selects index 0 for the git log and index 1 for
    // screenshots.
    m_inputs = new QStackedWidget(inputCard);
    m_inputs->addWidget(buildGitLogCard(inputCard));
    m_inputs->addWidget(buildScreenshotsCard(inputCard));
    inputCard->contentLayout()->addWidget(m_inputs);
    column->addWidget(inputCard);
    column->addWidget(buildGenerateRow(content));
    column->addWidget(buildResultCard(content));
    column->addStretch(1);

    connect(m_model, &ChangelogModel::inputsChanged, this, &ChangelogView::refreshInputs);
    connect(m_model, &ChangelogModel::stateChanged, this, &ChangelogView::refreshState);
    connect(m_model, &ChangelogModel::draftsChanged, this, &ChangelogView::refreshDrafts);
    refreshInputs();
    refreshState();
    refreshDrafts();
}

QWidget *ChangelogView::buildSourceCard(QWidget *parent) {
    auto *sourceCard = card(14, 10, parent);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto *sourceTitle = text(QStringLiteral("Source"), TextStyle::body(), sourceCard);
    sourceTitle->setContentsMargins(0, 0, 8, 0);
    segments->addWidget(sourceTitle);
    m_sources = new QButtonGroup(sourceCard);
    for (const auto source : Changelog::allSources()) {
        auto *segment = new QPushButton(Changelog::rawValue(source), sourceCard);
        segment->setCheckable(true);
        segment->setChecked(source == m_model->source);
        // The enum value serves as the button id. The click handler casts it back to a source, and
        // refreshInputs() finds the button to check by the same number.
        m_sources->addButton(segment, int(source));
        segments->addWidget(segment, 1);
    }
    // idClicked is emitted for clicks but not for setChecked(), so refreshInputs() can check a
    // segment without calling setSource() again.
    connect(m_sources, &QButtonGroup::idClicked, this, [this](int id) { m_model->setSource(ChangelogSource(id)); });
    sourceCard->contentLayout()->addLayout(segments);

    auto *row = new QHBoxLayout;
    row->addWidget(text(QStringLiteral("App name"), TextStyle::weighted(TextStyle::subheadline(), QFont::DemiBold), sourceCard));
    m_appName = new QLineEdit(sourceCard);
    m_appName->setPlaceholderText(QStringLiteral("e.g. Tolvaren"));
    m_appName->setAccessibleName(QStringLiteral("App name"));
    m_appName->setMinimumWidth(220);
    // textEdited fires for typing but not for setText(), so the refresh doesn't write the name
    // back into the model.
    connect(m_appName, &QLineEdit::textEdited, this, [this](const QString &value) { m_model->appName = value; });
    row->addWidget(m_appName);
    row->addStretch(1);
    m_audienceBox = new QWidget(sourceCard);
    auto *audienceRow = new QHBoxLayout(m_audienceBox);
    audienceRow->setContentsMargins(0, 0, 0, 0);
    audienceRow->addWidget(text(QStringLiteral("Audience"), TextStyle::body(), m_audienceBox));
    m_audience = new QComboBox(m_audienceBox);
    m_audience->setFixedWidth(220);
    m_audience->setAccessibleName(QStringLiteral("Audience"));
    // Items are added in allAudiences() order, and the index is used in both directions: here to
    // look up the audience, and in refreshInputs() to find the row. An index outside the list
    // falls back to general.
    for (const auto audience : Changelog::allAudiences()) m_audience->addItem(Changelog::rawValue(audience));
    connect(m_audience, &QComboBox::activated, this,
            [this](int index) { m_model->audience = Changelog::allAudiences().value(index, ChangelogAudience::general); });
    audienceRow->addWidget(m_audience);
    row->addWidget(m_audienceBox);
    sourceCard->contentLayout()->addLayout(row);
    return sourceCard;
}

QWidget *ChangelogView::buildGitLogCard(QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(iconText(QStringLiteral("terminal.fill"), QStringLiteral("Paste your git log"), TextStyle::headline(), QColor(), page));
    auto *caption = new QLabel(page);
    caption->setTextFormat(Qt::RichText);
    caption->setText(QStringLiteral("Run e.g. <code>git log --pretty=format:&quot;%s%n%b&quot; v1.4.1..HEAD</code> and paste below. "
                                    "Tolvaren filters out tooling and dependency commits."));
    caption->setFont(TextStyle::caption());
    caption->setWordWrap(true);
    TextStyle::makeSecondary(caption);
    layout->addWidget(caption);
    m_log = MarketingWidgets::editor(220, true, page);
    m_log->setAccessibleName(QStringLiteral("Git log"));
    // Unlike textEdited on a line edit, textChanged also fires when code sets the text. That is
    // why refreshInputs() blocks the editor's signals while filling it.
    connect(m_log, &QPlainTextEdit::textChanged, this, [this] { m_model->setGitLog(m_log->toPlainText()); });
    layout->addWidget(m_log);
    auto *row = new QHBoxLayout;
    m_logCount = secondary(QString(), monospaceDigits(TextStyle::caption()), page);
    row->addWidget(m_logCount);
    row->addStretch(1);
    m_readFolder = new QPushButton(SymbolIcon::icon(QStringLiteral("folder")), QStringLiteral("Read from project folder\u2026"), page);
    connect(m_readFolder, &QPushButton::clicked, this, &ChangelogView::readGitLogFromFolder);
    row->addWidget(m_readFolder);
    auto *paste = new QPushButton(QStringLiteral("Paste from clipboard"), page);
    connect(paste, &QPushButton::clicked, this, &ChangelogView::pasteGitLog);
    row->addWidget(paste);
    auto *clearLog = new QPushButton(QStringLiteral("Clear"), page);
    // Clears the model and leaves the editor to refreshInputs(), so the text, the character count
    // and the notice change together.
    connect(clearLog, &QPushButton::clicked, this, [this] { m_model->setGitLog(QString()); });
    row->addWidget(clearLog);
    layout->addLayout(row);
    m_logNotice = secondary(QString(), TextStyle::caption(), page);
    m_logNotice->setWordWrap(true);
    layout->addWidget(m_logNotice);
    return page;
}

QWidget *ChangelogView::buildScreenshotsCard(QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(iconText(QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("Pick before & after screenshots"),
                               TextStyle::headline(), QColor(), page));
    layout->addWidget(secondary(QStringLiteral("Tolvaren runs OCR, then asks the on-device model to describe what changed visually."),
                                TextStyle::caption(), page));
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    // Builds one titled column and stores its widgets in the members passed by reference. The
    // lambda captures locals by reference, so it must not outlive this function; the click handler
    // does, and therefore copies the before flag.
    const auto slot = [&](const QString &title, QPushButton *&well, QLabel *&lines, bool before) {
        auto *box = new QVBoxLayout;
        box->setSpacing(6);
        box->addWidget(secondary(title, TextStyle::weighted(TextStyle::caption(), QFont::DemiBold), page));
        // Must stay an ImageWell: the member is a plain QPushButton pointer, and refreshInputs()
        // casts it back with an unchecked static_cast.
        well = new ImageWell(page);
        well->setAccessibleName(title + QStringLiteral(" screenshot"));
        connect(well, &QPushButton::clicked, this, [this, before] { pickImage(before); });
        box->addWidget(well);
        lines = secondary(QString(), TextStyle::caption(), page);
        box->addWidget(lines);
        row->addLayout(box, 1);
    };
    slot(QStringLiteral("Before"), m_beforeWell, m_beforeLines, true);
    row->addWidget(icon(QStringLiteral("arrow.right"), TextStyle::secondary(palette()), 16, page));
    slot(QStringLiteral("After"), m_afterWell, m_afterLines, false);
    layout->addLayout(row);
    return page;
}

QWidget *ChangelogView::buildGenerateRow(QWidget *parent) {
    auto *rowCard = card(14, 0, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_generate = new QPushButton(SymbolIcon::icon(QStringLiteral("wand.and.stars")), QString(), rowCard);
    m_generate->setDefault(true);
    m_generate->setMinimumHeight(34);
    connect(m_generate, &QPushButton::clicked, this, [this] {
        // Tests the state again at the moment of the click, so a second run can't start while one
        // is going. The completion callback is empty because refreshState() shows the outcome when
        // the model signals it.
        if (m_model->canGenerate() && !m_model->isRunning()) QCoro::connect(m_model->generate(), this, [] {});
    });
    row->addWidget(m_generate);
    m_status = PlainLabel::wrapping(QString(), TextStyle::caption(), rowCard, true);   // may quote the model's server
    m_status->setWordWrap(true);
    row->addWidget(m_status, 1);
    rowCard->contentLayout()->addLayout(row);
    return rowCard;
}

QWidget *ChangelogView::buildResultCard(QWidget *parent) {
    m_result = card(20, 8, parent);
    auto *head = new QHBoxLayout;
    head->addWidget(iconText(QStringLiteral("sparkles"), QStringLiteral("Release notes"), TextStyle::headline(), QColor(), m_result));
    head->addStretch(1);
    auto *copy = new QPushButton(QStringLiteral("Copy"), m_result);
    // Copies the model's text rather than the browser's, so the clipboard gets exactly what was
    // generated.
    connect(copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(m_model->output()); });
    head->addWidget(copy);
    m_result->contentLayout()->addLayout(head);
    m_output = new QTextBrowser(m_result);
    m_output->setFont(TextStyle::body());
    m_output->setFrameShape(QFrame::NoFrame);
    m_output->setMinimumHeight(160);
    QPalette outputPalette = m_output->palette();
    QColor base = outputPalette.color(QPalette::Window);
    // Sets the text area off from its card by shading the window colour, darker in a light theme
    // and lighter in a dark one.
    outputPalette.setColor(QPalette::Base, base.lightness() > 128 ? base.darker(104) : base.lighter(130));
    m_output->setPalette(outputPalette);
    m_output->document()->setDocumentMargin(10);
    m_result->contentLayout()->addWidget(m_output);

    m_applyRow = new QWidget(m_result);
    auto *applyLayout = new QHBoxLayout(m_applyRow);
    applyLayout->setContentsMargins(0, 0, 0, 0);
    applyLayout->addWidget(text(QStringLiteral("Apply to draft"), TextStyle::body(), m_applyRow));
    m_applyPicker = new ElidingComboBox(m_applyRow);
    m_applyPicker->setAccessibleName(QStringLiteral("Apply to draft"));
    m_applyPicker->setMinimumContentsLength(20);
    // Turns the row into a draft id, relying on refreshDrafts() having filled the picker in
    // drafts() order. Keeping the id rather than the row lets the choice survive a reordering of
    // the list. The bounds check covers an index of -1.
    connect(m_applyPicker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_model->drafts().size()) m_model->setApplyTarget(m_model->drafts().at(index).id);
    });
    applyLayout->addWidget(m_applyPicker);
    auto *applyButton = new QPushButton(SymbolIcon::icon(QStringLiteral("checkmark.circle.fill")), QStringLiteral("Apply to What's New"), m_applyRow);
    connect(applyButton, &QPushButton::clicked, this, &ChangelogView::apply);
    applyLayout->addWidget(applyButton);
    applyLayout->addStretch(1);
    m_result->contentLayout()->addWidget(m_applyRow);
    return m_result;
}

// A clipboard with no text, such as a copied image, leaves the current log as it is.
void ChangelogView::pasteGitLog() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasText()) m_model->setGitLog(data->text());
}

// An empty path means no folder was chosen, and nothing changes. The read itself is asynchronous,
// and refreshState() keeps the button disabled while the model reports one in progress.
void ChangelogView::readGitLogFromFolder() {
    const QString folder = m_openPanel(this, QStringLiteral("Choose the project folder"), QString(), QString());
    if (folder.isEmpty()) return;
    QCoro::connect(m_model->readGitLog(folder), this, [] {});
}

// Loads the chosen file and hands the decoded image to the model for the before or after slot. A
// cancelled panel, an unreadable file, an oversized picture or a failed decode returns quietly and
// keeps the slot's previous image.
void ChangelogView::pickImage(bool before) {
    const QString path = m_openPanel(this, QStringLiteral("Choose a screenshot"), QString(),
                                     QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.tif *.tiff *.bmp *.webp)"));
    if (path.isEmpty()) return;
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a rotated picture arrives upright. size()
    // ignores that rotation, which doesn't matter below because both sides have the same limit.
    reader.setAutoTransform(true);
    // A screenshot is at most a few thousand pixels a side; a bigger "image" is refused unread.
    if (!reader.canRead() || reader.size().width() > 20000 || reader.size().height() > 20000) return;
    const QImage image = reader.read();
    if (image.isNull()) return;
    QCoro::connect(m_model->pickImage(before ? ChangelogModel::Slot::before : ChangelogModel::Slot::after, image), this, [] {});
}

// The model supplies a question when applying needs consent; declining it leaves the draft
// untouched. Without a question the notes are applied at once.
void ChangelogView::apply() {
    if (const auto question = m_model->applyQuestion()) {
        if (!m_confirm(this, QStringLiteral("Apply to What's New"), *question)) return;
    }
    m_model->applyToWhatsNew();
}

// Copies the model's inputs into the widgets. It can run while the user is typing, so the text
// fields are written only when they differ from the model.
void ChangelogView::refreshInputs() {
    const bool gitLog = m_model->source == ChangelogSource::gitLog;
    // button() returns null for an unknown id, so the model's source must be one that allSources()
    // lists.
    m_sources->button(int(m_model->source))->setChecked(true);
    m_inputs->setCurrentIndex(gitLog ? 0 : 1);
    m_audienceBox->setVisible(gitLog);
    // An audience missing from the list gives -1, which leaves the box with nothing selected.
    // Setting the index here doesn't emit activated, so the model isn't written.
    m_audience->setCurrentIndex(int(Changelog::allAudiences().indexOf(m_model->audience)));
    if (m_appName->text() != m_model->appName) m_appName->setText(m_model->appName);
    // setPlainText() resets the cursor and the undo history. When the change came from typing, the
    // editor already matches the model and is left alone.
    if (m_log->toPlainText() != m_model->gitLog) {
        // Without the blocker, filling the editor would emit textChanged and call setGitLog() from
        // inside the refresh.
        const QSignalBlocker blocker(m_log);
        m_log->setPlainText(m_model->gitLog);
    }
    // Counts graphemes rather than the string's length, so a letter followed by a combining accent
    // is 1 char although QString stores two units.
    m_logCount->setText(CountText::counted(TextUnits::graphemeCount(m_model->gitLog), QStringLiteral("char"), QStringLiteral("chars")));
    const QString notice = AIService::gitLogNotice(m_model->gitLog);
    m_logNotice->setText(notice);
    m_logNotice->setVisible(!notice.isEmpty());
    static_cast<ImageWell *>(m_beforeWell)->setImage(m_model->beforeImage);
    static_cast<ImageWell *>(m_afterWell)->setImage(m_model->afterImage);
    m_beforeLines->setText(linesText(m_model->beforeText));
    m_beforeLines->setVisible(!m_model->beforeText.isEmpty());
    m_afterLines->setText(linesText(m_model->afterText));
    m_afterLines->setVisible(!m_model->afterText.isEmpty());
    // The same condition appears in refreshState(), because either an input or the running state
    // can change the answer. Keep the two in step.
    m_generate->setEnabled(!m_model->isRunning() && m_model->canGenerate());
}

// Shows availability, progress, status and output. Starting or finishing a run changes several of
// these at once, so they are all set again together.
void ChangelogView::refreshState() {
    const auto availability = m_model->ai().availability();
    m_notice->setVisible(!availability.isAvailable());
    m_noticeText->setText(availability.reason());
    const bool running = m_model->isRunning();
    m_generate->setText(running ? QStringLiteral("Drafting\u2026") : QStringLiteral("Generate release notes"));
    m_generate->setEnabled(!running && m_model->canGenerate());
    m_readFolder->setEnabled(!m_model->isReadingGitLog());
    m_status->setText(m_model->status().value_or(QString()));
    m_status->setVisible(m_model->status().has_value());
    const QString output = m_model->output();
    m_result->setVisible(!output.isEmpty());
    // Skips identical text so that an unrelated state change doesn't lose the reader's selection
    // and scroll position. Plain text keeps any markup in the notes literal.
    if (m_output->toPlainText() != output) m_output->setPlainText(output);
}

// Rebuilds the draft picker from scratch and selects the model's target again by id. The row is
// hidden when there are no drafts.
void ChangelogView::refreshDrafts() {
    const auto &drafts = m_model->drafts();
    m_applyRow->setVisible(!drafts.isEmpty());
    // Clearing and refilling moves the current index several times; the blocker keeps those
    // intermediate steps from being announced.
    const QSignalBlocker blocker(m_applyPicker);
    m_applyPicker->clear();
    const auto target = m_model->applyDraft();
    for (const auto &draft : drafts) m_applyPicker->addItem(draft.name);
    int index = -1;
    // With three drafts and the last one as target, index ends at 2. With no target the loop body
    // never runs and index stays -1.
    for (qsizetype i = 0; target && i < drafts.size(); ++i) {
        if (drafts[i].id == target->id) index = int(i);
    }
    // Needed even for -1: adding the first item to an empty combo box makes it current, which
    // would show a draft the model hasn't chosen.
    m_applyPicker->setCurrentIndex(index);
}
