/*
 * Lays out an intro card with the reset button, then one card per sidebar section with a row and a
 * switch for each of its tools. The visibility store holds the truth: a switch writes its new
 * state there, and the store's revisionChanged signal leads to refresh, which sets every switch
 * from the store again. m_toggles, filled while the rows are built, links each tool to its switch
 * for that purpose.
 */
#include "app/views/settings/SidebarSettingsView.h"

#include "app/views/settings/SettingsForm.h"
#include "ui/SidebarVisibilityStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"
#include "ui/views/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SidebarSettingsView::SidebarSettingsView(SidebarVisibilityStore &visibility, QWidget *parent)
    : QWidget(parent), m_visibility(visibility) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);

    auto *intro = form->addSection(QStringLiteral("Sidebar tools"));
    auto *text = new QLabel(QStringLiteral("Hide tools you don't use to keep the sidebar focused. Toggles take effect "
                                           "immediately and persist between launches."));
    text->setWordWrap(true);
    text->setFont(TextStyle::callout());
    TextStyle::makeSecondary(text);
    intro->addWidget(text);
    auto *reset = new QPushButton(QStringLiteral("Reset to defaults"));
    reset->setFont(TextStyle::caption());
    // The switches aren't touched here; they follow through revisionChanged and refresh.
    connect(reset, &QPushButton::clicked, this, [this] { m_visibility.reset(); });
    intro->addWidget(reset, 0, Qt::AlignLeft);

    for (const auto section : sections()) {
        auto *rows = form->addSection(section.rawValue());
        for (const auto tool : tools(section)) {
            auto *icon = new QLabel;
            icon->setFixedWidth(22);
            icon->setAlignment(Qt::AlignCenter);
            icon->setPixmap(SymbolIcon::icon(tool.symbol(), TextStyle::accent(palette())).pixmap(18, 18));
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(icon);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            // The label names the switch (its buddy), which reads an "&" as a
            // mnemonic: doubled, "Compare & Gaps" shows as written.
            auto *title = new QLabel(QString(tool.title()).replace(QLatin1Char('&'), QStringLiteral("&&")));
            QFont font = TextStyle::callout();
            font.setWeight(QFont::DemiBold);
            title->setFont(font);
            texts->addWidget(title);
            auto *blurb = SettingsForm::captionLabel(tool.blurb());
            // With a line spacing of 15 pixels the limit is 15 * 2 + 2 = 32; a blurb that wraps
            // onto a third line is cut off there.
            blurb->setMaximumHeight(QFontMetrics(blurb->font()).lineSpacing() * 2 + 2);   // at most two lines
            texts->addWidget(blurb);
            row->addLayout(texts, 1);
            auto *toggle = new ToggleSwitch;
            // The accessible name takes the title as it is, without the doubled "&" of the label.
            toggle->setAccessibleName(tool.title());
            title->setBuddy(toggle);
            row->addWidget(toggle, 0, Qt::AlignVCenter);
            rows->addLayout(row);
            m_toggles.insert(tool, toggle);
            // The tool is captured by value, since the loop variable is gone by the time the
            // switch is used.
            connect(toggle, &ToggleSwitch::toggled, this, [this, tool](bool on) { m_visibility.setVisible(tool, on); });
        }
    }
    form->finish();
    connect(&m_visibility, &SidebarVisibilityStore::revisionChanged, this, &SidebarSettingsView::refresh);
    // Gives the switches their stored state for the first time. It has to follow the loop, because
    // refresh walks m_toggles.
    refresh();
}

QList<SidebarSection> SidebarSettingsView::sections() {
    QList<SidebarSection> list;
    for (const auto section : SidebarSection::allCases()) {
        // Sections are told apart by raw value, so a change to that string would bring this one
        // into the list.
        if (section.rawValue() != QLatin1String("Overview")) list.append(section);
    }
    return list;
}

QList<SidebarItem> SidebarSettingsView::tools(SidebarSection section) {
    QList<SidebarItem> list;
    for (const auto tool : section.items()) {
        if (tool.rawValue() != QLatin1String("home")) list.append(tool);
    }
    return list;
}

void SidebarSettingsView::refresh() {
    for (auto it = m_toggles.constBegin(); it != m_toggles.constEnd(); ++it) {
        // Without the blocker, setChecked would emit toggled, and the value just read would be
        // written back to the store.
        const QSignalBlocker block(it.value());
        it.value()->setChecked(m_visibility.isVisible(it.key()));
        // Nothing connected to toggled runs while signals are blocked, so the repaint is asked for
        // here.
        it.value()->update();
    }
}
