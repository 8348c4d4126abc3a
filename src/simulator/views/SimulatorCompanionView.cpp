#include "simulator/views/SimulatorCompanionView.h"

#include "simulator/SimulatorCompanionModel.h"

#include "ui/GlassCard.h"
#include "ui/StatusLine.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

QLabel *textLabel(const QString &text, const QFont &font, QWidget *parent, bool secondary = false) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    if (secondary) TextStyle::makeSecondary(label);
    return label;
}

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

QWidget *symbolLabel(const QString &symbol, const QString &text, const QFont &font, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    const int side = QFontMetrics(font).height();
    icon->setPixmap(SymbolIcon::icon(symbol, row->palette().color(QPalette::WindowText)).pixmap(side, side));
    layout->addWidget(icon);
    auto *label = textLabel(text, font, row);
    label->setWordWrap(false);
    layout->addWidget(label);
    layout->addStretch();
    return row;
}

QLabel *fieldLabel(const QString &text, QWidget *parent) {
    auto *label = textLabel(text, semibold(TextStyle::caption()), parent);
    label->setFixedWidth(90);
    return label;
}

QHBoxLayout *fieldRow(QVBoxLayout *into, const QString &label, QWidget *field) {
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(fieldLabel(label, field->parentWidget()));
    row->addWidget(field, 1);
    into->addLayout(row);
    return row;
}

QLineEdit *lineEdit(const QString &text, QWidget *parent, std::function<void(const QString &)> onEdit) {
    auto *field = new QLineEdit(text, parent);
    QObject::connect(field, &QLineEdit::textEdited, parent, std::move(onEdit));
    return field;
}

// A small capsule holding a caption, as the presets are drawn.
QToolButton *chip(const QString &label, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setText(label);
    button->setFont(semibold(TextStyle::caption()));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}

SimulatorCompanionView::SimulatorCompanionView(SimulatorService service, QWidget *parent)
    : QWidget(parent), m_model(new SimulatorCompanionModel(std::move(service), this)) {
    setWindowTitle(QStringLiteral("Simulator Tools"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildDeviceColumn());
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    row->addWidget(divider);
    row->addWidget(buildControlColumn(), 1);

    connect(m_model, &SimulatorCompanionModel::changed, this, [this] {
        rebuildDevices();
        refreshControls();
    });
    rebuildDevices();
    refreshControls();
}

QString SimulatorCompanionView::emptyStateText() const {
    if (!m_model->service().isXcrunAvailable()) {
        return QStringLiteral("xcrun doesn't exist on this computer. The iOS simulators run where Xcode is "
                              "installed; there, install at least one iOS runtime, then click Refresh.");
    }
    return QStringLiteral("Install Xcode and at least one iOS runtime, then click Refresh.");
}

void SimulatorCompanionView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QCoro::connect(m_model->refreshDevices(), this, [] {});
}

QWidget *SimulatorCompanionView::buildDeviceColumn() {
    auto *column = new QWidget(this);
    column->setFixedWidth(300);
    column->setAutoFillBackground(true);
    column->setBackgroundRole(QPalette::AlternateBase);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->addWidget(symbolLabel(QStringLiteral("iphone.gen3"), QStringLiteral("Simulators"), TextStyle::headline(), column));
    header->addStretch();
    auto *rescan = new QToolButton(column);
    rescan->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise")));
    rescan->setAutoRaise(true);
    rescan->setToolTip(QStringLiteral("Re-scan CoreSimulator"));
    rescan->setAccessibleName(QStringLiteral("Refresh"));
    connect(rescan, &QToolButton::clicked, this, [this] { QCoro::connect(m_model->refreshDevices(), this, [] {}); });
    header->addWidget(rescan);
    layout->addLayout(header);

    m_emptyCard = new QFrame(column);
    m_emptyCard->setObjectName(QStringLiteral("emptyCard"));
    {
        const auto tint = TextStyle::accent(palette());
        m_emptyCard->setStyleSheet(QStringLiteral("#emptyCard { background: rgba(%1, %2, %3, 20); border-radius: 10px; }")
                                       .arg(tint.red())
                                       .arg(tint.green())
                                       .arg(tint.blue()));
        auto *card = new QVBoxLayout(m_emptyCard);
        card->setContentsMargins(10, 10, 10, 10);
        card->setSpacing(8);
        card->addWidget(textLabel(QStringLiteral("No simulators found"), semibold(TextStyle::callout()), m_emptyCard));
        m_emptyText = textLabel(QString(), TextStyle::caption(), m_emptyCard, true);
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
    layout->addStretch();

    auto *footer = new QVBoxLayout;
    footer->setSpacing(4);
    footer->addWidget(symbolLabel(QStringLiteral("info.circle"), QStringLiteral("How this works"),
                                  semibold(TextStyle::caption()), column));
    footer->addWidget(textLabel(QStringLiteral("All actions shell out to `xcrun simctl` — the same CLI Xcode uses. No "
                                               "private APIs, no entitlements, works on any Mac with Xcode installed."),
                                TextStyle::caption(), column, true));
    layout->addLayout(footer);
    return column;
}

QWidget *SimulatorCompanionView::deviceRow(const BootedDevice &device) {
    const bool selected = m_model->selectedUDID == device.udid;
    const bool booted = SimulatorCompanionModel::isBooted(device);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *select = new QPushButton(row);
    select->setFlat(!selected);
    select->setCheckable(true);
    select->setChecked(selected);
    select->setAccessibleName(device.name);
    select->setCursor(Qt::PointingHandCursor);
    auto *content = new QHBoxLayout(select);
    content->setContentsMargins(10, 10, 10, 10);
    content->setSpacing(10);
    const auto foreground = selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
    auto *icon = new QLabel(select);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("iphone.gen3"), booted || selected ? foreground
                                                                                       : TextStyle::secondary(palette()))
                        .pixmap(22, 22));
    content->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    auto *name = textLabel(device.name, semibold(TextStyle::callout()), select);
    name->setWordWrap(false);
    TextStyle::setForeground(name, foreground);
    nameRow->addWidget(name);
    if (booted) {
        auto *dot = new QLabel(select);
        dot->setFixedSize(6, 6);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(TextStyle::success(palette()).name()));
        dot->setAccessibleName(QStringLiteral("Booted"));
        nameRow->addWidget(dot);
    }
    nameRow->addStretch();
    texts->addLayout(nameRow);
    auto *runtime = textLabel(SimulatorCompanionModel::runtimeLabel(device.runtime), TextStyle::caption(), select);
    runtime->setWordWrap(false);
    auto runtimeColour = foreground;
    if (selected) runtimeColour.setAlphaF(0.8);
    TextStyle::setForeground(runtime, selected ? runtimeColour : TextStyle::secondary(palette()));
    texts->addWidget(runtime);
    content->addLayout(texts, 1);
    select->setMinimumHeight(content->sizeHint().height());
    connect(select, &QPushButton::clicked, this, [this, device] { m_model->selectDevice(device); });
    layout->addWidget(select, 1);

    if (!booted) {
        auto *boot = new QToolButton(row);
        boot->setIcon(SymbolIcon::icon(QStringLiteral("play.fill")));
        boot->setText(QStringLiteral("Boot"));
        boot->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        boot->setFont(TextStyle::caption());
        boot->setAutoRaise(true);
        boot->setToolTip(QStringLiteral("Boot this simulator"));
        boot->setAccessibleName(QStringLiteral("Boot %1").arg(device.name));
        connect(boot, &QToolButton::clicked, this, [this, device] {
            QCoro::connect(m_model->bootDevice(device), this, [] {});
        });
        layout->addWidget(boot);
    }
    return row;
}

void SimulatorCompanionView::rebuildDevices() {
    while (auto *item = m_deviceRows->takeAt(0)) {
        if (auto *widget = item->widget()) widget->deleteLater();
        delete item;
    }
    const bool empty = m_model->devices.isEmpty();
    m_emptyCard->setVisible(empty);
    m_deviceScroll->setVisible(!empty);
    m_emptyText->setText(emptyStateText());
    if (empty) return;

    const auto sectionHeader = [this](const QString &text, int spaceAbove) {
        auto *label = textLabel(text, semibold(TextStyle::caption()), nullptr, true);
        label->setContentsMargins(4, spaceAbove, 4, 0);
        m_deviceRows->addWidget(label);
    };
    if (const auto booted = m_model->bootedRows(); !booted.isEmpty()) {
        sectionHeader(QStringLiteral("BOOTED"), 0);
        for (const auto &device : booted) m_deviceRows->addWidget(deviceRow(device));
    }
    if (const auto others = m_model->shutdownRows(); !others.isEmpty()) {
        sectionHeader(QStringLiteral("SHUTDOWN"), 6);
        for (const auto &device : others) m_deviceRows->addWidget(deviceRow(device));
    }
    m_deviceRows->addStretch();
}

QWidget *SimulatorCompanionView::buildControlColumn() {
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *tabBar = new QHBoxLayout;
    tabBar->setSpacing(4);
    m_tabButtons = new QButtonGroup(column);
    m_panels = new QStackedWidget(column);
    for (const auto &info : SimulatorCompanionModel::tabs()) {
        QWidget *content = nullptr;
        if (info.tab == SimulatorCompanionModel::Tab::push) content = buildPushTab();
        if (info.tab == SimulatorCompanionModel::Tab::deepLink) content = buildDeepLinkTab();
        if (!content) continue;   // the remaining tabs arrive with their controls
        auto *button = new QToolButton(column);
        button->setText(info.label);
        button->setIcon(SymbolIcon::icon(info.symbol));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFont(semibold(TextStyle::callout()));
        button->setCheckable(true);
        button->setAutoRaise(true);
        m_tabButtons->addButton(button, static_cast<int>(info.tab));
        tabBar->addWidget(button);

        auto *panel = new GlassCard(16, m_panels);
        panel->contentLayout()->setContentsMargins(18, 18, 18, 18);
        panel->contentLayout()->setSpacing(14);
        panel->contentLayout()->addWidget(symbolLabel(info.symbol, info.panelTitle, TextStyle::headline(), panel));
        content->setParent(panel);
        panel->contentLayout()->addWidget(content);
        panel->setProperty("tab", static_cast<int>(info.tab));
        m_panels->addWidget(panel);
    }
    tabBar->addStretch();
    layout->addLayout(tabBar);
    connect(m_tabButtons, &QButtonGroup::idClicked, this, [this](int id) {
        m_model->tab = static_cast<SimulatorCompanionModel::Tab>(id);
        m_model->touch();
    });

    auto *scroll = new QScrollArea(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll);
    auto *stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 40);
    stack->setSpacing(16);
    stack->addWidget(m_panels);
    stack->addWidget(buildComparisonCard());
    stack->addStretch();
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 4, 0, 0);
    statusRow->setSpacing(8);
    m_spinner = new QProgressBar(column);
    m_spinner->setRange(0, 0);
    m_spinner->setFixedSize(60, 10);
    m_spinner->setTextVisible(false);
    statusRow->addWidget(m_spinner);
    m_status = new StatusLine(column);
    statusRow->addWidget(m_status, 1);
    layout->addLayout(statusRow);
    return column;
}

QWidget *SimulatorCompanionView::buildPushTab() {
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_targetMenu = new QToolButton(tab);
    m_targetMenu->setPopupMode(QToolButton::InstantPopup);
    m_targetMenu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *menu = new QMenu(m_targetMenu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        if (!m_model->installedApps.isEmpty()) {
            menu->addSection(QStringLiteral("Installed on this simulator"));
            for (const auto &bundle : m_model->installedApps) {
                menu->addAction(bundle, this, [this, bundle] {
                    m_model->bundleID = bundle;
                    m_model->touch();
                });
            }
        }
        if (!m_model->ascApps.isEmpty()) {
            menu->addSection(QStringLiteral("Your apps on App Store Connect"));
            for (const auto &app : m_model->ascApps) {
                menu->addAction(app.name + QStringLiteral(" \u2014 ") + app.bundle, this, [this, bundle = app.bundle] {
                    m_model->bundleID = bundle;
                    m_model->touch();
                });
            }
        }
        menu->addSeparator();
        menu->addAction(QStringLiteral("Type manually…"), this, [this] {
            m_model->bundleID.clear();
            m_model->touch();
            m_bundleField->setFocus();
        });
    });
    m_targetMenu->setMenu(menu);
    fieldRow(layout, QStringLiteral("Target app"), m_targetMenu);

    m_bundleField = lineEdit(m_model->bundleID, tab, [this](const QString &text) {
        m_model->bundleID = text;
        m_model->touch();
    });
    m_bundleField->setPlaceholderText(QStringLiteral("com.example.MyApp"));
    fieldRow(layout, QStringLiteral("Or enter"), m_bundleField);

    m_customJSON = new QCheckBox(QStringLiteral("Use custom JSON payload"), tab);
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
        fieldRow(form, QStringLiteral("Title"), lineEdit(m_model->pushTitle, m_form, [this](const QString &text) {
                     m_model->pushTitle = text;
                 }));
        fieldRow(form, QStringLiteral("Body"), lineEdit(m_model->pushBody, m_form, [this](const QString &text) {
                     m_model->pushBody = text;
                 }));
        auto *pair = new QHBoxLayout;
        pair->setSpacing(10);
        const auto stacked = [&](const QString &label, QLineEdit *field, int width) {
            auto *column = new QVBoxLayout;
            column->setSpacing(4);
            column->addWidget(textLabel(label, semibold(TextStyle::caption()), m_form));
            field->setFixedWidth(width);
            column->addWidget(field);
            pair->addLayout(column);
        };
        stacked(QStringLiteral("Badge"), lineEdit(m_model->pushBadge, m_form, [this](const QString &text) {
                    m_model->pushBadge = text;
                }), 80);
        stacked(QStringLiteral("Sound"), lineEdit(m_model->pushSound, m_form, [this](const QString &text) {
                    m_model->pushSound = text;
                }), 140);
        pair->addStretch();
        form->addLayout(pair);
    }
    layout->addWidget(m_form);

    m_editor = new QWidget(tab);
    {
        auto *editor = new QVBoxLayout(m_editor);
        editor->setContentsMargins(0, 0, 0, 0);
        editor->addWidget(textLabel(QStringLiteral("APNs JSON"), semibold(TextStyle::caption()), m_editor));
        auto *text = new QPlainTextEdit(m_model->pushCustomJSON, m_editor);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        text->setMinimumHeight(160);
        connect(text, &QPlainTextEdit::textChanged, this, [this, text] { m_model->pushCustomJSON = text->toPlainText(); });
        editor->addWidget(text);
    }
    layout->addWidget(m_editor);

    m_sendPush = new QPushButton(SymbolIcon::icon(QStringLiteral("paperplane.fill")), QStringLiteral("Send push"), tab);
    m_sendPush->setDefault(true);
    connect(m_sendPush, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->sendPush(), this, [] {}); });
    layout->addWidget(m_sendPush, 0, Qt::AlignLeft);
    return tab;
}

QWidget *SimulatorCompanionView::buildDeepLinkTab() {
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *help = new QLabel(QStringLiteral("HTTPS, custom scheme (<code>myapp://path</code>), or Universal Link. Sent via "
                                           "<code>simctl openurl</code>."),
                            tab);
    help->setTextFormat(Qt::RichText);
    help->setFont(TextStyle::caption());
    help->setWordWrap(true);
    TextStyle::makeSecondary(help);
    layout->addWidget(help);

    m_urlField = lineEdit(m_model->deepLinkURL, tab, [this](const QString &text) {
        m_model->deepLinkURL = text;
        m_model->touch();
    });
    m_urlField->setPlaceholderText(QStringLiteral("https://example.com/path or myapp://path"));
    layout->addWidget(m_urlField);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_openURL = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.up.right.square")),
                                QStringLiteral("Open in simulator"), tab);
    connect(m_openURL, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->openDeepLink(), this, [] {}); });
    row->addWidget(m_openURL);
    row->addStretch();
    const std::pair<QString, QString> presets[] = {
        {QStringLiteral("Safari"), QString::fromLatin1(SimulatorCompanionModel::safariLink)},
        {QStringLiteral("App Store"), QString::fromLatin1(SimulatorCompanionModel::appStoreLink)},
        {QStringLiteral("Maps"), QString::fromLatin1(SimulatorCompanionModel::mapsLink)},
    };
    for (const auto &[label, link] : presets) {
        auto *preset = chip(label, tab);
        connect(preset, &QToolButton::clicked, this, [this, link] {
            m_model->deepLinkURL = link;
            m_urlField->setText(link);
            m_model->touch();
        });
        row->addWidget(preset);
    }
    layout->addLayout(row);

    auto *tip = new QLabel(QStringLiteral("Tip: HTTPS / maps:// / mailto:// always work because iOS ships a handler. "
                                          "Custom schemes like <code>myapp://</code> only work after you install an app "
                                          "that declares the scheme — typically your own app, built and run to this "
                                          "simulator from Xcode at least once."),
                           tab);
    tip->setTextFormat(Qt::RichText);
    tip->setFont(TextStyle::caption());
    tip->setWordWrap(true);
    TextStyle::makeSecondary(tip);
    layout->addWidget(tip);
    return tab;
}

QWidget *SimulatorCompanionView::buildComparisonCard() {
    auto *card = new GlassCard(16, this);
    card->contentLayout()->setContentsMargins(18, 18, 18, 18);
    card->contentLayout()->setSpacing(10);
    card->contentLayout()->addWidget(symbolLabel(QStringLiteral("star.fill"),
                                                 QStringLiteral("Why this beats vanilla Xcode Simulator"),
                                                 TextStyle::headline(), card));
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
         "PNG + H.264 .mp4 with a native save panel. Auto-named, ready for the App Store."},
        {"Boot from Tolvaren", "Pick a shutdown sim, click Boot — no flipping to Xcode → Devices and Simulators."},
    };
    auto *list = new QVBoxLayout;
    list->setSpacing(6);
    for (const auto &[title, text] : rows) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *mark = new QLabel(card);
        mark->setPixmap(SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), TextStyle::success(palette())).pixmap(16, 16));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(QString::fromUtf8(title), semibold(TextStyle::callout()), card));
        texts->addWidget(textLabel(QString::fromUtf8(text), TextStyle::caption(), card, true));
        row->addLayout(texts, 1);
        list->addLayout(row);
    }
    card->contentLayout()->addLayout(list);
    return card;
}

void SimulatorCompanionView::refreshControls() {
    const auto &model = *m_model;
    for (int i = 0; i < m_panels->count(); ++i) {
        if (m_panels->widget(i)->property("tab").toInt() == static_cast<int>(model.tab)) m_panels->setCurrentIndex(i);
    }
    if (auto *button = m_tabButtons->button(static_cast<int>(model.tab))) button->setChecked(true);

    m_targetMenu->setText(model.bundleID.isEmpty() ? QStringLiteral("Choose an app…") : model.bundleID);
    if (m_bundleField->text() != model.bundleID) m_bundleField->setText(model.bundleID);
    m_customJSON->setChecked(model.usingCustomJSON);
    m_form->setVisible(!model.usingCustomJSON);
    m_editor->setVisible(model.usingCustomJSON);
    const bool ready = model.selectedUDID.has_value() && !model.isWorking();
    m_sendPush->setEnabled(ready && !model.bundleID.isEmpty());
    m_openURL->setEnabled(ready && !model.deepLinkURL.isEmpty());

    m_spinner->setVisible(model.isWorking());
    if (model.status.isEmpty()) {
        m_status->clear();
    } else {
        m_status->setStatus(model.status, model.statusIsError ? StatusLine::Kind::warning : StatusLine::Kind::success);
    }
}
