/*
 * Builds the notarization screen and keeps it in step with NotarizationModel, the credentials
 * watch and the store. The constructor creates the cards, wires the signals and then fills
 * everything once; after that, user actions go to the model or the store, and their change signals
 * come back through refresh(), resetOutput() and reloadHistory(). The view keeps no copy of the
 * picked file, the status or the run's state, but reads them from the model each time. The output
 * box is the exception, as it grows by appended pieces between resets. The store may be null, in
 * which case the history stays empty.
 */
#include "direct/views/NotarizationView.h"

#include "direct/NotaryTool.h"
#include "direct/views/DirectWidgets.h"
#include "direct/views/NotarizationHistory.h"
#include "store/ObjectStore.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/GlassCard.h"
#include "ui/TextStyle.h"
#include "ui/views/PlainLabel.h"
#include "platform/CountText.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace DirectWidgets;

namespace {

constexpr auto docsLink = "https://developer.apple.com/documentation/security/notarizing-macos-software-before-distribution";

}

// The order matters: the build functions create the widgets that refresh(), resetOutput() and
// reloadHistory() write to without null checks, so the cards come first, then the connections,
// then the first fill.
NotarizationView::NotarizationView(ObjectStore *store, std::function<void()> openSettings,
                                   NotarizationModel::Options options, QWidget *parent)
    : QWidget(parent), m_store(store), m_openSettings(std::move(openSettings)),
      m_model(new NotarizationModel(store, std::move(options), this)) {
    setWindowTitle(QStringLiteral("Notarization"));
    // The dialogs are held as replaceable functions, and the slots using them depend only on the
    // result: a path, or nothing when the user cancelled.
    m_dialogs.pickArchive = [this] {
        return chosenPath(QFileDialog::getOpenFileName(this, QStringLiteral("Choose a file to notarize"), {},
                                                   QStringLiteral("Archives and apps (*.zip *.dmg *.pkg *.app *.tar *.gz *.xz);;All files (*)")));
    };
    // A dialog object instead of the static call, since it needs its own label text and a
    // suggested file name. Rejecting it, or accepting with no file selected, counts as cancelled.
    m_dialogs.askKeyCopyPath = [this] {
        QFileDialog dialog(this, QStringLiteral("Save temporary .p8 key (the script removes it when it ends)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("We need to save your .p8 to a path a terminal can read. "
                                                                "The script removes it when it ends."));
        dialog.selectFile(QStringLiteral("kelvanter-asc-key.p8"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? chosenPath(dialog.selectedFiles().first())
                                                                                      : std::nullopt;
    };
    m_dialogs.askScriptPath = [this] {
        return chosenPath(QFileDialog::getSaveFileName(this, QStringLiteral("Save Terminal script"),
                                                   QStringLiteral("kelvanter-notarize.command"),
                                                   QStringLiteral("Scripts (*.command *.sh);;All files (*)")));
    };

    auto *column = page(
        this, QStringLiteral("Notarization"),
        QStringLiteral("Notarize and staple your DMG / ZIP / app using xcrun notarytool and your existing ASC API key."),
        QStringLiteral("checkmark.shield.fill"));
    column->addWidget(buildExplainerCard());
    m_connectCard = buildConnectCard();
    column->addWidget(m_connectCard);

    // One parent for the five working cards lets refresh() show or hide them together, while the
    // explainer card stays outside and remains visible.
    m_workflow = new QWidget;
    auto *cards = new QVBoxLayout(m_workflow);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    cards->addWidget(buildFileCard());
    cards->addWidget(buildPreviewCard());
    cards->addWidget(buildActionsCard());
    cards->addWidget(buildOutputCard());
    cards->addWidget(buildHistoryCard());
    column->addWidget(m_workflow);
    column->addStretch(1);

    connect(m_model, &NotarizationModel::changed, this, &NotarizationView::refresh);
    connect(m_model, &NotarizationModel::outputReset, this, &NotarizationView::resetOutput);
    connect(m_model, &NotarizationModel::outputAppended, this, [this](const QString &text) {
        auto *bar = m_output->verticalScrollBar();
        // Inserting text must not move what the user is reading, so the scroll position is put
        // back afterwards. With the bar at 40 of 40 and new lines raising the maximum to 45, it
        // stays at 40; only resetOutput() jumps to the end.
        const int kept = bar->value();
        // A separate cursor adds at the end of the document wherever the widget's own cursor
        // stands, and works although the box is read-only for the user.
        QTextCursor cursor(m_output->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        bar->setValue(kept);
        m_copyOutput->setVisible(true);
    });
    // Saved credentials whose key the keyring is still reading show the workflow, not the connect card.
    m_watch = new CredentialsWatch(m_model->credentialsStore(), this);
    connect(m_watch, &CredentialsWatch::changed, this, &NotarizationView::refresh);
    if (m_store) {
        connect(m_store, &ObjectStore::changed, this, [this](ModelType type) {
            // The store reports changes of other record types too; those must not rebuild the
            // list, because a rebuild loses the keyboard's current row.
            if (type == ModelType::NotarizationSubmission) reloadHistory();
        });
    }
    // The signals report only later changes, so records, output and state that already exist are
    // brought in here.
    reloadHistory();
    resetOutput();
    refresh();
}

QWidget *NotarizationView::buildExplainerCard() {
    return explainerCard(
        QStringLiteral("What notarization does"),
        PlainLabel::wrapping(QStringLiteral("Apple's notarization service scans your direct-download Mac app for malware and signs a ticket. "
                                 "Without it, Gatekeeper on macOS blocks the app the first time it is opened. Tolvaren calls "
                                 "xcrun notarytool submit with your existing App Store Connect API key, so no app-specific "
                                 "password is needed."),
                  TextStyle::callout(), nullptr, true),
        QStringLiteral("Apple's notarization docs"), QString::fromLatin1(docsLink), this);
}

// Shown by refresh() while the credentials are missing. The stretches above and below centre the
// content within the minimum height.
QWidget *NotarizationView::buildConnectCard() {
    auto *result = new GlassCard(20, 12, this);
    result->setMinimumHeight(240);
    auto *stack = result->contentLayout();
    stack->addStretch(1);
    auto *symbol = new QLabel(result);
    symbol->setPixmap(icon(QStringLiteral("key.slash"), TextStyle::accent(palette())).pixmap(48, 48));
    symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(symbol);
    for (auto *label : {PlainLabel::wrapping(QStringLiteral("Connect App Store Connect"), TextStyle::headline(), result),
                        PlainLabel::wrapping(QStringLiteral("Notarization uses your ASC API key (.p8, Issuer ID, Key ID)."),
                                  TextStyle::callout(), result, true)}) {
        label->setAlignment(Qt::AlignCenter);
        stack->addWidget(label);
    }
    auto *open = button({}, QStringLiteral("Open Settings"), true, result);
    connect(open, &QPushButton::clicked, this, [this] {
        // The callback is optional; with none set the button does nothing.
        if (m_openSettings) m_openSettings();
    });
    stack->addWidget(open, 0, Qt::AlignCenter);
    stack->addStretch(1);
    return result;
}

QWidget *NotarizationView::buildFileCard() {
    auto *result = new GlassCard(20, 10, this);
    auto *stack = result->contentLayout();
    stack->addWidget(symbolLabel(QStringLiteral("doc.fill.badge.plus"), QStringLiteral("File to notarize"), TextStyle::headline()));

    // The page order is a contract with refresh(), which selects by number: page 0 offers the
    // first choice, page 1 shows the picked file with a button to change it.
    m_fileStack = new QStackedWidget(result);
    auto *choose = button(QStringLiteral("doc.fill.badge.plus"), QStringLiteral("Choose .zip / .dmg / .app…"), true);
    choose->setMinimumHeight(36);
    connect(choose, &QPushButton::clicked, this, &NotarizationView::pickFile);
    auto *choosePage = new QWidget;
    auto *chooseRow = new QHBoxLayout(choosePage);
    chooseRow->setContentsMargins(0, 0, 0, 0);
    chooseRow->addWidget(choose);
    chooseRow->addStretch(1);
    m_fileStack->addWidget(choosePage);

    auto *pickedPage = new QWidget;
    auto *pickedRow = new QHBoxLayout(pickedPage);
    pickedRow->setContentsMargins(0, 0, 0, 0);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    QFont semibold = TextStyle::callout();
    semibold.setWeight(QFont::DemiBold);
    m_fileName = PlainLabel::wrapping({}, semibold, pickedPage);
    m_filePath = PlainLabel::wrapping({}, monospaced(TextStyle::caption()), pickedPage, true);
    // A path stays on one line. With wrapping off, a long path would demand its full width and
    // stretch the card, so the horizontal policy ignores the text's size and only the 40 px
    // minimum holds. The part that doesn't fit can be read in the tooltip set by refresh().
    m_filePath->setWordWrap(false);
    m_filePath->setMinimumWidth(40);
    m_filePath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(m_fileName);
    names->addWidget(m_filePath);
    pickedRow->addLayout(names, 1);
    auto *change = button({}, QStringLiteral("Change…"), false);
    connect(change, &QPushButton::clicked, this, &NotarizationView::pickFile);
    pickedRow->addWidget(change);
    m_fileStack->addWidget(pickedPage);
    stack->addWidget(m_fileStack);

    stack->addWidget(PlainLabel::wrapping(QStringLiteral("Tip: ZIP your .app bundle before notarizing — Apple recommends submitting a "
                                              "ZIP for the fastest turnaround."),
                               TextStyle::caption(), result, true));
    return result;
}

QWidget *NotarizationView::buildPreviewCard() {
    auto *result = new GlassCard(20, 6, this);
    auto *stack = result->contentLayout();
    stack->addWidget(symbolLabel(QStringLiteral("terminal.fill"), QStringLiteral("Command preview"), TextStyle::headline()));
    stack->addWidget(PlainLabel::wrapping(QStringLiteral("Tolvaren writes your .p8 to a temporary location, runs notarytool, and "
                                              "deletes the temp file when done."),
                               TextStyle::caption(), result, true));
    m_preview = new CodeBox(monospaced(TextStyle::caption()), 10, 8, result);
    stack->addWidget(m_preview);
    auto *copyCommand = button({}, QStringLiteral("Copy command"), false);
    // The command is built again at the click instead of being read from the box, so it reflects
    // the model's file and credentials at that moment.
    connect(copyCommand, &QPushButton::clicked, this, [this] { copy(commandPreview()); });
    auto *row = new QHBoxLayout;
    row->addWidget(copyCommand);
    row->addStretch(1);
    stack->addLayout(row);
    return result;
}

QWidget *NotarizationView::buildActionsCard() {
    auto *result = new GlassCard(20, 10, this);
    auto *stack = result->contentLayout();
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_submit = button(QStringLiteral("checkmark.shield.fill"), QStringLiteral("Submit (in-app)"), true);
    // refresh() changes the visible text during a run; the fixed accessible name lets assistive
    // tools find the button under the same name throughout.
    m_submit->setAccessibleName(QStringLiteral("Submit (in-app)"));
    connect(m_submit, &QPushButton::clicked, this, [this] { m_model->submitInApp(); });
    m_terminal = button(QStringLiteral("terminal.fill"), QStringLiteral("Run in Terminal"), false);
    m_terminal->setToolTip(QStringLiteral("Writes a script that runs notarytool and opens it in a terminal"));
    connect(m_terminal, &QPushButton::clicked, this, &NotarizationView::runInTerminal);
    m_staple = button(QStringLiteral("doc.fill.badge.gearshape"), QStringLiteral("Staple ticket"), false);
    // refresh() shows this button only while the model says there is something to staple.
    connect(m_staple, &QPushButton::clicked, this, [this] { m_model->stapleLastSubmission(); });
    for (auto *each : {m_submit, m_terminal, m_staple}) {
        each->setMinimumHeight(32);
        row->addWidget(each);
    }
    row->addStretch(1);
    stack->addLayout(row);

    m_noXcrun = symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                            QStringLiteral("xcrun isn't installed on this computer"), TextStyle::callout(),
                            TextStyle::warning(palette()), result);
    auto *noXcrunBox = new QWidget(result);
    auto *noXcrunLayout = new QVBoxLayout(noXcrunBox);
    noXcrunLayout->setContentsMargins(0, 0, 0, 0);
    noXcrunLayout->addWidget(m_noXcrun);
    noXcrunLayout->addWidget(PlainLabel::wrapping(
        QStringLiteral("The notary tool and the stapler come with Xcode on a Mac. Submit (in-app) and Staple ticket need "
                       "them here; copy the command above, or save the Terminal script, and run it on a Mac with Xcode."),
        TextStyle::caption(), noXcrunBox, true));
    // The member first held just the title. It now points to the box around title and explanation,
    // so that refresh() hides both with one call; left on the title, the explanation would stay
    // visible even with xcrun present.
    m_noXcrun = noXcrunBox;
    stack->addWidget(m_noXcrun);

    m_status = PlainLabel::wrapping({}, TextStyle::callout(), result, true);
    // Lets the user select a message, such as an error, and copy it.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_status);
    stack->addWidget(PlainLabel::wrapping(
        QStringLiteral("Tip: \"Submit (in-app)\" runs xcrun notarytool from inside Tolvaren. If the tool can't be started "
                       "here, \"Run in Terminal\" writes a script that reads a saved copy of your key and opens it "
                       "in a terminal instead."),
        TextStyle::caption(), result, true));
    return result;
}

QWidget *NotarizationView::buildOutputCard() {
    auto *result = new GlassCard(20, 6, this);
    auto *stack = result->contentLayout();
    auto *header = new QHBoxLayout;
    header->addWidget(symbolLabel(QStringLiteral("text.alignleft"), QStringLiteral("Output"), TextStyle::headline()));
    header->addStretch(1);
    m_copyOutput = new QPushButton(QStringLiteral("Copy"), result);
    m_copyOutput->setFlat(true);
    m_copyOutput->setFont(TextStyle::caption());
    // Takes the text from the model, which holds the output that resetOutput() loads into the box.
    connect(m_copyOutput, &QPushButton::clicked, this, [this] { copy(m_model->output()); });
    header->addWidget(m_copyOutput);
    stack->addLayout(header);

    m_output = new QPlainTextEdit(result);
    m_output->setReadOnly(true);
    m_output->setFont(monospaced(TextStyle::caption()));
    m_output->setMaximumHeight(280);
    m_output->setMinimumHeight(120);
    m_output->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lines wrap at the visible width, so a scroll bar that came and went would change that width
    // and wrap the text anew during a run.
    m_output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_output->setPlaceholderText(QStringLiteral("(nothing yet — pick a file and hit Submit)"));
    stack->addWidget(m_output);
    return result;
}

QWidget *NotarizationView::buildHistoryCard() {
    auto *result = new GlassCard(20, 10, this);
    auto *stack = result->contentLayout();
    auto *header = new QHBoxLayout;
    header->addWidget(symbolLabel(QStringLiteral("clock"), QStringLiteral("History"), TextStyle::headline()));
    header->addStretch(1);
    m_historyCount = PlainLabel::wrapping({}, TextStyle::caption(), result, true);
    m_historyCount->setWordWrap(false);
    header->addWidget(m_historyCount);
    stack->addLayout(header);
    m_historyEmpty = PlainLabel::wrapping(QStringLiteral("No submissions yet."), TextStyle::callout(), result, true);
    stack->addWidget(m_historyEmpty);

    m_historyModel = new HistoryListModel(this);
    m_history = new QListView(result);
    m_history->setModel(m_historyModel);
    m_history->setFrameShape(QFrame::NoFrame);
    // Nothing is selected in this list, but it still has a current index. That index is the row
    // the arrow keys move, the delegate rings and eventFilter() acts on.
    m_history->setSelectionMode(QAbstractItemView::NoSelection);
    // Holds because the delegate's sizeHint() is the same for each row; it spares the view from
    // measuring a long history row by row.
    m_history->setUniformItemSizes(true);
    m_history->setMouseTracking(true);
    m_history->viewport()->setAutoFillBackground(false);
    m_history->setFocusPolicy(Qt::StrongFocus);
    // Deleting only asks the store to remove the record; the row itself disappears when a store
    // change leads to reloadHistory(). The list is the delegate's parent, because
    // setItemDelegate() doesn't take ownership.
    m_historyDelegate = new HistoryDelegate(
        [](const NotarizationSubmission &submission) { copy(submission.submissionID); },
        [this](const NotarizationSubmission &submission) {
            if (m_store) m_store->remove(submission);
        },
        m_history);
    m_history->setItemDelegate(m_historyDelegate);
    // The filter sees key presses before the list does, so Copy and Delete reach the row's own
    // actions first.
    m_history->installEventFilter(this);
    stack->addWidget(m_history);
    return result;
}

// Only a key the delegate handled is stopped here; arrows and the rest go on to the list. The
// current index is invalid after a reload or before a row was chosen, and then no record may be
// looked up.
bool NotarizationView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_history && event->type() == QEvent::KeyPress) {
        const QModelIndex current = m_history->currentIndex();
        if (current.isValid() && current.row() < m_historyModel->rowCount() &&
            m_historyDelegate->handleKey(*static_cast<QKeyEvent *>(event), m_historyModel->submission(current.row()))) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Works without a picked file too, as the optional path is passed on as it is. Only the key ID and
// issuer ID go into the preview, not the private key.
QString NotarizationView::commandPreview() const {
    const auto credentials = m_model->credentials();
    return NotaryTool::commandPreview(m_model->pickedPath(), credentials.keyID, credentials.issuerID);
}

void NotarizationView::pickFile() {
    if (!m_dialogs.pickArchive) return;
    // Cancelling leaves the earlier choice in place.
    if (const auto path = m_dialogs.pickArchive()) m_model->setPickedPath(*path);
}

// Checks that a run is possible before asking, so the user isn't sent through a dialog for
// nothing. Cancelling the key's path ends the attempt before the model is involved. The script
// dialog is handed over as a function, not called here, which leaves the moment of asking to the
// model.
void NotarizationView::runInTerminal() {
    if (!m_model->canRunInTerminal() || !m_dialogs.askKeyCopyPath) return;
    const auto keyCopy = m_dialogs.askKeyCopyPath();
    if (!keyCopy) return;
    m_model->runInTerminal(*keyCopy, m_dialogs.askScriptPath);
}

// Sets each widget from the current state instead of from what changed, so it can be called at any
// time and repeatedly. A new widget that depends on the model or the credentials belongs here.
void NotarizationView::refresh() {
    using State = CredentialsWatch::State;
    const State state = m_watch->state();
    m_connectCard->setVisible(state == State::missing);
    // A run's outcome stays readable after its credentials went (cleared while it ran, say).
    m_workflow->setVisible(state != State::missing || m_model->status() || !m_model->output().isEmpty());

    const auto &picked = m_model->pickedPath();
    m_fileStack->setCurrentIndex(picked ? 1 : 0);
    // With nothing picked the labels keep their old text, which doesn't matter as their page is
    // not the one shown.
    if (picked) {
        m_fileName->setText(QFileInfo(*picked).fileName());
        m_filePath->setText(*picked);
        m_filePath->setToolTip(*picked);
    }
    m_preview->setText(commandPreview());

    m_submit->setText(m_model->isRunning() ? QStringLiteral("Running notarytool submit --wait…")
                                           : QStringLiteral("Submit (in-app)"));
    m_submit->setEnabled(m_model->canSubmit());
    m_terminal->setEnabled(m_model->canRunInTerminal());
    // The other two buttons stay in place and are merely disabled; this one is hidden when it has
    // no use.
    m_staple->setVisible(m_model->canStaple());
    m_noXcrun->setVisible(!m_model->isXcrunAvailable());
    // Until the key is there the actions wait for it, and the status line says so.
    std::optional<QString> status = m_model->status();
    // The model's own status wins over the credentials' messages. While the key is being read and
    // the model has no status, for example, the reading text appears, and a later status from the
    // model replaces it.
    if (!status && state == State::reading) status = CredentialsWatch::readingText();
    if (!status && state == State::unreadable) status = m_watch->keyringError();
    // An empty status hides the label, so it takes no space in the card.
    m_status->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));
}

// Fetches the whole history again, newest first, and replaces the rows. Without a store the list
// stays empty and the card says so.
void NotarizationView::reloadHistory() {
    QList<NotarizationSubmission> submissions;
    if (m_store) {
        submissions = m_store->fetch(
            Query<NotarizationSubmission>().orderBy(&NotarizationSubmission::submittedAt, SortOrder::Descending));
    }
    // Taken before the list is moved into the model, since the moved-from list can't be relied on
    // for its size.
    const int count = int(submissions.size());
    m_historyModel->setSubmissions(std::move(submissions));
    m_historyCount->setText(CountText::of(count));
    m_historyEmpty->setVisible(count == 0);
    m_history->setVisible(count > 0);
    // The list grows with its rows up to ten and scrolls beyond that; 2 px are added as slack.
    // Three records give 3 * 46 + 2 = 140 px, fifteen give 10 * 46 + 2 = 462 px.
    m_history->setFixedHeight(std::min(count, 10) * HistoryDelegate::rowHeight + 2);
}

// Loads the model's output from scratch and scrolls to its end, unlike the appending path, which
// keeps the reader's position. It also decides whether there is anything to copy, so an emptied
// output hides the button again.
void NotarizationView::resetOutput() {
    m_output->setPlainText(m_model->output());
    m_output->verticalScrollBar()->setValue(m_output->verticalScrollBar()->maximum());
    m_copyOutput->setVisible(!m_model->output().isEmpty());
}
