/*
 * Builds the simulator screen in two columns: a device list on the left, and on the right a tab
 * bar, the current tab's panel, a comparison card and a status row. State lives in the model: an
 * edit or a click writes a model field or calls a model method, and the model's changed signal
 * runs rebuildDevices and refreshControls, which copy the model back into the widgets. That copy
 * may run while the user is typing or dragging, so it must not feed back into the model. Slow
 * commands are coroutines started through QCoro::connect with the view as context. Both columns
 * must be built before the first refresh, which uses the widgets the build methods leave in
 * members.
 */
#include "simulator/views/SimulatorCompanionView.h"

#include "simulator/SimulatorCompanionModel.h"

#include "connect/ASCCredentials.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/GlassCard.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/AppPickerPopup.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/SymbolLabel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QStandardPaths>
#include <QTextLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace {

using Model = SimulatorCompanionModel;

QIcon symbolIcon(const QString &symbol, const QColor &tint = {}) { return SymbolIcon::icon(symbol, tint); }

// The faintest text colour: section headers, footnotes.
QColor tertiary(const QPalette &palette) {
    auto colour = palette.color(QPalette::WindowText);
    // Fading the palette's own text colour, instead of naming a grey, keeps the tone readable on
    // both light and dark palettes.
    colour.setAlphaF(0.45);
    return colour;
}

QString rgba(QColor colour, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(qRound(opacity * 255));
}

// Takes the font by value, so the caller's font keeps its weight and the call can be nested in an
// argument list.
QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

// One step below the caption: the device list's section headers.
QFont caption2() {
    auto font = TextStyle::caption();
    // Scales the point size, so the caption font has to be sized in points: pointSizeF() is -1 for
    // a font set in pixels.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

// Caption text with `inline code` shown in the fixed font.
QLabel *richCaption(const QString &text, QWidget *parent, QFont font = TextStyle::caption(), bool faint = false) {
    // Escaping comes before the tags are put in; the other way round the tags themselves would be
    // escaped and shown as text. Escaping leaves backticks alone, so the pattern below still finds
    // them.
    auto html = text.toHtmlEscaped();
    // The class that excludes backticks ends each match at the nearest closing one. With two code
    // spans in a text, a greedy dot would join them and everything between into one. An unpaired
    // backtick matches nothing and stays visible.
    static const QRegularExpression code(QStringLiteral("`([^`]*)`"));
    html.replace(code, QStringLiteral("<code>\\1</code>"));
    auto *label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setFont(font);
    label->setWordWrap(true);
    if (faint) {
        TextStyle::setForeground(label, tertiary(parent->palette()));
    } else {
        TextStyle::makeSecondary(label);
    }
    return label;
}

// The label of a field row: caption, semibold, in a column exactly 90 wide.
QLabel *fieldLabel(const QString &text, QWidget *parent) {
    auto *label = PlainLabel::wrapping(text, semibold(TextStyle::caption()), parent);
    // Wrapping is turned off again because a long label in a fixed column would otherwise break
    // into two lines and make its row taller than the others.
    label->setWordWrap(false);
    label->setFixedWidth(90);
    return label;
}

// A labelled field row: the label column, then the field taking the rest.
QHBoxLayout *labeledField(QVBoxLayout *into, const QString &label, QWidget *field) {
    // The label takes the field's parent as its own, so the field must already have its parent
    // when it is passed in. The stretch of 1 gives the field all the width the 90 wide label
    // leaves, which lines the fields up from row to row.
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(fieldLabel(label, field->parentWidget()));
    row->addWidget(field, 1);
    into->addLayout(row);
    return row;
}

// A compact field: the label above a field of exactly `width`, as one item of a row that wraps.
void compactField(FlowLayout *into, const QString &label, QLineEdit *field, int width) {
    // The box is created under the field's present parent, so that parent has to be read before
    // the layout below moves the field into the box.
    auto *box = new QWidget(field->parentWidget());
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(PlainLabel::wrapping(label, semibold(TextStyle::caption()), box));
    field->setFixedWidth(width);
    // Adding the field to this layout reparents it to the box, so label and field wrap as one item
    // and can't be split over two rows.
    column->addWidget(field);
    into->addWidget(box);
}

// Listens to textEdited, which fires for the user's typing but not for setText. That lets syncText
// write model values into the field without calling onEdit again. The parent is the connection's
// context, so the callback ends with it.
QLineEdit *lineEdit(const QString &text, QWidget *parent, std::function<void(const QString &)> onEdit) {
    auto *field = new QLineEdit(text, parent);
    QObject::connect(field, &QLineEdit::textEdited, parent, std::move(onEdit));
    return field;
}

// Writes only a text that differs. setText moves the cursor to the end and drops the undo history,
// so writing the same text during a refresh would disturb someone typing in the middle of the
// field.
void syncText(QLineEdit *field, const QString &text) {
    if (field->text() != text) field->setText(text);
}

// A small capsule holding a caption on a light wash of the tint.
QToolButton *chip(const QString &label, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setText(label);
    const auto font = semibold(TextStyle::caption());
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    // The 8 added to the text height matches the 4 px padding above and below in the style sheet.
    // Half the height as radius gives the round ends: text 15 high makes a chip 23 high with a
    // radius of 11.
    const int height = QFontMetrics(font).height() + 8;
    button->setFixedHeight(height);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; "
                                         "padding: 4px 8px; color: %3; }")
                              .arg(rgba(TextStyle::accent(parent->palette()), 0.12))
                              .arg(height / 2)
                              .arg(TextStyle::accent(parent->palette()).name()));
    return button;
}

QPushButton *commandButton(const QString &symbol, const QString &text, QWidget *parent, bool prominent = false) {
    auto *button = new QPushButton(symbolIcon(symbol), text, parent);
    // Styles draw a default button with emphasis, which is the use here; Enter triggers a default
    // button only inside a dialog.
    if (prominent) button->setDefault(true);
    return button;
}

// A button whose action removes or stops something: its text in the failure colour while it can be pressed.
void markDestructive(QPushButton *button) {
    const auto &palette = button->palette();
    // A plain colour rule would also hold while the button is disabled, so the disabled state gets
    // its own rule with the palette's greyed text. Without it a button that can't be pressed would
    // still look active.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; } QPushButton:disabled { color: %2; }")
                              .arg(TextStyle::failure(palette).name(),
                                   palette.color(QPalette::Disabled, QPalette::ButtonText).name()));
}

// No margins of its own, because the card that buildControlColumn puts around each tab already
// supplies 18 on every side.
QVBoxLayout *tabLayout(QWidget *tab, int spacing) {
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A status message cut after two lines, its last line ending in an ellipsis.
class TwoLineLabel : public QLabel {
public:
    explicit TwoLineLabel(QWidget *parent) : QLabel(parent) {
        // Status messages are shown literally; with automatic format detection, text that looks
        // like markup would be rendered instead.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        // Ignoring the horizontal size hint keeps a long message from widening the window. The
        // label takes the width the row gives it and cuts its text to that.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setFullText(const QString &text) {
        // The uncut text is kept because every relayout starts from it. Cutting the text already
        // on show would lose words for good when the window narrows and widens again.
        m_full = text;
        // The tooltip has its own limit: 200 characters are shown whole, while 201 become the
        // first 200 and an ellipsis.
        setToolTip(text.size() > 200 ? text.left(200) + u'\u2026' : text);
        relayout();
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        // Where the text is cut depends on the width, so each resize works it out again from the
        // full text.
        relayout();
    }

private:
    // Lays the text out at the label's width to see how many lines it needs. Up to two lines are
    // shown as they are; with more, the first line is kept and everything from the start of the
    // second is elided to a single line's width.
    void relayout() {
        // The floor of 40 gives the layout a usable width while the label is still very narrow,
        // such as before its first real size.
        const int width = qMax(40, contentsRect().width());
        QString shown = m_full;
        shown.replace(u'\n', u' ');   // the layout wraps; hard breaks would waste a line
        QTextLayout layout(shown, font());
        layout.beginLayout();
        QList<QTextLine> lines;
        for (;;) {
            auto line = layout.createLine();
            // An invalid line means the text is used up. An empty message yields no lines or one,
            // so it passes through uncut.
            if (!line.isValid()) break;
            line.setLineWidth(width);
            lines.append(line);
            // A third line already proves that the text is too long, so the rest of a long message
            // needn't be laid out.
            if (lines.size() > 2) break;
        }
        layout.endLayout();
        if (lines.size() > 2) {
            const auto second = lines[1];
            // Takes everything from the second line on, not just that line, so that elidedText
            // sees too much text and adds the ellipsis. If the second line starts at character 40,
            // the result is the first 40 characters followed by the elided remainder.
            const auto rest = shown.mid(second.textStart());
            shown = shown.left(second.textStart()) + fontMetrics().elidedText(rest, Qt::ElideRight, width);
        }
        // Setting a text makes the label ask for a new layout, which can lead to another resize
        // and back here. Skipping an unchanged text ends that circle.
        if (text() != shown) setText(shown);
    }

    QString m_full;
};

// Shows the file selected in the file manager; without one on the bus, opens its folder.
void revealInFileManager(const QString &path, QObject *context) {
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("/org/freedesktop/FileManager1"),
                                               QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, not plain paths, and a startup identifier, which is left
    // empty.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The call is asynchronous with a limit of 3000 ms, so a slow or absent file manager doesn't
    // freeze the window. The context owns the watcher, so closing the view early drops both the
    // watcher and the callback.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 3000), context);
    // The path is captured by value because the reply arrives after this function has returned.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [path](QDBusPendingCallWatcher *finished) {
        // An error stands for a missing service as well as for a timeout or a refusal. The
        // fallback opens the folder that holds the file and selects nothing.
        if (finished->isError()) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        // The watcher is still emitting its signal at this point, so it is deleted later, from the
        // event loop, and not on the spot.
        finished->deleteLater();
    });
}

}

// Builds the whole screen up front and then fills it from the model. The credentials store may be
// null, in which case no watch is made and the view asks for no App Store Connect apps. Service,
// base URL and clock all go to the model, which is a child of the view.
SimulatorCompanionView::SimulatorCompanionView(SimulatorService service, CredentialsStore *credentials, QUrl ascBaseUrl,
                                               const Clock &clock, QWidget *parent)
    : QWidget(parent), m_model(new SimulatorCompanionModel(std::move(service), std::move(ascBaseUrl), clock, this)),
      m_credentials(credentials) {
    setWindowTitle(QStringLiteral("Simulator Tools"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildDeviceColumn());
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    row->addWidget(divider);
    // The stretch of 1 gives this column the spare width; the device column has a fixed width.
    row->addWidget(buildControlColumn(), 1);

    // The signal doesn't say what changed, so both halves are brought up to date each time.
    // rebuildDevices returns early when the list and the selection are as shown, which keeps this
    // cheap while the user types.
    connect(m_model, &SimulatorCompanionModel::changed, this, [this] {
        rebuildDevices();
        refreshControls();
    });
    if (m_credentials) {
        auto *watch = new CredentialsWatch(*m_credentials, this, CredentialsWatch::Loads::everyShow);
        // Dropping the apps is a connection of its own, so the list can be emptied without a load
        // having to follow.
        connect(watch, &CredentialsWatch::dropDue, m_model, &SimulatorCompanionModel::clearASCApps);
        // The credentials are read when the load falls due, not when the connection is made, so
        // each load uses what the store holds at that time.
        connect(watch, &CredentialsWatch::loadDue, this,
                [this] { QCoro::connect(m_model->loadASCApps(m_credentials->credentials()), this, [] {}); });
    }
    // Fills the screen once by hand, so it is complete before the model emits its first change.
    rebuildDevices();
    refreshControls();
}

SimulatorCompanionView::~SimulatorCompanionView() = default;

// Picks the text by whether the service finds an executable xcrun. Without one, Refresh can't help
// on this computer, so that text also says where the simulators do run; with one, what is left to
// suggest is a missing runtime.
QString SimulatorCompanionView::emptyStateText() const {
    if (!m_model->service().isXcrunAvailable()) {
        return QStringLiteral("xcrun doesn't exist on this computer. The iOS simulators run where Xcode is "
                              "installed; there, install at least one iOS runtime, then click Refresh.");
    }
    return QStringLiteral("Install Xcode and at least one iOS runtime, then click Refresh.");
}

void SimulatorCompanionView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Skipping them limits the rescan to when the application itself shows this screen.
    if (!event->spontaneous()) initialLoad();
}

// Starts the device scan and returns at once. The continuation is empty because the view reads the
// result from the model when changed is emitted.
void SimulatorCompanionView::initialLoad() {
    // The App Store Connect apps load through the credentials' watch.
    QCoro::connect(m_model->refreshDevices(), this, [] {});
}

QWidget *SimulatorCompanionView::buildDeviceColumn() {
    auto *column = new QWidget(this);
    column->setFixedWidth(300);
    // Without automatic filling, a plain child widget lets its parent's background show through
    // and the role set next would have no visible effect.
    column->setAutoFillBackground(true);
    column->setBackgroundRole(QPalette::AlternateBase);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->addWidget(new SymbolLabel(QStringLiteral("iphone.gen3"), QStringLiteral("Simulators"), TextStyle::headline(), {}, column));
    header->addStretch();
    auto *rescan = new QToolButton(column);
    rescan->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    rescan->setAutoRaise(true);
    rescan->setToolTip(QStringLiteral("Re-scan CoreSimulator"));
    rescan->setAccessibleName(QStringLiteral("Refresh"));
    connect(rescan, &QToolButton::clicked, this, [this] { QCoro::connect(m_model->refreshDevices(), this, [] {}); });
    header->addWidget(rescan);
    layout->addLayout(header);

    m_emptyCard = new QFrame(column);
    // The style sheet below selects by this name, so its background and rounded corners reach the
    // frame and not the labels inside it.
    m_emptyCard->setObjectName(QStringLiteral("emptyCard"));
    {
        const auto tint = TextStyle::accent(palette());
        m_emptyCard->setStyleSheet(QStringLiteral("#emptyCard { background: %1; border-radius: 10px; }").arg(rgba(tint, 0.08)));
        auto *card = new QVBoxLayout(m_emptyCard);
        card->setContentsMargins(10, 10, 10, 10);
        card->setSpacing(8);
        card->addWidget(PlainLabel::wrapping(QStringLiteral("No simulators found"), semibold(TextStyle::callout()), m_emptyCard));
        // Starts empty: rebuildDevices sets the text each time it redraws, because the wording
        // depends on whether xcrun is found at that moment.
        m_emptyText = PlainLabel::wrapping(QString(), TextStyle::caption(), m_emptyCard, true);
        card->addWidget(m_emptyText);
    }
    layout->addWidget(m_emptyCard);

    auto *scroll = new QScrollArea(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget(scroll);
    m_deviceRows = new QVBoxLayout(rows);
    m_deviceRows->setContentsMargins(0, 0, 0, 0);
    m_deviceRows->setSpacing(4);
    scroll->setWidget(rows);
    m_deviceScroll = scroll;
    layout->addWidget(scroll, 1);
    // Matters while the scroll area is hidden for an empty list: this stretch then takes the free
    // height and holds the footer at the bottom. While the list is visible, the list's own stretch
    // of 1 takes that height.
    layout->addStretch();

    auto *footer = new QVBoxLayout;
    footer->setSpacing(4);
    auto footerFont = caption2();
    footerFont.setBold(true);
    footer->addWidget(new SymbolLabel(QStringLiteral("info.circle"), QStringLiteral("How this works"), footerFont,
                                  TextStyle::secondary(palette()), column));
    footer->addWidget(richCaption(QStringLiteral("All actions shell out to `xcrun simctl` — the same CLI Xcode uses. No "
                                                 "private APIs, no entitlements, works on any Mac with Xcode installed."),
                                  column, caption2(), true));
    layout->addLayout(footer);
    return column;
}

// Makes one row: a wide button that selects the device and, unless it is booted, a small button
// that boots it. The row has no parent yet; it gets one when rebuildDevices adds it to the list's
// layout. Rows aren't updated in place, so the look chosen here lasts until the next rebuild.
QWidget *SimulatorCompanionView::deviceRow(const BootedDevice &device) {
    // The selection is optional, and an unset one equals no identifier, so without a selection no
    // row is highlighted.
    const bool selected = m_model->selectedUDID == device.udid;
    const bool booted = SimulatorCompanionModel::isBooted(device);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *select = new QPushButton(row);
    select->setCheckable(true);
    select->setChecked(selected);
    // The button's visible text sits in labels laid over it and its own text is empty, so a screen
    // reader needs the name from here.
    select->setAccessibleName(device.name);
    select->setToolTip(device.name);
    select->setCursor(Qt::PointingHandCursor);
    select->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 10px; background: %1; }")
                              .arg(selected ? TextStyle::accent(palette()).name() : QStringLiteral("transparent")));
    auto *content = new QHBoxLayout(select);
    content->setContentsMargins(10, 10, 10, 10);
    content->setSpacing(10);
    // White is for the accent fill behind a selected row; an unselected row is transparent and
    // keeps the palette's text colour.
    const auto foreground = selected ? QColor(Qt::white) : palette().color(QPalette::WindowText);
    auto *icon = new QLabel(select);
    // The icon is dimmed only for a device that is neither booted nor selected, so booted ones
    // stand out even when another row is selected.
    icon->setPixmap(symbolIcon(QStringLiteral("iphone.gen3"), booted || selected ? foreground
                                                                                  : TextStyle::secondary(palette()))
                        .pixmap(22, 22));
    content->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    // Names and runtimes stay on one line, cut to the column's width.
    constexpr int textWidth = 170;
    // The 170 comes out of the column's 300: margins take 32, the button's padding 20, and the
    // icon with its gap 32, which leaves 216. The remaining 46 go to the booted dot or to the boot
    // button beside the row.
    const auto nameFont = semibold(TextStyle::callout());
    // simplified() turns line breaks and runs of spaces into single spaces first, because a name
    // with a line break would take two lines even with wrapping off. The full name stays available
    // in the tooltip.
    auto *name = PlainLabel::wrapping(QFontMetrics(nameFont).elidedText(device.name.simplified(), Qt::ElideRight, textWidth),
                           nameFont, select);
    name->setWordWrap(false);
    TextStyle::setForeground(name, foreground);
    nameRow->addWidget(name);
    if (booted) {
        auto *dot = new QLabel(select);
        dot->setFixedSize(6, 6);
        // A radius of half the 6 px side turns the square label into a round dot.
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(TextStyle::success(palette()).name()));
        // The dot says it with colour alone, so the state is also given as text for screen
        // readers.
        dot->setAccessibleName(QStringLiteral("Booted"));
        nameRow->addWidget(dot);
    }
    nameRow->addStretch();
    texts->addLayout(nameRow);
    auto *runtime = PlainLabel::wrapping(QFontMetrics(caption2()).elidedText(
                                  SimulatorCompanionModel::runtimeLabel(device.runtime).simplified(), Qt::ElideRight,
                                  textWidth),
                              caption2(), select);
    runtime->setWordWrap(false);
    auto runtimeColour = foreground;
    // On the accent fill the secondary colour might not stand out, so a selected row's runtime
    // uses the same white as the name, slightly faded, to stay below it in rank.
    if (selected) runtimeColour.setAlphaF(0.8);
    TextStyle::setForeground(runtime, selected ? runtimeColour : TextStyle::secondary(palette()));
    texts->addWidget(runtime);
    content->addLayout(texts, 1);
    // A push button works out its size from its own text and icon, not from a layout placed inside
    // it. Without this minimum the row would be only as tall as an empty button and cut off its
    // two lines.
    select->setMinimumHeight(content->sizeHint().height());
    // The device is captured by value, so the click still has valid data if the model has replaced
    // its list since the row was made.
    connect(select, &QPushButton::clicked, this, [this, device] { m_model->selectDevice(device); });
    layout->addWidget(select, 1);

    if (!booted) {
        // A sibling of the select button, not a child laid over it, so a click here doesn't also
        // fire that button's selection.
        auto *boot = new QToolButton(row);
        boot->setIcon(symbolIcon(QStringLiteral("play.fill")));
        boot->setIconSize(QSize(12, 12));
        boot->setAutoRaise(true);
        boot->setToolTip(QStringLiteral("Boot this simulator"));
        // The tooltip is the same on each row, so the accessible name adds the device to tell the
        // buttons apart.
        boot->setAccessibleName(QStringLiteral("Boot %1").arg(device.name));
        connect(boot, &QToolButton::clicked, this, [this, device] {
            QCoro::connect(m_model->bootDevice(device), this, [] {});
        });
        layout->addWidget(boot);
    }
    return row;
}

// Throws the rows away and makes them anew, but only when the devices or the selection differ from
// what is on show. The model also reports changes that have nothing to do with the list, such as a
// typed character, and a rebuild for those would cost focus and hover state.
void SimulatorCompanionView::rebuildDevices() {
    // The flag lets the first call through: an empty list with no selection equals the initial
    // values, and the empty card would otherwise not be set up. Devices compare by all their
    // fields, so a change of state alone, as after a boot, also leads to a rebuild.
    if (m_devicesShown && m_shownDevices == m_model->devices && m_shownSelection == m_model->selectedUDID) return;
    m_devicesShown = true;
    m_shownDevices = m_model->devices;
    m_shownSelection = m_model->selectedUDID;
    while (auto *item = m_deviceRows->takeAt(0)) {
        // A rebuild can start inside the click handler of a button in one of these rows, so the
        // widget is deleted later; deleting it here would pull the button from under its own
        // signal.
        if (auto *widget = item->widget()) widget->deleteLater();
        // takeAt hands the layout item over to the caller, so it has to be deleted here. The
        // stretch at the end is an item without a widget, which is why the widget is tested first.
        delete item;
    }
    const bool empty = m_model->devices.isEmpty();
    m_emptyCard->setVisible(empty);
    m_deviceScroll->setVisible(!empty);
    m_emptyText->setText(emptyStateText());
    // By now the old rows are gone and the scroll area is hidden, so an empty list needs nothing
    // more.
    if (empty) return;

    const auto sectionHeader = [this](const QString &text, int spaceAbove) {
        auto font = caption2();
        font.setBold(true);
        auto *label = PlainLabel::wrapping(text, font, nullptr);
        TextStyle::setForeground(label, tertiary(palette()));
        label->setContentsMargins(4, spaceAbove, 4, 0);
        m_deviceRows->addWidget(label);
    };
    // A section's header is made only when it has rows, so a list with nothing booted starts
    // directly with the second section.
    if (const auto booted = m_model->bootedRows(); !booted.isEmpty()) {
        sectionHeader(QStringLiteral("BOOTED"), 0);
        for (const auto &device : booted) m_deviceRows->addWidget(deviceRow(device));
    }
    if (const auto others = m_model->shutdownRows(); !others.isEmpty()) {
        sectionHeader(QStringLiteral("SHUTDOWN"), 6);
        for (const auto &device : others) m_deviceRows->addWidget(deviceRow(device));
    }
    // The loop above removes this stretch along with the rows, so it is added again each time. It
    // keeps a short list at the top instead of spreading it over the height.
    m_deviceRows->addStretch();
}

QWidget *SimulatorCompanionView::buildControlColumn() {
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    // The tabs wrap into a second row in a narrow window.
    auto *tabBar = new FlowLayout(nullptr, 4);
    // A button group is exclusive by default, which gives the one-tab-at-a-time behaviour.
    m_tabButtons = new QButtonGroup(column);
    // Only the current tab's panel is shown, so the column takes its height.
    m_panels = new QWidget(column);
    auto *panels = new QVBoxLayout(m_panels);
    panels->setContentsMargins(0, 0, 0, 0);
    const auto accent = TextStyle::accent(palette());
    for (const auto &info : Model::tabs()) {
        QWidget *content = nullptr;
        // Each tab needs a case here. For a tab without one, content would stay null and be
        // dereferenced further down.
        switch (info.tab) {
        case Model::Tab::push: content = buildPushTab(); break;
        case Model::Tab::deepLink: content = buildDeepLinkTab(); break;
        case Model::Tab::statusBar: content = buildStatusBarTab(); break;
        case Model::Tab::location: content = buildLocationTab(); break;
        case Model::Tab::appearance: content = buildAppearanceTab(); break;
        case Model::Tab::language: content = buildLanguageTab(); break;
        case Model::Tab::capture: content = buildCaptureTab(); break;
        }
        auto *button = new QToolButton(column);
        // A single ampersand in button text marks a keyboard mnemonic and isn't drawn, so it is
        // doubled for display. The accessible name below takes the label unchanged.
        button->setText(QString(info.label).replace(u'&', QStringLiteral("&&")));
        button->setAccessibleName(info.label);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFont(semibold(TextStyle::callout()));
        button->setIconSize(QSize(12, 12));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        // The 12 matches the 6 px padding above and below in the style sheet, and half of the
        // total is used as the radius, so the checked background has round ends.
        const int height = QFontMetrics(button->font()).height() + 12;
        button->setFixedHeight(height);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; padding: 6px 10px; "
                                             "background: transparent; }"
                                             "QToolButton:checked { background: %2; color: %3; }")
                                  .arg(height / 2)
                                  .arg(rgba(accent, 0.18), accent.name()));
        // The enum value serves as the button's id. The click handler casts it back to a tab, and
        // refreshControls finds the button by it, so both rely on the same conversion.
        m_tabButtons->addButton(button, static_cast<int>(info.tab));
        tabBar->addWidget(button);

        auto *panel = new GlassCard(16, m_panels);
        panel->contentLayout()->setContentsMargins(18, 18, 18, 18);
        panel->contentLayout()->setSpacing(14);
        panel->contentLayout()->addWidget(new SymbolLabel(info.symbol, info.panelTitle, TextStyle::headline(), {}, panel));
        content->setParent(panel);
        panel->contentLayout()->addWidget(content);
        // Records which tab the panel belongs to; refreshControls compares this property with the
        // model's tab to decide which panel is visible.
        panel->setProperty("tab", static_cast<int>(info.tab));
        panels->addWidget(panel);
    }
    layout->addLayout(tabBar);
    // idClicked comes from a click and not from setChecked, so when refreshControls sets the
    // checked button this handler doesn't run again.
    connect(m_tabButtons, &QButtonGroup::idClicked, this, [this](int id) {
        m_model->tab = static_cast<Model::Tab>(id);
        m_model->touch();
    });

    auto *scroll = new QScrollArea(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);   // the panels wrap to its width
    auto *inner = new QWidget(scroll);
    auto *stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 40);
    stack->setSpacing(16);
    stack->addWidget(m_panels);
    // The card sits beside the panels, not inside them. refreshControls shows and hides the cards
    // that are direct children of the panels widget, so this one stays visible under each tab.
    stack->addWidget(buildComparisonCard());
    stack->addStretch();
    scroll->setWidget(inner);
    // Only this part scrolls; the tab bar above and the status row below stay in view.
    layout->addWidget(scroll, 1);
    layout->addLayout(buildStatusRow(column));
    return column;
}

QHBoxLayout *SimulatorCompanionView::buildStatusRow(QWidget *parent) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    m_spinner = new QProgressBar(parent);
    // Equal minimum and maximum turn the bar into a busy indicator without a percentage, as the
    // commands report no progress.
    m_spinner->setRange(0, 0);
    m_spinner->setFixedSize(48, 8);
    m_spinner->setTextVisible(false);
    m_spinner->setAccessibleName(QStringLiteral("Working"));
    row->addWidget(m_spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_statusIcon = new QLabel(parent);
    m_statusIcon->setFixedSize(14, 14);
    row->addWidget(m_statusIcon, 0, Qt::AlignTop);
    auto *text = new TwoLineLabel(parent);
    text->setObjectName(QStringLiteral("statusMessage"));
    text->setFont(TextStyle::caption());
    TextStyle::makeSecondary(text);
    // The member holds the label under a more general type, and refreshStatus casts it back to
    // TwoLineLabel. If another kind of label is put here, that cast has to change with it.
    m_statusText = text;
    row->addWidget(m_statusText, 1);
    // Keeps the spinner at the leading edge while there's no message beside it.
    row->addStretch(0);
    return row;
}

AppPickerPopup *SimulatorCompanionView::targetPicker() const { return m_targetPicker; }

void SimulatorCompanionView::showTargetPicker() {
    // The rows hand back where they stand: "i<n>" an installed app, "a<n>" an App Store Connect app.
    const QStringList installed = m_model->installedApps;
    // Both lists are copied, and the handler below captures these same copies. The ids are
    // positions, so they stay correct even if the model loads new lists while the popup is open.
    const auto asc = m_model->ascApps;
    QList<AppPickerPopup::Entry> installedRows, ascRows;
    // The prefix keeps the two lists apart: the third installed app gets i2 and the third App
    // Store Connect app a2.
    for (qsizetype i = 0; i < installed.size(); ++i) installedRows.append({QStringLiteral("i%1").arg(i), installed.at(i), {}});
    for (qsizetype i = 0; i < asc.size(); ++i)
        ascRows.append({QStringLiteral("a%1").arg(i), asc.at(i).name + QStringLiteral(" \u2014 ") + asc.at(i).bundle, asc.at(i).bundle});
    const AppPickerPopup::Entry manual{QStringLiteral("manual"), QStringLiteral("Type manually…"), {}, false, true};
    auto *popup = new AppPickerPopup(QStringLiteral("Target app"),
                                     {{QStringLiteral("Installed on this simulator"), installedRows},
                                      {QStringLiteral("Your apps on App Store Connect"), ascRows},
                                      {QString(), {manual}}},
                                     this);
    m_targetPicker = popup;
    connect(popup, &AppPickerPopup::chosen, this, [this, installed, asc](const QString &id) {
        // Drops the prefix and reads the position, so a12 gives 12. For the manual row the
        // remaining text isn't a number and gives 0, which is harmless because that row returns
        // before the position is used.
        const qsizetype at = id.mid(1).toLongLong();
        if (id == u"manual") {
            // Clearing the identifier makes the refresh empty the text field and show the prompt
            // on the menu button; the focus then goes to the field, ready for typing.
            m_model->bundleID.clear();
            m_model->touch();
            m_bundleField->setFocus();
            return;
        }
        // The position is checked against the copied list before use. An id that fits neither list
        // leaves the model as it was and doesn't call touch.
        if (id.startsWith(u'i') && at < installed.size()) m_model->bundleID = installed.at(at);
        else if (id.startsWith(u'a') && at < asc.size()) m_model->bundleID = asc.at(at).bundle;
        else return;
        m_model->touch();
    });
    popup->popUp(m_targetMenu);
}

// Builds both ways to write a notification, the form and the JSON editor, one above the other.
// refreshControls shows one of them, depending on the checkbox. Both keep their contents while
// hidden, so switching back and forth loses nothing.
QWidget *SimulatorCompanionView::buildPushTab() {
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // A borderless menu button: the target (or a prompt) at the leading edge, a chevron at the trailing one.
    m_targetMenu = new QPushButton(tab);
    m_targetMenu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    {
        auto separator = palette().color(QPalette::Mid);
        // The 24 px padding on the right keeps the text clear of the chevron, which takes 10 plus
        // a margin of 8.
        m_targetMenu->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 5px 24px 5px 8px; "
                                                   "border: 1px solid %1; border-radius: 6px; background: %2; }"
                                                   "QPushButton::menu-indicator { image: none; width: 0; }")
                                        .arg(rgba(separator, 0.5), rgba(palette().color(QPalette::Midlight), 0.5)));
        auto *chevronRow = new QHBoxLayout(m_targetMenu);
        chevronRow->setContentsMargins(0, 0, 8, 0);
        chevronRow->addStretch();
        auto *chevron = new QLabel(m_targetMenu);
        chevron->setPixmap(symbolIcon(QStringLiteral("chevron.down"), TextStyle::secondary(palette())).pixmap(10, 10));
        // Lets a click on the chevron fall through to the button under it.
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        chevronRow->addWidget(chevron);
    }
    // Its text is cut to its width at every width, so it narrows with the window.
    m_targetMenu->setMinimumWidth(120);
    // The elided text has to follow the button's width, and the filter is how the view learns of a
    // resize without subclassing the button.
    m_targetMenu->installEventFilter(this);
    connect(m_targetMenu, &QPushButton::clicked, this, &SimulatorCompanionView::showTargetPicker);
    labeledField(layout, QStringLiteral("Target app"), m_targetMenu);

    // Calls touch, because the menu's text and the enabled state of Send push both depend on the
    // identifier and need a refresh as it is typed.
    m_bundleField = lineEdit(m_model->bundleID, tab, [this](const QString &text) {
        m_model->bundleID = text;
        m_model->touch();
    });
    m_bundleField->setPlaceholderText(QStringLiteral("com.example.MyApp"));
    labeledField(layout, QStringLiteral("Or enter"), m_bundleField);

    m_customJSON = new QCheckBox(QStringLiteral("Use custom JSON payload"), tab);
    // toggled also fires for setChecked, but only when the state changes. A click stores the value
    // and calls touch, the refresh then sets the box to the state it already has, and no second
    // signal follows.
    connect(m_customJSON, &QCheckBox::toggled, this, [this](bool on) {
        m_model->usingCustomJSON = on;
        m_model->touch();
    });
    layout->addWidget(m_customJSON);

    m_form = new QWidget(tab);
    {
        auto *form = new QVBoxLayout(m_form);
        form->setContentsMargins(0, 0, 0, 0);
        form->setSpacing(10);
        // The four form fields just store their text: nothing else on the screen depends on it, so
        // no touch is needed. They aren't kept in members either, so refreshControls can't write
        // to them, and they take the model's value once, here.
        labeledField(form, QStringLiteral("Title"), lineEdit(m_model->pushTitle, m_form, [this](const QString &text) {
                     m_model->pushTitle = text;
                 }));
        labeledField(form, QStringLiteral("Body"), lineEdit(m_model->pushBody, m_form, [this](const QString &text) {
                     m_model->pushBody = text;
                 }));
        auto *pair = new FlowLayout(nullptr, 10);
        compactField(pair, QStringLiteral("Badge"), lineEdit(m_model->pushBadge, m_form, [this](const QString &text) {
                         m_model->pushBadge = text;
                     }), 80);
        compactField(pair, QStringLiteral("Sound"), lineEdit(m_model->pushSound, m_form, [this](const QString &text) {
                         m_model->pushSound = text;
                     }), 140);
        form->addLayout(pair);
    }
    layout->addWidget(m_form);

    m_editor = new QWidget(tab);
    {
        auto *editor = new QVBoxLayout(m_editor);
        editor->setContentsMargins(0, 0, 0, 0);
        editor->addWidget(PlainLabel::wrapping(QStringLiteral("APNs JSON"), semibold(TextStyle::caption()), m_editor));
        // The initial text goes in through the constructor, before the signal is connected, so
        // filling the editor isn't taken for an edit.
        auto *text = new QPlainTextEdit(m_model->pushCustomJSON, m_editor);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        text->setMinimumHeight(160);
        connect(text, &QPlainTextEdit::textChanged, this, [this, text] { m_model->pushCustomJSON = text->toPlainText(); });
        editor->addWidget(text);
    }
    layout->addWidget(m_editor);

    m_sendPush = commandButton(QStringLiteral("paperplane.fill"), QStringLiteral("Send push"), tab, true);
    connect(m_sendPush, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->sendPush(), this, [] {}); });
    layout->addWidget(m_sendPush, 0, Qt::AlignLeft);
    return tab;
}

QWidget *SimulatorCompanionView::buildDeepLinkTab() {
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(richCaption(
        QStringLiteral("HTTPS, custom scheme (`myapp://path`), or Universal Link. Sent via `simctl openurl`."), tab));

    // Open in simulator is disabled while the link is empty, so each edit calls touch to have that
    // worked out again.
    m_urlField = lineEdit(m_model->deepLinkURL, tab, [this](const QString &text) {
        m_model->deepLinkURL = text;
        m_model->touch();
    });
    m_urlField->setPlaceholderText(QStringLiteral("https://example.com/path or myapp://path"));
    layout->addWidget(m_urlField);

    auto *row = new FlowLayout(nullptr, 8);
    m_openURL = commandButton(QStringLiteral("arrow.up.right.square"), QStringLiteral("Open in simulator"), tab, true);
    connect(m_openURL, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->openDeepLink(), this, [] {}); });
    row->addWidget(m_openURL);
    const std::pair<QString, QString> presets[] = {
        {QStringLiteral("Safari"), QString::fromLatin1(SimulatorCompanionModel::safariLink)},
        {QStringLiteral("App Store"), QString::fromLatin1(SimulatorCompanionModel::appStoreLink)},
        {QStringLiteral("Maps"), QString::fromLatin1(SimulatorCompanionModel::mapsLink)},
    };
    for (const auto &[label, link] : presets) {
        auto *preset = chip(label, tab);
        connect(preset, &QToolButton::clicked, this, [this, link] {
            // setText below doesn't emit textEdited, so the field's own handler won't store the
            // link; the model has to be written here.
            m_model->deepLinkURL = link;
            m_urlField->setText(link);
            m_model->touch();
        });
        row->addWidget(preset);
    }
    layout->addLayout(row);

    auto tipFont = caption2();
    auto *tip = richCaption(QStringLiteral("Tip: HTTPS / maps:// / mailto:// always work because iOS ships a handler. "
                                           "Custom schemes like `myapp://` only work after you install an app that "
                                           "declares the scheme — typically your own app, built and run to this "
                                           "simulator from Xcode at least once."),
                            tab, tipFont, true);
    layout->addWidget(tip);
    return tab;
}

QWidget *SimulatorCompanionView::buildComparisonCard() {
    auto *card = new GlassCard(16, this);
    card->contentLayout()->setContentsMargins(18, 18, 18, 18);
    card->contentLayout()->setSpacing(10);
    card->contentLayout()->addWidget(new SymbolLabel(QStringLiteral("star.fill"),
                                                     QStringLiteral("Why this beats vanilla Xcode Simulator"),
                                                     TextStyle::headline(), {}, card));
    // These literals hold arrows and dashes outside ASCII, so they are converted with fromUtf8
    // below; reading them as Latin-1 would garble those characters. Backticks mark code and work
    // only in the second text, which goes through richCaption.
    const std::pair<const char *, const char *> rows[] = {
        {"One window, every control",
         "Push, deep links, status bar, GPS, language, accessibility, capture — all in one panel. Xcode scatters these "
         "across Features, Devices, Settings inside the sim, the scheme editor, and the Terminal."},
        {"Status-bar overrides with UI",
         "Pin time/battery/signal for pristine screenshots. Xcode's Simulator has no UI for this — it's `simctl` from "
         "Terminal only."},
        {"Dynamic Type without leaving the panel", "Slide XS → AX 5 without digging into the Settings app inside the sim."},
        {"Language & locale presets",
         "Switch to FR / DE / JA / ZH / AR with one chip. Xcode requires scheme edits per project."},
        {"Accessibility toggles in one click",
         "Increase Contrast, Reduce Motion — direct toggles instead of three taps inside the sim."},
        {"Push as a form, not a JSON file",
         "Title / body / badge / sound fields, or raw JSON if you prefer. No drag-and-drop .apns ritual."},
        {"Capture, named & where you want it",
         "PNG + H.264 .mov with a native save panel. Auto-named, ready for the App Store."},
        {"Boot from Tolvaren", "Pick a shutdown sim, click Boot — no flipping to Xcode → Devices and Simulators."},
    };
    auto *list = new QVBoxLayout;
    list->setSpacing(6);
    for (const auto &[title, text] : rows) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *mark = new QLabel(card);
        mark->setPixmap(symbolIcon(QStringLiteral("checkmark.circle.fill"), TextStyle::success(palette())).pixmap(16, 16));
        // Aligned to the top so the mark stays beside the title when the text under it wraps over
        // several lines.
        row->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(PlainLabel::wrapping(QString::fromUtf8(title), semibold(TextStyle::callout()), card));
        texts->addWidget(richCaption(QString::fromUtf8(text), card));
        row->addLayout(texts, 1);
        list->addLayout(row);
    }
    card->contentLayout()->addLayout(list);
    return card;
}

QWidget *SimulatorCompanionView::buildStatusBarTab() {
    auto *tab = new QWidget(this);
    auto *layout = tabLayout(tab, 14);
    layout->addWidget(PlainLabel::wrapping(QStringLiteral("Pin the status bar to perfect values for screenshots. Apple's own "
                                               "marketing uses 9:41."),
                                TextStyle::caption(), tab, true));

    auto *fields = new FlowLayout(nullptr, 10);
    // Stores the text without a touch, as no other control depends on the time or the operator.
    m_timeField = lineEdit(m_model->sbTime, tab, [this](const QString &text) { m_model->sbTime = text; });
    compactField(fields, QStringLiteral("Time"), m_timeField, 90);
    m_operatorField = lineEdit(m_model->sbOperator, tab, [this](const QString &text) { m_model->sbOperator = text; });
    compactField(fields, QStringLiteral("Operator"), m_operatorField, 140);
    layout->addLayout(fields);

    // A labelled slider whose positions stand for multiples of `step`.
    const auto slider = [this, tab, layout](QLabel *&label, QSlider *&control, int maximum, int step,
                                            double Model::*field) {
        // label and control are references to the caller's members, so the widgets made here are
        // the ones refreshStatusBarTab updates later. The member pointer tells which model field
        // the slider drives.
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        label = PlainLabel::wrapping(QString(), semibold(TextStyle::caption()), tab);
        column->addWidget(label);
        control = new QSlider(Qt::Horizontal, tab);
        // The slider counts steps, not units, so it can't stop between them. For the battery, 100
        // in steps of 5 gives positions 0 to 20, and position 13 stands for 65.
        control->setRange(0, maximum / step);
        // The default page step of 10 would jump from one end of a bar slider to the other.
        control->setPageStep(1);
        // valueChanged fires while dragging and also for setValue from code. That is why
        // refreshStatusBarTab blocks the signals when it moves a slider.
        connect(control, &QSlider::valueChanged, this, [this, step, field](int position) {
            m_model->*field = position * step;
            // Refreshes this tab alone, so the label follows the drag without redoing every
            // control on the screen.
            refreshStatusBarTab();
        });
        column->addWidget(control);
        layout->addLayout(column);
    };
    slider(m_batteryLabel, m_batterySlider, 100, 5, &Model::sbBatteryLevel);

    auto *stateRow = new QHBoxLayout;
    stateRow->setSpacing(8);
    stateRow->addWidget(PlainLabel::wrapping(QStringLiteral("Battery state"), TextStyle::callout(), tab));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_batteryStates = new QButtonGroup(tab);
    for (const auto &[label, value] : Model::batteryStates()) {
        auto *segment = new QPushButton(label, tab);
        segment->setCheckable(true);
        // Keeps the model's value next to the caption; the click handler and the refresh both go
        // by this property, so captions can change freely.
        segment->setProperty("value", value);
        m_batteryStates->addButton(segment);
        segments->addWidget(segment);
    }
    // buttonClicked comes from the user's click only. The exclusive group moves the highlight by
    // itself, so storing the value is enough.
    connect(m_batteryStates, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *segment) {
        m_model->sbBatteryState = segment->property("value").toString();
    });
    stateRow->addLayout(segments);
    stateRow->addStretch();
    layout->addLayout(stateRow);

    slider(m_wifiLabel, m_wifiSlider, 3, 1, &Model::sbWifiBars);
    slider(m_cellularLabel, m_cellularSlider, 4, 1, &Model::sbCellularBars);

    auto *buttons = new FlowLayout(nullptr, 8);
    m_applyOverrides = commandButton(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Apply overrides"), tab, true);
    connect(m_applyOverrides, &QPushButton::clicked, this,
            [this] { QCoro::connect(m_model->applyStatusBarOverrides(), this, [] {}); });
    buttons->addWidget(m_applyOverrides);
    m_clearOverrides = commandButton(QStringLiteral("xmark.circle"), QStringLiteral("Clear"), tab);
    markDestructive(m_clearOverrides);
    connect(m_clearOverrides, &QPushButton::clicked, this,
            [this] { QCoro::connect(m_model->clearStatusBarOverrides(), this, [] {}); });
    buttons->addWidget(m_clearOverrides);
    auto *preset = new QPushButton(QStringLiteral("Apple-style preset"), tab);
    preset->setFlat(true);
    preset->setFont(semibold(TextStyle::caption()));
    preset->setCursor(Qt::PointingHandCursor);
    connect(preset, &QPushButton::clicked, this, [this] { m_model->applyAppleStylePreset(); });
    buttons->addWidget(preset);
    layout->addLayout(buttons);
    return tab;
}

QWidget *SimulatorCompanionView::buildLocationTab() {
    auto *tab = new QWidget(this);
    auto *layout = tabLayout(tab, 14);

    auto *presetRow = new QHBoxLayout;
    presetRow->setSpacing(8);
    presetRow->addWidget(PlainLabel::wrapping(QStringLiteral("Preset"), TextStyle::callout(), tab));
    m_locationPreset = new QComboBox(tab);
    // The preset travels as item data, so neither the handler nor the refresh depends on the order
    // of the entries.
    for (const auto &info : Model::locationPresets()) m_locationPreset->addItem(info.name, static_cast<int>(info.preset));
    // activated fires when the user picks an entry, even the one already chosen, and not when code
    // sets the index. Picking the same preset again therefore still reaches the model.
    connect(m_locationPreset, &QComboBox::activated, this, [this](int index) {
        m_model->setLocationPreset(static_cast<Model::LocationPreset>(m_locationPreset->itemData(index).toInt()));
    });
    presetRow->addWidget(m_locationPreset);
    presetRow->addStretch();
    layout->addLayout(presetRow);

    auto *fields = new FlowLayout(nullptr, 10);
    // Coordinates are passed on as the text typed, unchecked here, so a half-finished number such
    // as a lone minus sign doesn't get in the way of typing.
    m_latField = lineEdit(m_model->lat, tab, [this](const QString &text) { m_model->lat = text; });
    compactField(fields, QStringLiteral("Latitude"), m_latField, 160);
    m_lonField = lineEdit(m_model->lon, tab, [this](const QString &text) { m_model->lon = text; });
    compactField(fields, QStringLiteral("Longitude"), m_lonField, 160);
    layout->addLayout(fields);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_setLocation = commandButton(QStringLiteral("mappin.and.ellipse"), QStringLiteral("Set location"), tab, true);
    connect(m_setLocation, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->applyLocation(), this, [] {}); });
    buttons->addWidget(m_setLocation);
    m_clearLocation = commandButton(QStringLiteral("xmark.circle"), QStringLiteral("Clear"), tab);
    markDestructive(m_clearLocation);
    connect(m_clearLocation, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->clearLocation(), this, [] {}); });
    buttons->addWidget(m_clearLocation);
    buttons->addStretch();
    layout->addLayout(buttons);
    return tab;
}

QWidget *SimulatorCompanionView::buildAppearanceTab() {
    auto *tab = new QWidget(this);
    auto *layout = tabLayout(tab, 12);
    // The controls send their command when the user changes them, never when they're set from the model.
    const auto toggle = [this, tab, layout](const QString &label, void (Model::*setter)(bool)) {
        auto *box = new QCheckBox(label, tab);
        // clicked isn't emitted by setChecked, while toggled would be; with toggled, each refresh
        // that changes a box would send its command to the simulator.
        connect(box, &QCheckBox::clicked, m_model, [model = m_model, setter](bool on) { (model->*setter)(on); });
        layout->addWidget(box);
        return box;
    };
    m_dark = toggle(QStringLiteral("Dark mode"), &Model::setDark);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    sizeRow->addWidget(PlainLabel::wrapping(QStringLiteral("Dynamic Type"), TextStyle::callout(), tab));
    m_contentSize = new QComboBox(tab);
    // The label is for reading and the identifier is what setContentSize receives and what the
    // refresh looks up.
    for (const auto &size : Model::contentSizes()) m_contentSize->addItem(size.label, size.identifier);
    connect(m_contentSize, &QComboBox::activated, this,
            [this](int index) { m_model->setContentSize(m_contentSize->itemData(index).toString()); });
    sizeRow->addWidget(m_contentSize);
    sizeRow->addStretch();
    layout->addLayout(sizeRow);

    m_increaseContrast = toggle(QStringLiteral("Increase contrast"), &Model::setIncreaseContrast);
    m_reduceMotion = toggle(QStringLiteral("Reduce motion"), &Model::setReduceMotion);
    return tab;
}

QWidget *SimulatorCompanionView::buildLanguageTab() {
    auto *tab = new QWidget(this);
    auto *layout = tabLayout(tab, 10);
    layout->addWidget(PlainLabel::wrapping(QStringLiteral("Useful for previewing your app in another market. Some changes only take "
                                               "effect after the target app is relaunched."),
                                TextStyle::caption(), tab, true));

    auto *fields = new FlowLayout(nullptr, 10);
    // As with the other plain fields, typing only stores the text; it reaches the simulator when
    // Apply is pressed.
    m_languageField = lineEdit(m_model->languageCode, tab, [this](const QString &text) { m_model->languageCode = text; });
    compactField(fields, QStringLiteral("Language (e.g. fr)"), m_languageField, 180);
    m_localeField = lineEdit(m_model->localeCode, tab, [this](const QString &text) { m_model->localeCode = text; });
    compactField(fields, QStringLiteral("Locale (e.g. fr_FR)"), m_localeField, 180);
    layout->addLayout(fields);

    auto *chips = new FlowLayout(nullptr, 8);
    for (const auto &preset : Model::languagePresets()) {
        auto *button = chip(preset.chip, tab);
        button->setToolTip(QStringLiteral("Set language %1").arg(preset.language));
        // The preset is captured by value, since the loop variable is gone by the time of the
        // click.
        connect(button, &QToolButton::clicked, this,
                [this, preset] { m_model->fillLanguagePreset(preset.language, preset.locale); });
        chips->addWidget(button);
    }
    layout->addLayout(chips);

    // The doubled ampersand is drawn as one; a single one would become a mnemonic marker. The
    // accessible name is set apart so that it isn't read with two.
    m_applyLanguage = commandButton(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Apply language && locale"), tab, true);
    m_applyLanguage->setAccessibleName(QStringLiteral("Apply language & locale"));
    connect(m_applyLanguage, &QPushButton::clicked, this,
            [this] { QCoro::connect(m_model->applyLanguageAndLocale(), this, [] {}); });
    layout->addWidget(m_applyLanguage, 0, Qt::AlignLeft);
    return tab;
}

QWidget *SimulatorCompanionView::buildCaptureTab() {
    auto *tab = new QWidget(this);
    auto *layout = tabLayout(tab, 10);
    layout->addWidget(PlainLabel::wrapping(QStringLiteral("Saves PNG screenshots or H.264 .mov recordings of the booted simulator. "
                                               "Pick the destination on save."),
                                TextStyle::caption(), tab, true));

    auto *buttons = new FlowLayout(nullptr, 8);
    m_takeScreenshot = commandButton(QStringLiteral("camera.fill"), QStringLiteral("Take screenshot"), tab, true);
    // Screenshot and recording go through methods of the view, because each must ask for a file
    // before the model can start. Stopping needs no answer and calls the model directly.
    connect(m_takeScreenshot, &QPushButton::clicked, this, &SimulatorCompanionView::startScreenshot);
    buttons->addWidget(m_takeScreenshot);
    m_startRecording = commandButton(QStringLiteral("record.circle"), QStringLiteral("Start recording"), tab);
    connect(m_startRecording, &QPushButton::clicked, this, &SimulatorCompanionView::startRecording);
    buttons->addWidget(m_startRecording);
    m_stopRecording = commandButton(QStringLiteral("stop.circle.fill"), QStringLiteral("Stop recording"), tab);
    markDestructive(m_stopRecording);
    connect(m_stopRecording, &QPushButton::clicked, this,
            [this] { QCoro::connect(m_model->stopRecording(), this, [] {}); });
    buttons->addWidget(m_stopRecording);
    layout->addLayout(buttons);

    // Names the last recording and offers to reveal it. refreshControls hides the row as long as
    // the model has no movie.
    m_recordingRow = new QWidget(tab);
    auto *row = new QHBoxLayout(m_recordingRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto *film = new QLabel(m_recordingRow);
    film->setPixmap(symbolIcon(QStringLiteral("film"), TextStyle::accent(palette())).pixmap(16, 16));
    row->addWidget(film);
    m_recordingName = new QLabel(m_recordingRow);
    m_recordingName->setTextFormat(Qt::PlainText);
    auto mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(TextStyle::caption().pointSizeF());
    m_recordingName->setFont(mono);
    // A long file name would otherwise set a minimum width for the whole panel; ignoring the hint
    // lets the label shrink.
    m_recordingName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_recordingName, 1);
    auto *reveal = new QPushButton(QStringLiteral("Reveal"), m_recordingRow);
    reveal->setFlat(true);
    reveal->setFont(TextStyle::caption());
    connect(reveal, &QPushButton::clicked, this, [this] {
        // The path is read at the moment of the click, so the button reveals the model's current
        // movie. The test guards the dereference of an optional that may be empty.
        if (m_model->videoURL) revealInFileManager(*m_model->videoURL, this);
    });
    row->addWidget(reveal);
    layout->addWidget(m_recordingRow);
    return tab;
}

// Returns the path to save to, or an empty string when the user cancels. If m_chooseSavePath is
// set, it is asked instead and no dialog opens; its empty result means the same to the callers.
QString SimulatorCompanionView::chooseSavePath(const QString &proposedName, const QString &suffix) {
    if (m_chooseSavePath) return m_chooseSavePath(proposedName, suffix);
    // Anything but png is treated as a movie, both for the folder here and for the name filter
    // below. A new kind of file needs its own case in both places.
    const auto folder = QStandardPaths::writableLocation(suffix == u"png" ? QStandardPaths::PicturesLocation
                                                                          : QStandardPaths::MoviesLocation);
    QFileDialog dialog(this, QStringLiteral("Save"), QDir(folder).filePath(proposedName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(suffix == u"png" ? QStringLiteral("PNG image (*.png)") : QStringLiteral("QuickTime movie (*.mov)"));
    // Added when the user types a name without an extension, so shot is saved as shot.png.
    dialog.setDefaultSuffix(suffix);
    // exec waits in an event loop of its own, so the model can change while the dialog is open.
    // Whatever the callers tested before may be out of date when it returns.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void SimulatorCompanionView::startScreenshot() {
    // Tested before the dialog, so nobody is asked for a file name when there is no device to
    // capture.
    if (!m_model->selectedUDID) return;
    const auto path = chooseSavePath(
        Model::proposedFileName(QStringLiteral("png"), QDateTime::currentSecsSinceEpoch()), QStringLiteral("png"));   // a file name: the real time
    // An empty path means the dialog was cancelled; nothing is started and the status stays as it
    // was.
    if (path.isEmpty()) return;
    QCoro::connect(m_model->takeScreenshot(path), this, [] {});
}

void SimulatorCompanionView::startRecording() {
    if (!m_model->selectedUDID) return;
    const auto path = chooseSavePath(
        Model::proposedFileName(QStringLiteral("mov"), QDateTime::currentSecsSinceEpoch()), QStringLiteral("mov"));   // a file name: the real time
    if (path.isEmpty()) return;
    // Called directly and not as a coroutine: starting the recorder doesn't wait for it to finish.
    // Stopping does wait for the movie file, which is why that one is awaited.
    m_model->startRecording(path);
}

// Copies the model into the controls, after each change and once from the constructor. It must not
// write to the model: texts are set only when they differ, and the rest relies on signals that
// only the user causes, on blocked signals, or on values that already match. A control added here
// needs one of these too.
void SimulatorCompanionView::refreshControls() {
    const auto &model = *m_model;
    const auto accent = TextStyle::accent(palette());
    // Looks at direct children only, so a card nested inside a panel wouldn't be taken for a tab
    // and hidden.
    for (auto *panel : m_panels->findChildren<GlassCard *>(Qt::FindDirectChildrenOnly)) {
        panel->setVisible(panel->property("tab").toInt() == static_cast<int>(model.tab));
    }
    for (const auto &info : Model::tabs()) {
        auto *button = m_tabButtons->button(static_cast<int>(info.tab));
        const bool current = info.tab == model.tab;
        // In an exclusive group the checked button ignores setChecked(false); it is released when
        // another one is checked. The loop reaches the current tab in any case, so the result is
        // right in whatever order the tabs come.
        button->setChecked(current);
        // The tint is part of the icon itself and the style sheet colours only the text, so the
        // icon is made again when the current tab changes.
        button->setIcon(symbolIcon(info.symbol, current ? accent : palette().color(QPalette::WindowText)));
    }

    // Most commands need a selected device and no other command in progress. Single buttons below
    // add their own condition, such as an app identifier or a link.
    const bool ready = model.selectedUDID.has_value() && !model.isWorking();
    // Push and deep link
    showTarget();
    {
        // A local copy of the button's palette, which hides the method of the same name; hence
        // this->palette() for the view's own colours.
        auto palette = m_targetMenu->palette();
        // Without an identifier the button shows a prompt, which gets the secondary colour to set
        // it apart from a chosen app.
        palette.setColor(QPalette::ButtonText, model.bundleID.isEmpty() ? TextStyle::secondary(this->palette())
                                                                        : this->palette().color(QPalette::WindowText));
        m_targetMenu->setPalette(palette);
    }
    syncText(m_bundleField, model.bundleID);
    // The model already holds this value, so the toggled signal this may cause stores nothing new,
    // and the refresh it leads to finds the box in the right state.
    m_customJSON->setChecked(model.usingCustomJSON);
    m_form->setVisible(!model.usingCustomJSON);
    m_editor->setVisible(model.usingCustomJSON);
    m_sendPush->setEnabled(ready && !model.bundleID.isEmpty());
    syncText(m_urlField, model.deepLinkURL);
    m_openURL->setEnabled(ready && !model.deepLinkURL.isEmpty());
    // Status bar
    refreshStatusBarTab();
    m_applyOverrides->setEnabled(ready);
    m_clearOverrides->setEnabled(ready);
    // Location
    {
        const QSignalBlocker blocker(m_locationPreset);
        // findData gives -1 for a preset that isn't in the box, which leaves the box without a
        // current entry instead of showing a wrong one.
        m_locationPreset->setCurrentIndex(m_locationPreset->findData(static_cast<int>(model.locationPreset)));
    }
    syncText(m_latField, model.lat);
    syncText(m_lonField, model.lon);
    m_setLocation->setEnabled(ready);
    m_clearLocation->setEnabled(ready);
    // Appearance: never disabled
    m_dark->setChecked(model.dark);
    m_increaseContrast->setChecked(model.increaseContrast);
    m_reduceMotion->setChecked(model.reduceMotion);
    {
        const QSignalBlocker blocker(m_contentSize);
        m_contentSize->setCurrentIndex(m_contentSize->findData(model.contentSize));
    }
    // Language
    syncText(m_languageField, model.languageCode);
    syncText(m_localeField, model.localeCode);
    m_applyLanguage->setEnabled(ready);
    // Capture
    m_takeScreenshot->setEnabled(ready);
    // Start and Stop take turns in the same place: exactly one of them is visible, depending on
    // whether a recording runs.
    m_startRecording->setVisible(!model.isRecording());
    // Needs a device but not an idle model, unlike the screenshot button, so a recording can be
    // started while another command is still running.
    m_startRecording->setEnabled(model.selectedUDID.has_value());
    m_stopRecording->setVisible(model.isRecording());
    m_recordingRow->setVisible(model.videoURL.has_value());
    if (model.videoURL) m_recordingName->setText(QFileInfo(*model.videoURL).fileName());

    refreshStatus();
}

// Kept apart from refreshControls so that a slider can call it on every step of a drag. It reads
// only the model, and every slider move it makes is silent.
void SimulatorCompanionView::refreshStatusBarTab() {
    const auto &model = *m_model;
    syncText(m_timeField, model.sbTime);
    syncText(m_operatorField, model.sbOperator);
    // Cuts off the fraction instead of rounding, so 87.9 reads 87, the same way the casts to int
    // below treat the values.
    const auto whole = [](double value) { return QString::number(static_cast<qint64>(std::trunc(value))); };
    m_batteryLabel->setText(QStringLiteral("Battery: %1%").arg(whole(model.sbBatteryLevel)));
    m_wifiLabel->setText(QStringLiteral("Wi-Fi bars: ") + whole(model.sbWifiBars));
    m_cellularLabel->setText(QStringLiteral("Cellular bars: ") + whole(model.sbCellularBars));
    // Whole-number division turns a level into a slider position: 67 gives 13, where the handle
    // stands for 65 while the label still reads 67.
    const std::pair<QSlider *, int> sliders[] = {{m_batterySlider, static_cast<int>(model.sbBatteryLevel) / 5},
                                                 {m_wifiSlider, static_cast<int>(model.sbWifiBars)},
                                                 {m_cellularSlider, static_cast<int>(model.sbCellularBars)}};
    for (const auto &[slider, position] : sliders) {
        // Without the blocker, setValue would run the slider's handler, which writes position
        // times step back: a battery level of 67 would turn into 65 just by being displayed.
        const QSignalBlocker blocker(slider);
        slider->setValue(position);
    }
    for (auto *segment : m_batteryStates->buttons()) {
        // If the model's value fits no segment, the exclusive group keeps the last one checked,
        // since its checked button can't be unchecked this way.
        segment->setChecked(segment->property("value").toString() == model.sbBatteryState);
    }
}

void SimulatorCompanionView::refreshStatus() {
    const auto &model = *m_model;
    m_spinner->setVisible(model.isWorking());
    const bool shown = !model.status.isEmpty();
    m_statusIcon->setVisible(shown);
    m_statusText->setVisible(shown);
    // Hiding is enough for an empty status; the old icon and text stay in the hidden labels until
    // the next message replaces them.
    if (!shown) return;
    const auto colour = model.statusIsError ? TextStyle::warning(palette()) : TextStyle::success(palette());
    m_statusIcon->setPixmap(symbolIcon(model.statusIsError ? QStringLiteral("exclamationmark.triangle.fill")
                                                           : QStringLiteral("checkmark.circle.fill"),
                                       colour)
                                .pixmap(14, 14));
    // Says in words what the icon tells by shape and colour, for screen readers.
    m_statusIcon->setAccessibleName(model.statusIsError ? QStringLiteral("Error") : QStringLiteral("Done"));
    // Valid because buildStatusRow puts a TwoLineLabel in this member. Calling setText instead
    // would skip the cut to two lines and the tooltip.
    static_cast<TwoLineLabel *>(m_statusText)->setFullText(model.status);
}

// Puts the identifier, or a prompt, on the menu button, cut to the button's present width. Called
// by refreshControls when the model changes and by the event filter when the width does, since
// either one can move the cut.
void SimulatorCompanionView::showTarget() {
    const QString &bundleID = m_model->bundleID;
    m_targetMenu->setToolTip(bundleID);
    // The 40 taken off covers the style sheet's padding of 8 and 24 and leaves 8 to spare: a
    // button 300 wide gives the text 260. The lower limit of 40 takes over once the button is
    // narrower than 80.
    m_targetMenu->setText(bundleID.isEmpty() ? QStringLiteral("Choose an app…")
                                             : m_targetMenu->fontMetrics().elidedText(bundleID, Qt::ElideRight, qMax(40, m_targetMenu->width() - 40)));
}

bool SimulatorCompanionView::eventFilter(QObject *watched, QEvent *event) {
    // The button already has its new width when the resize event arrives, so the text can be cut
    // to it right away.
    if (watched == m_targetMenu && event->type() == QEvent::Resize) showTarget();
    // The event is passed on and not consumed, so the button still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
