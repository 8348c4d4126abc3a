/*
 * Builds the Sparkle screen as a column of cards and keeps it in step with a SparkleModel. Input
 * goes one way: buttons and editors call the model, often after a dialog has supplied a path or a
 * yes. Output comes back another: the model's changed signal runs refresh(), which rereads the
 * model's state and sets the texts, colours, visibility and enabled states that depend on it. The
 * build methods therefore only create and wire widgets, and they must all have run before the
 * first refresh(), which uses their pointers without null checks.
 */
#include "direct/views/SparkleView.h"
#include "ui/views/QuestionBox.h"

#include "direct/views/DirectWidgets.h"
#include "ui/GlassCard.h"
#include "ui/TextStyle.h"
#include "ui/views/PlainLabel.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace DirectWidgets;

namespace {

constexpr auto sparkleDocsLink = "https://sparkle-project.org/documentation/";

// Lays the widgets out from the left: the stretch at the end takes the spare width, so buttons
// keep their natural size. The layout has no parent yet, so the caller must add it to another
// layout, which then takes it over and gives the widgets their parent.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets) {
    auto *layout = new QHBoxLayout;
    layout->setSpacing(8);
    for (auto *widget : widgets) layout->addWidget(widget);
    layout->addStretch(1);
    return layout;
}

// Stores the new label in the caller's pointer and returns the same label, so that one expression
// can both set a member and add it to a layout. Plain text format keeps Qt from reading any markup
// in what the label shows later.
QWidget *badge(QLabel *&into, QWidget *parent) {
    into = new QLabel(parent);
    into->setTextFormat(Qt::PlainText);
    into->setFont(TextStyle::caption());
    return into;
}

}

// The model is a QObject child of the view, so it is deleted with the view and needs no delete of
// its own.
SparkleView::SparkleView(ObjectStore *store, SparkleModel::Options options, QWidget *parent)
    : QWidget(parent), m_model(new SparkleModel(store, std::move(options), this)) {
    setWindowTitle(QStringLiteral("Sparkle"));
    // These are the real panels. They are installed first, and setDialogs can later swap the whole
    // set. Each lambda reads only this, as the parent of the dialog it opens.
    m_dialogs.pickKeyFile = [this] {
        return chosenPath(QFileDialog::getOpenFileName(this, QStringLiteral("Import private key"), {},
                                                   QStringLiteral("Key files (*.txt *.key *.pem);;All files (*)")));
    };
    m_dialogs.pickArchive = [this] {
        return chosenPath(QFileDialog::getOpenFileName(this, QStringLiteral("Choose file to sign"), {},
                                                   QStringLiteral("Archives (*.zip *.dmg *.tar *.gz *.xz *.bz2);;All files (*)")));
    };
    m_dialogs.askAppcastPath = [this] {
        return chosenPath(QFileDialog::getSaveFileName(this, QStringLiteral("Save appcast"), QStringLiteral("appcast.xml"),
                                                   QStringLiteral("XML (*.xml)")));
    };
    // Returns true only when the action button itself was clicked. Cancel, Escape or closing the
    // box all give false, so a caller can treat false as leaving everything as it was.
    m_dialogs.confirm = [this](const QString &title, const QString &message, const QString &action) {
        // The question leads in the dialog itself: window titles aren't shown everywhere.
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
        // Title and message are shown literally, even if they contain characters that look like
        // markup.
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(message);
        QuestionBox::fit(&box);
        auto *accept = box.addButton(action, QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        // Cancel is the default, so pressing Enter by reflex doesn't confirm a destructive action.
        box.setDefaultButton(QMessageBox::Cancel);
        box.exec();
        return box.clickedButton() == accept;
    };

    auto *column = page(
        this, QStringLiteral("Sparkle / Direct Download"),
        QStringLiteral("EdDSA keys, signed releases, and an appcast.xml for shipping outside the Mac App Store."),
        QStringLiteral("sparkles"));
    column->addWidget(buildExplainerCard());
    column->addWidget(buildKeyCard());
    column->addWidget(buildSignCard());
    column->addWidget(buildAppcastCard());
    column->addWidget(buildStatusCard());
    column->addStretch(1);

    // The order matters: the cards exist by now, refresh() puts the hidden sections and labels
    // into their starting state, and the signal is connected before the public key is asked for,
    // so a change that this read reports reaches the screen.
    connect(m_model, &SparkleModel::changed, this, &SparkleView::refresh);
    refresh();
    m_model->refreshPublicKey();
}

SparkleView::~SparkleView() = default;

QWidget *SparkleView::buildExplainerCard() {
    auto *paragraph = new QLabel;
    // Markdown is needed for the bold name at the start of the text.
    paragraph->setTextFormat(Qt::MarkdownText);
    paragraph->setWordWrap(true);
    paragraph->setFont(TextStyle::callout());
    TextStyle::makeSecondary(paragraph);
    paragraph->setText(QStringLiteral(
        "**Sparkle** is the de-facto auto-update framework for Mac apps sold outside the App Store. Every release is "
        "signed with an Ed25519 key; Sparkle in your app checks the signature with the public key embedded in it "
        "before it installs anything. Tolvaren generates the key pair, signs your DMG or ZIP and builds the "
        "appcast.xml your app polls for updates."));
    return explainerCard(QStringLiteral("How Sparkle works"), paragraph, QStringLiteral("Sparkle documentation"),
                         QString::fromLatin1(sparkleDocsLink), this);
}

// Creates each part of the key card, whatever the key's state: badge, error line, public key,
// backup box and the three buttons. refresh() later decides which of them show, so nothing here
// asks the model about its state while building.
QWidget *SparkleView::buildKeyCard() {
    auto *result = new GlassCard(20, 12, this);
    auto *stack = result->contentLayout();
    auto *header = new QHBoxLayout;
    header->addWidget(symbolLabel(QStringLiteral("key.fill"), QStringLiteral("EdDSA signing key"), TextStyle::headline()));
    header->addStretch(1);
    m_keyBadgeIcon = new QLabel(result);
    header->addWidget(m_keyBadgeIcon);
    header->addWidget(badge(m_keyBadge, result));
    stack->addLayout(header);

    // Starts empty and gets its text in refresh(), which shows it only for a keyring that couldn't
    // be read or a key that can't be used.
    m_keyError = PlainLabel::wrapping({}, TextStyle::caption(), result);
    TextStyle::setForeground(m_keyError, TextStyle::failure(palette()));
    stack->addWidget(m_keyError);

    m_publicSection = new QWidget(result);
    auto *publicColumn = new QVBoxLayout(m_publicSection);
    publicColumn->setContentsMargins(0, 0, 0, 0);
    publicColumn->setSpacing(6);
    auto *caption = new QLabel(QStringLiteral("Public key — paste into Info.plist as **SUPublicEDKey**"), m_publicSection);
    // The key name in the caption is set in bold through Markdown, so the format has to be set for
    // the asterisks not to show.
    caption->setTextFormat(Qt::MarkdownText);
    caption->setFont(TextStyle::caption());
    TextStyle::makeSecondary(caption);
    publicColumn->addWidget(caption);
    m_publicKey = new CodeBox(monospaced(TextStyle::callout()), 10, 8, m_publicSection);
    // The button has an icon and no text, so the tooltip and the accessible name are what tell
    // people and screen readers its purpose.
    auto *copyPublic = new QPushButton(icon(QStringLiteral("doc.on.doc")), {}, m_publicKey);
    copyPublic->setFlat(true);
    copyPublic->setToolTip(QStringLiteral("Copy public key"));
    copyPublic->setAccessibleName(QStringLiteral("Copy public key"));
    // Reads the key from the model at the time of the click, not when the button is made, so a
    // regenerated or imported key is the one copied.
    connect(copyPublic, &QPushButton::clicked, this, [this] { copy(m_model->publicKeyDisplay().value_or(QString())); });
    // The cast is unchecked: it relies on CodeBox using a QVBoxLayout that already holds its text
    // as item 0. Turning the direction puts the copy button beside the key instead of below it. If
    // CodeBox changes its layout, this block must change with it.
    auto *keyRow = static_cast<QVBoxLayout *>(m_publicKey->layout());
    keyRow->setDirection(QBoxLayout::LeftToRight);
    keyRow->setSpacing(6);
    keyRow->setStretch(0, 1);   // the key takes the width, the copy button sits at its end
    keyRow->addWidget(copyPublic, 0, Qt::AlignVCenter);
    publicColumn->addWidget(m_publicKey);
    auto *copyPlist = button({}, QStringLiteral("Copy plist snippet"), false);
    connect(copyPlist, &QPushButton::clicked, this, [this] { copy(m_model->plistSnippet()); });
    auto *plistRow = new QHBoxLayout;
    plistRow->addWidget(PlainLabel::wrapping(QStringLiteral("Info.plist snippet"), TextStyle::caption(), m_publicSection, true));
    plistRow->addStretch(1);
    plistRow->addWidget(copyPlist);
    publicColumn->addLayout(plistRow);
    stack->addWidget(m_publicSection);

    // This box holds the private key and belongs to the moment after generation: refresh() shows
    // it only while the model's generatedJustNow() has a value, and Dismiss asks the model to end
    // that.
    m_backupBox = new GlassCard(10, 6, result);
    auto *backup = m_backupBox->contentLayout();
    QFont warningFont = TextStyle::callout();
    warningFont.setWeight(QFont::DemiBold);
    backup->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                  QStringLiteral("New key generated — back it up NOW"), warningFont,
                                  TextStyle::warning(palette())));
    backup->addWidget(PlainLabel::wrapping(
        QStringLiteral("The private key is stored in the system keyring on this computer. If you lose this computer, you "
                       "lose the ability to sign updates. Copy the private key and keep it somewhere safe (an "
                       "encrypted backup) so your users keep getting updates."),
        TextStyle::caption(), m_backupBox, true));
    m_privateKey = new CodeBox(monospaced(TextStyle::callout()), 8, 6, m_backupBox);
    backup->addWidget(m_privateKey);
    auto *copyPrivate = button({}, QStringLiteral("Copy private key"), false);
    connect(copyPrivate, &QPushButton::clicked, this, [this] {
        // Checked again at the click, because the optional is empty once there is no newly
        // generated key, and reading through it then would be undefined.
        if (m_model->generatedJustNow()) copy(m_model->generatedJustNow()->privateKeyBase64);
    });
    auto *dismiss = button({}, QStringLiteral("Dismiss"), false);
    // Goes straight to the model, without hiding the box here: its visibility is worked out in
    // refresh() from the model's state.
    connect(dismiss, &QPushButton::clicked, m_model, &SparkleModel::dismissGenerated);
    backup->addLayout(row({copyPrivate, dismiss}));
    stack->addWidget(m_backupBox);

    // Generate and Regenerate both end in generateKey(). The first runs at once and is shown only
    // when no key can be lost, the second goes through regenerate() and its question. refresh()
    // shows exactly one of them at a time.
    m_generate = button(QStringLiteral("wand.and.stars"), QStringLiteral("Generate new key"), true);
    connect(m_generate, &QPushButton::clicked, this, [this] { m_model->generateKey(); });
    m_regenerate = button(QStringLiteral("arrow.clockwise"), QStringLiteral("Regenerate key…"), false);
    connect(m_regenerate, &QPushButton::clicked, this, &SparkleView::regenerate);
    m_import = button(QStringLiteral("square.and.arrow.down"), QStringLiteral("Import private key"), false);
    connect(m_import, &QPushButton::clicked, this, &SparkleView::importKey);
    stack->addLayout(row({m_generate, m_regenerate, m_import}));
    return result;
}

// Offers the file picker and shows the last result. The signature and the length come from the
// model's config, so they are filled in by refresh() and not by the click handler.
QWidget *SparkleView::buildSignCard() {
    auto *result = new GlassCard(20, 10, this);
    auto *stack = result->contentLayout();
    stack->addWidget(symbolLabel(QStringLiteral("checkmark.seal.fill"), QStringLiteral("Sign a release"), TextStyle::headline()));
    stack->addWidget(PlainLabel::wrapping(QStringLiteral("Pick the ZIP / DMG you'll host. Tolvaren computes the Ed25519 signature "
                                              "and file length for the <enclosure> in your appcast."),
                               TextStyle::caption(), result, true));
    m_sign = button(QStringLiteral("doc.fill.badge.plus"), QStringLiteral("Choose file to sign…"), true);
    connect(m_sign, &QPushButton::clicked, this, &SparkleView::signRelease);
    m_signHint = PlainLabel::wrapping({}, TextStyle::caption(), result, true);
    stack->addLayout(row({m_sign, m_signHint}));

    // Wrapping the caption, signature and length in one widget lets refresh() hide them together
    // while there is no signature.
    m_lastSignature = new QWidget(result);
    auto *last = new QVBoxLayout(m_lastSignature);
    last->setContentsMargins(0, 0, 0, 0);
    last->setSpacing(4);
    last->addWidget(PlainLabel::wrapping(QStringLiteral("Last signature"), TextStyle::caption(), m_lastSignature, true));
    m_signature = new CodeBox(monospaced(TextStyle::callout()), 8, 8, m_lastSignature);
    last->addWidget(m_signature);
    m_length = PlainLabel::wrapping({}, TextStyle::caption(), m_lastSignature, true);
    last->addWidget(m_length);
    stack->addWidget(m_lastSignature);
    return result;
}

QWidget *SparkleView::buildAppcastCard() {
    auto *result = new GlassCard(20, 10, this);
    auto *stack = result->contentLayout();
    stack->addWidget(symbolLabel(QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("Appcast.xml"),
                                 TextStyle::headline()));
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Pairs each label with a pointer to the config member it edits, so one loop builds the form
    // and another in refresh() fills it. A new text field of the config needs only a new line
    // here.
    const QList<std::pair<QString, QString SparkleConfig::*>> fields{
        {QStringLiteral("Feed title (your app name)"), &SparkleConfig::feedTitle},
        {QStringLiteral("Feed URL (where you host appcast.xml)"), &SparkleConfig::feedLink},
        {QStringLiteral("Feed description"), &SparkleConfig::feedDescription},
        {QStringLiteral("Short version (e.g. 1.4.0)"), &SparkleConfig::shortVersion},
        {QStringLiteral("Build number (e.g. 412)"), &SparkleConfig::version},
        {QStringLiteral("Min macOS (e.g. 14.0)"), &SparkleConfig::minimumSystemVersion},
        {QStringLiteral("Download URL (where you host the ZIP/DMG)"), &SparkleConfig::downloadURL},
    };
    for (const auto &[title, member] : fields) {
        auto *edit = new QLineEdit(result);
        edit->setAccessibleName(title);
        // textEdited fires for typing but not for setText(), so refresh() can fill the field
        // without the change being sent back to the model. The member pointer is captured by value
        // because the list it comes from is gone when this method returns.
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString &text) { m_model->setField(member, text); });
        form->addRow(title, edit);
        // Keeps the pair for refresh(), which compares each editor with its config member.
        m_fields.append({edit, member});
    }
    m_notes = new QPlainTextEdit(result);
    m_notes->setMinimumHeight(100);
    m_notes->setMaximumHeight(160);
    m_notes->setAccessibleName(QStringLiteral("Release notes"));
    // QPlainTextEdit has no signal for user edits alone: textChanged also fires when the text is
    // set from code. That is why refresh() blocks signals while it sets the notes.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        m_model->setField(&SparkleConfig::releaseNotes, m_notes->toPlainText());
    });
    form->addRow(QStringLiteral("Release notes"), m_notes);
    stack->addLayout(form);

    m_generateXml = button(QStringLiteral("doc.text.fill"), QStringLiteral("Generate appcast.xml"), true);
    connect(m_generateXml, &QPushButton::clicked, m_model, &SparkleModel::generateAppcast);
    m_copyXml = button(QStringLiteral("doc.on.doc"), QStringLiteral("Copy XML"), false);
    // Copies the XML held in the config, which is also what the preview shows.
    connect(m_copyXml, &QPushButton::clicked, this, [this] { copy(m_model->config().lastAppcastXML); });
    m_saveXml = button(QStringLiteral("square.and.arrow.down"), QStringLiteral("Save…"), false);
    connect(m_saveXml, &QPushButton::clicked, this, &SparkleView::saveAppcast);
    // Stands beside the buttons as the reason why Generate is disabled; refresh() shows it exactly
    // when there is no signature.
    m_signFirst = PlainLabel::wrapping(QStringLiteral("Sign a file first."), TextStyle::caption(), result, true);
    stack->addLayout(row({m_generateXml, m_copyXml, m_saveXml, m_signFirst}));

    m_stale = PlainLabel::wrapping(QStringLiteral("The archive was signed again after this appcast was made: it still names the old "
                                       "signature. Generate appcast.xml again before you publish it."),
                        TextStyle::caption(), result);
    TextStyle::setForeground(m_stale, TextStyle::warning(palette()));
    stack->addWidget(m_stale);

    m_previewSection = new QWidget(result);
    auto *preview = new QVBoxLayout(m_previewSection);
    preview->setContentsMargins(0, 6, 0, 0);
    preview->setSpacing(4);
    preview->addWidget(PlainLabel::wrapping(QStringLiteral("Preview"), TextStyle::caption(), m_previewSection, true));
    m_xml = new QPlainTextEdit(m_previewSection);
    m_xml->setReadOnly(true);
    m_xml->setFont(monospaced(TextStyle::caption()));
    m_xml->setMaximumHeight(260);
    // Without wrapping, each XML line stays on one line and long ones scroll sideways, so the
    // indentation remains readable.
    m_xml->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->addWidget(m_xml);
    stack->addWidget(m_previewSection);
    return result;
}

// One card reports the outcome of key, signing and appcast actions alike. refresh() hides the
// whole card when the model has no message.
QWidget *SparkleView::buildStatusCard() {
    auto *result = new GlassCard(20, 0, this);
    m_statusCard = result;
    auto *line = new QHBoxLayout;
    auto *symbol = new QLabel(result);
    // The icon is as tall as a line of body text and aligned to the top, so it stays beside the
    // first line when a long message wraps.
    const int side = QFontMetrics(TextStyle::body()).height();
    symbol->setPixmap(icon(QStringLiteral("info.circle.fill"), TextStyle::secondary(palette())).pixmap(side, side));
    line->addWidget(symbol, 0, Qt::AlignTop);
    m_status = PlainLabel::wrapping({}, TextStyle::body(), result, true);
    // Lets the user select and copy a message, such as an error text.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(m_status, 1);
    result->contentLayout()->addLayout(line);
    return result;
}

// Derives the whole screen from the model each time instead of tracking what changed, so it can
// run after any change and as often as needed. It must not send values back to the model, or a
// change signal could start it again.
void SparkleView::refresh() {
    using KeyState = SparkleModel::KeyState;
    const auto state = m_model->keyState();
    const bool stored = m_model->hasStoredKey();
    // Loading counts as busy, so the key can't be replaced before it is known whether one exists.
    const bool busy = m_model->isBusy() || state == KeyState::loading;
    // The first matching case wins. While loading, the text says so whatever else is known, and a
    // failed read is told apart from an empty keyring: "No key yet" appears only when the read
    // didn't fail and nothing is stored.
    m_keyBadge->setText(state == KeyState::loading      ? QStringLiteral("Reading the keyring…")
                        : state == KeyState::readFailed ? QStringLiteral("Keyring unavailable")
                        : stored                        ? QStringLiteral("Stored in the system keyring")
                                                        : QStringLiteral("No key yet"));
    // Having a key and being able to sign with it are separate. With stored true and the state
    // unusable, the badge says the key is stored, in the success colour, while the error line
    // appears and signing stays off.
    const QColor badgeColour = stored                       ? TextStyle::success(palette())
                               : state == KeyState::loading ? TextStyle::secondary(palette())
                                                            : TextStyle::warning(palette());
    TextStyle::setForeground(m_keyBadge, badgeColour);
    const int side = QFontMetrics(TextStyle::caption()).height();
    m_keyBadgeIcon->setPixmap(
        icon(stored ? QStringLiteral("lock.shield.fill") : QStringLiteral("exclamationmark.shield"), badgeColour).pixmap(side, side));
    m_keyBadgeIcon->setVisible(state != KeyState::loading);
    m_keyError->setVisible(state == KeyState::readFailed || state == KeyState::unusable);
    // The second text is also set in states where the label is hidden, which does no harm because
    // visibility was decided just above.
    m_keyError->setText(state == KeyState::readFailed
                            ? m_model->keyReadError()
                            : QStringLiteral("The stored key isn't a usable Ed25519 key. Regenerate it or import one."));
    m_publicSection->setVisible(m_model->publicKeyDisplay().has_value());
    m_publicKey->setText(m_model->publicKeyDisplay().value_or(QString()));
    m_backupBox->setVisible(m_model->generatedJustNow().has_value());
    if (m_model->generatedJustNow()) m_privateKey->setText(m_model->generatedJustNow()->privateKeyBase64);
    // A keyring that failed to answer may hold a key: replacing it asks first.
    const bool askBeforeReplacing = stored || state == KeyState::readFailed;
    // Example: a failed read with nothing known to be stored gives askBeforeReplacing true, so
    // Generate is hidden and Regenerate, with its question, takes its place.
    m_generate->setVisible(!askBeforeReplacing);
    m_regenerate->setVisible(askBeforeReplacing);
    for (auto *each : {m_generate, m_regenerate, m_import}) each->setEnabled(!busy);

    const auto &config = m_model->config();
    const bool usable = state == KeyState::usable;
    // Signing needs a usable key, not merely a stored one, and only one signing runs at a time
    // from this button.
    m_sign->setEnabled(usable && !m_model->isSigning());
    m_sign->setText(m_model->isSigning() ? QStringLiteral("Signing…") : QStringLiteral("Choose file to sign…"));
    // No hint while loading: the key may turn out to be fine a moment later.
    m_signHint->setVisible(!usable && state != KeyState::loading);
    m_signHint->setText(stored ? QStringLiteral("The stored key can't sign.") : QStringLiteral("Generate a key first."));
    m_lastSignature->setVisible(!config.edSignature.isEmpty());
    m_signature->setText(config.edSignature);
    // The number is written in the user's locale, so a length of 12345678 reads "Length:
    // 12,345,678 bytes" in US English. This text is for reading only.
    m_length->setText(QStringLiteral("Length: %1 bytes").arg(QLocale().toString(config.fileLength)));

    for (const auto &[edit, member] : m_fields) {
        // setText() moves the cursor to the end and clears the undo history, so it is called only
        // when the text differs. Someone inserting a digit in the middle of 1.4.0 keeps their
        // place, because the model already holds what they typed.
        if (edit->text() != config.*member) edit->setText(config.*member);
    }
    if (m_notes->toPlainText() != config.releaseNotes) {
        // Stops textChanged from writing the same notes back into the model and, through its
        // change signal, running this method again from within itself.
        const QSignalBlocker blocker(m_notes);
        m_notes->setPlainText(config.releaseNotes);
    }
    const bool hasXml = !config.lastAppcastXML.isEmpty();
    m_generateXml->setEnabled(!config.edSignature.isEmpty());
    m_signFirst->setVisible(config.edSignature.isEmpty());
    m_copyXml->setVisible(hasXml);
    m_saveXml->setVisible(hasXml);
    m_stale->setVisible(m_model->isAppcastStale());
    m_previewSection->setVisible(hasXml);
    // Setting the same XML again would scroll the preview back to the top on every unrelated
    // change.
    if (m_xml->toPlainText() != config.lastAppcastXML) m_xml->setPlainText(config.lastAppcastXML);

    m_statusCard->setVisible(m_model->statusMessage().has_value());
    m_status->setText(m_model->statusMessage().value_or(QString()));
}

void SparkleView::regenerate() {
    // An empty confirm function means that nobody can be asked, so the key is left alone.
    if (!m_dialogs.confirm) return;
    if (m_dialogs.confirm(QStringLiteral("Regenerate signing key?"),
                          QStringLiteral("Your existing key will be replaced. Apps using the old SUPublicEDKey in their "
                                         "Info.plist will reject any updates signed with the new one. Only do this if "
                                         "you understand the consequences."),
                          QStringLiteral("Generate new key"))) {
        m_model->generateKey();
    }
}

// The file is picked first, and the question is handed to the model as a callback, since the model
// decides whether there is a key to replace. Without a confirm function the callback answers
// false.
void SparkleView::importKey() {
    if (!m_dialogs.pickKeyFile) return;
    const auto path = m_dialogs.pickKeyFile();
    if (!path) return;
    m_model->importPrivateKey(*path, [this] {
        return m_dialogs.confirm &&
               m_dialogs.confirm(QStringLiteral("Replace signing key?"),
                                 QStringLiteral("A signing key is already stored. Importing replaces it: apps using "
                                                "the old SUPublicEDKey in their Info.plist will reject updates signed "
                                                "with the imported one."),
                                 QStringLiteral("Replace key"));
    });
}

void SparkleView::signRelease() {
    // The state is checked here as well as through the disabled button, so a call made in another
    // way can't open the picker without a usable key.
    if (m_model->keyState() != SparkleModel::KeyState::usable || !m_dialogs.pickArchive) return;
    if (const auto path = m_dialogs.pickArchive()) m_model->signRelease(*path);
}

void SparkleView::saveAppcast() {
    if (!m_dialogs.askAppcastPath) return;
    // An empty optional means that no path was chosen, and nothing is written.
    if (const auto path = m_dialogs.askAppcastPath()) m_model->saveAppcast(*path);
}
