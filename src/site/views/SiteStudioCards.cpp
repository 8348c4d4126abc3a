// The site studio's cards for sources, theme, call to action, contact and
// links (with the home link and analytics sections), testimonials and privacy.
#include "site/SiteAddress.h"
#include "site/SiteResolvers.h"
#include "site/views/SiteChips.h"
#include "site/views/SiteStudioView.h"
#include "site/views/SiteWidgets.h"
#include "ui/CredentialsWatch.h"
#include "ui/SymbolIcon.h"
#include "ui/views/AppPickerPopup.h"
#include "ui/views/ElidingComboBox.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"
#include "ui/views/ToggleSwitch.h"
#include "ui/views/RetryRow.h"

#include <QBuffer>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <tuple>

using SiteWidgets::BoundLine;
using SiteWidgets::BoundSwitch;
using SiteWidgets::BoundText;

namespace {

// The fixed width lines up the fields that follow the labels in neighbouring rows.
QLabel *fixedLabel(const QString &text, int width, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFixedWidth(width);
    return label;
}

// Fills a combo box with (text, value) options when they changed, then shows the value (none matches: no choice).
void setOptions(QComboBox *combo, const QList<std::pair<QString, QString>> &options, const QString &value) {
    // Compares both text and value of each entry, so a renamed draft with the same id still
    // refills the box. When nothing differs the items are left alone, and a refresh doesn't
    // disturb them.
    bool same = combo->count() == options.size();
    for (int i = 0; same && i < options.size(); ++i)
        same = combo->itemText(i) == options[i].first && combo->itemData(i).toString() == options[i].second;
    // Clearing, filling and selecting would otherwise emit index changes as if a choice had been
    // made.
    const QSignalBlocker block(combo);
    if (!same) {
        combo->clear();
        for (const auto &[text, data] : options) combo->addItem(text, data);
    }
    // findData gives -1 for an unknown value, which leaves the box blank. An empty value matches
    // the placeholder entry that callers put first with an empty value.
    combo->setCurrentIndex(combo->findData(value));
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}

// Tells whether the data holds an image that Qt can read, and remembers the answer for each
// project. The check asks for the format and size and doesn't decode the pixels, yet it still
// needs the bytes, so repeating it for each chip on each refresh would be costly.
bool SiteStudioView::hasImage(const PersistentId &id, const QDateTime &updatedAt, const ExternalData &data) {
    const auto key = SiteResolvers::identityText(id);
    const auto cached = m_imageChecks.constFind(key);
    // The answer holds as long as updatedAt is unchanged. A project saved again gets a new time,
    // fails this comparison and is checked anew, and the insert below replaces its old entry.
    if (cached != m_imageChecks.cend() && cached->first == updatedAt) return cached->second;
    bool readable = false;
    if (data) {
        // The buffer reads from this array without copying it, so the array has to outlive both
        // the buffer and the reader.
        QByteArray bytes = data.bytes();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        readable = reader.canRead() && reader.size().isValid();
    }
    m_imageChecks.insert(key, {updatedAt, readable});
    return readable;
}

// ---- Sources ------------------------------------------------------------------------------

GlassCard *SiteStudioView::buildSourcesCard() {
    // Like the other cards, this one creates its widgets once and appends closures to m_refresh
    // that later copy the project's values into them. Those closures run long after this method
    // has returned, so they must capture widget pointers by value and no local by reference.
    auto *card = SiteWidgets::card(this);
    auto *layout = card->contentLayout();
    layout->addWidget(SiteWidgets::titleLabel(QStringLiteral("link.circle.fill"), QStringLiteral("Sources"), card));
    layout->addWidget(SiteWidgets::caption(QStringLiteral("Site pulls copy from a metadata draft, the logo from an icon "
                                                          "project, and screenshots/promos from their projects."),
                                           card));
    // Adds one labelled row and hands the new box back through combo. The minimum contents length
    // sets the box's size, so one long draft name can't widen the card. Capturing by reference is
    // fine here, as the lambda is used only during this method.
    auto pickerRow = [&](const QString &title, QComboBox **combo) {
        auto *row = new QHBoxLayout;
        row->addWidget(fixedLabel(title, 130, card));
        *combo = new ElidingComboBox(card);
        (*combo)->setAccessibleName(title);
        (*combo)->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        (*combo)->setMinimumContentsLength(24);
        row->addWidget(*combo, 1);
        layout->addLayout(row);
    };
    QComboBox *draft = nullptr;
    QComboBox *icon = nullptr;
    pickerRow(QStringLiteral("Metadata draft"), &draft);
    pickerRow(QStringLiteral("Icon (logo)"), &icon);
    // activated comes from a choice by the user and not from setCurrentIndex, so a refresh doesn't
    // write back to the project. Choosing the placeholder stores its empty value, which removes
    // the link.
    connect(draft, &QComboBox::activated, this,
            [this, draft](int index) { m_model->setField(&SiteProject::linkedDraftID, draft->itemData(index).toString()); });
    connect(icon, &QComboBox::activated, this,
            [this, icon](int index) { m_model->setField(&SiteProject::linkedIconID, icon->itemData(index).toString()); });

    // Builds a heading with a count and an empty area, once for screenshots and once for promos.
    // The chips come from fillChips at refresh, since they depend on the project and on the
    // sources loaded by then.
    auto selector = [&](const QString &title, bool screenshots) {
        auto *box = new QVBoxLayout;
        box->setSpacing(6);
        auto *header = new QHBoxLayout;
        auto *heading = new QLabel(title, card);
        auto font = TextStyle::subheadline();
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        header->addWidget(heading);
        header->addStretch(1);
        auto *count = SiteWidgets::caption(QString(), card);
        count->setWordWrap(false);
        header->addWidget(count);
        box->addLayout(header);
        auto *area = new QVBoxLayout;
        box->addLayout(area);
        layout->addLayout(box);
        // Captures by value, unlike the lambda around it, because it outlives this call. The flag
        // picks which of the two id lists is counted and shown.
        m_refresh.append([this, count, area, screenshots](const SiteProject &site) {
            count->setText(SiteResolvers::selectedCountText(screenshots ? site.selectedScreenshotIDs : site.selectedPromoIDs));
            fillChips(area, screenshots, site);
        });
    };
    selector(QStringLiteral("Screenshots"), true);
    selector(QStringLiteral("Promo graphic (hero background)"), false);

    // The options are gathered anew on each refresh because the sources can change while the card
    // is open; setOptions then decides whether the box must be refilled. A link to a draft or icon
    // that is no longer among the sources matches no option and shows as blank, while an empty
    // link shows the placeholder.
    m_refresh.append([this, draft, icon](const SiteProject &site) {
        const auto &sources = m_model->sources();
        QList<std::pair<QString, QString>> drafts{{QStringLiteral("\u2014 Pick a draft \u2014"), QString()}};
        for (const auto &entry : sources.drafts)
            drafts.append({SiteResolvers::draftOptionText(entry), SiteResolvers::identityText(entry)});
        setOptions(draft, drafts, site.linkedDraftID);
        QList<std::pair<QString, QString>> icons{{QStringLiteral("\u2014 Pick an icon \u2014"), QString()}};
        for (const auto &entry : sources.icons) icons.append({entry.name, SiteResolvers::identityText(entry)});
        setOptions(icon, icons, site.linkedIconID);
    });
    return card;
}

void SiteStudioView::fillChips(QBoxLayout *area, bool screenshots, const SiteProject &site) {
    // The chips as (id, label, selected, missing file), rebuilt only when one of them changes.
    QList<std::tuple<QString, QString, bool, QString>> chips;
    // Works in three steps: collect what should be shown, compare it with what is shown, and
    // rebuild the area if they differ. The area holds at most one widget, either a holder with the
    // chips or the "none" label, and that widget carries the signature it was built from.
    const auto &sources = m_model->sources();
    const auto &selected = screenshots ? site.selectedScreenshotIDs : site.selectedPromoIDs;
    // A project whose image file is missing (the data file was copied without its folder)
    // is shown, marked: the site draws it without that image until the folder is back.
    const auto add = [&](const auto &project, const QString &label, const ExternalData &data) {
        const bool missing = data.isMissing();
        // A file that is present but not readable as an image gets no chip. A missing file skips
        // this check, which couldn't read it, and is kept with its explanation.
        if (!missing && !hasImage(project.id, project.updatedAt, data)) return;
        chips.append({SiteResolvers::identityText(project), label, selected.contains(SiteResolvers::identityText(project)),
                      missing ? data.missingText() : QString()});
    };
    if (screenshots) {
        for (const auto &project : sources.screenshots) add(project, SiteResolvers::screenshotChipText(project), project.screenshotData);
    } else {
        for (const auto &project : sources.promos) add(project, SiteResolvers::promoChipText(project), project.artworkData);
    }
    // One string for each chip, in order, covering each thing the chip shows. A selected project
    // with id "a7", label "Home" and its file in place gives "a7Home1"; deselecting it gives
    // "a7Home0", so the area is rebuilt.
    const auto signature = QVariant::fromValue(QStringList([&] {
        QStringList parts;
        for (const auto &[id, label, on, missing] : chips) parts << id + label + (on ? QLatin1Char('1') : QLatin1Char('0')) + missing;
        return parts;
    }()));
    auto *holder = area->count() ? area->itemAt(0)->widget() : nullptr;
    // Keeps the existing chips, and with them the keyboard focus and the hover state, when a
    // refresh changed something else. On the first call there is no holder, so even an empty list
    // goes on to build its label.
    if (holder && holder->property("signature") == signature) return;
    if (holder) {
        area->removeWidget(holder);
        // Taken out of the layout at once, so the new widget becomes item 0, but deleted later,
        // once control is back in the event loop and no event of the old chips is still being
        // handled.
        holder->deleteLater();
    }
    if (chips.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("\u2014 none \u2014"), m_cardsColumn);
        none->setFont(TextStyle::caption());
        QColor tertiary = palette().color(QPalette::Text);
        tertiary.setAlphaF(0.35);
        TextStyle::setForeground(none, tertiary);
        // The label carries the signature of the empty list, so the next refresh without chips
        // finds it and returns early.
        none->setProperty("signature", signature);
        area->addWidget(none);
        return;
    }
    holder = new QWidget(m_cardsColumn);
    holder->setProperty("signature", signature);
    auto *flow = new FlowLayout(holder, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[id, label, on, missing] : chips) {
        auto *chip = new SiteChip(label, missing.isEmpty() ? QString() : missingChipDetail(), on, holder);
        // Replaces the tooltip that the chip's constructor set to its label. For a file that is
        // present the text is empty, which leaves the chip without a tooltip.
        chip->setToolTip(missing);
        // Queued because a toggle can lead to a refresh that replaces the very chip whose click is
        // being handled. The id is captured by value, as the list it came from is gone by then.
        connect(chip, &QAbstractButton::clicked, this, [this, id, screenshots] {
            if (screenshots)
                m_model->toggleScreenshot(id);
            else
                m_model->togglePromo(id);
        }, Qt::QueuedConnection);
        flow->addWidget(chip);
    }
    area->addWidget(holder);
}

// ---- Theme and call to action ---------------------------------------------------------------

GlassCard *SiteStudioView::buildThemeCard() {
    auto *card = SiteWidgets::card(this);
    card->contentLayout()->addWidget(SiteWidgets::titleLabel(QStringLiteral("paintbrush.fill"), QStringLiteral("Theme"), card));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // Pairs each theme with its symbol and sets the order of the tiles. The name on a tile is the
    // theme's raw value, so changing that value changes the visible text too. A theme added to the
    // enum needs an entry here to be offered.
    const std::pair<SiteTheme, const char *> symbols[] = {{SiteTheme::minimal, "square.dashed"},
                                                          {SiteTheme::dark, "moon.fill"},
                                                          {SiteTheme::apple, "sparkles"},
                                                          {SiteTheme::glass, "circle.hexagongrid.fill"}};
    QList<std::pair<SiteTheme, ThemeTile *>> tiles;
    for (const auto &[theme, symbol] : symbols) {
        auto *tile = new ThemeTile(QString::fromLatin1(symbol), rawValue(theme), card);
        connect(tile, &QAbstractButton::clicked, this, [this, theme] { m_model->setTheme(theme); });
        row->addWidget(tile, 1);
        tiles.append({theme, tile});
    }
    card->contentLayout()->addLayout(row);
    // The closure owns a copy of the list of theme and tile pairs. Marks are derived from the
    // project and not from the click, so a tile shows what is stored. Each theme occurs once in
    // the list, so at most one tile is marked.
    m_refresh.append([tiles](const SiteProject &site) {
        for (const auto &[theme, tile] : tiles) tile->setMarked(site.theme() == theme);
    });
    return card;
}

GlassCard *SiteStudioView::buildCallToActionCard() {
    auto *card = SiteWidgets::card(this);
    auto *layout = card->contentLayout();
    layout->addWidget(SiteWidgets::titleLabel(QStringLiteral("rectangle.and.hand.point.up.left.fill"),
                                              QStringLiteral("Call-to-action style"), card));
    auto *badge = new BoundSwitch(QStringLiteral("Use official \"Download on the App Store\" badge"),
                                  QStringLiteral("Replaces the styled text button with Apple's official badge SVG. Works in all themes."),
                                  setter(&SiteProject::useAppStoreBadge), card);
    layout->addWidget(badge);
    auto *buttonText = new BoundLine(QStringLiteral("Button text"), QStringLiteral("Download on the App Store"),
                                     setter(&SiteProject::ctaText), card, 80);
    layout->addWidget(buttonText);
    layout->addSpacing(4);
    layout->addWidget(divider(card));
    layout->addSpacing(4);
    layout->addWidget(SiteWidgets::titleLabel(QStringLiteral("rectangle.dashed.badge.record"),
                                              QStringLiteral("Secondary CTA (optional)"), card, true));
    layout->addWidget(SiteWidgets::caption(QStringLiteral("A second button next to the primary CTA \u2014 e.g. a Stripe "
                                                          "checkout link or \u201cLearn more\u201d URL. Leave blank to hide."),
                                           card));
    auto *secondaryText = new BoundLine(QStringLiteral("Text"), QStringLiteral("Buy now"), setter(&SiteProject::secondaryCTAText), card, 50);
    auto *secondaryURL = new BoundLine(QStringLiteral("URL"), QStringLiteral("https://buy.stripe.com/\u2026"),
                                       setter(&SiteProject::secondaryCTAURL), card, 50);
    layout->addWidget(secondaryText);
    layout->addWidget(secondaryURL);
    // Copies the four widget pointers. The button text is hidden while the official badge is used,
    // since the badge replaces the text button, but its value is still set, so the field is up to
    // date when the switch is turned off again.
    m_refresh.append([=](const SiteProject &site) {
        badge->setValue(site.useAppStoreBadge);
        buttonText->setVisible(!site.useAppStoreBadge);
        buttonText->setValue(site.ctaText);
        secondaryText->setValue(site.secondaryCTAText);
        secondaryURL->setValue(site.secondaryCTAURL);
    });
    return card;
}

// ---- Contact and links ---------------------------------------------------------------------

GlassCard *SiteStudioView::buildContactCard() {
    auto *card = SiteWidgets::card(this);
    card->contentLayout()->addWidget(SiteWidgets::titleLabel(QStringLiteral("link"), QStringLiteral("Contact + links"), card));
    // The form takes its whole height on the page, which scrolls: no second
    // scrolling area inside the card.
    auto *form = new QWidget(card);
    form->setObjectName(QStringLiteral("contactForm"));
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    card->contentLayout()->addWidget(form);

    // Adds a caption with a field below it, bound both ways to one text member: setter(member)
    // takes what is typed to the project, and the closure brings the project's value back. With an
    // empty placeholder the title takes its place. The field is returned so that callers can put a
    // button into its row or react to its text.
    auto line = [&](const QString &title, const QString &placeholder, QString SiteProject::*member) {
        auto *field = new BoundLine(QString(), placeholder.isEmpty() ? title : placeholder, setter(member), form);
        auto *label = new QLabel(title, form);
        label->setFont(TextStyle::caption());
        TextStyle::makeSecondary(label);
        rows->addWidget(label);
        rows->addWidget(field);
        m_refresh.append([field, member](const SiteProject &site) { field->setValue(site.*member); });
        return field;
    };
    line(QStringLiteral("Company / developer name"), QString(), &SiteProject::companyName);
    line(QStringLiteral("Support email"), QStringLiteral("support@example.com"), &SiteProject::supportEmail);
    auto *storeURL = line(QStringLiteral("App Store URL"), QStringLiteral("https://apps.apple.com/app/id..."), &SiteProject::appStoreURL);
    auto *lookup = new QToolButton(form);
    lookup->setIcon(SymbolIcon::icon(QStringLiteral("magnifyingglass")));
    lookup->setAccessibleName(QStringLiteral("Lookup"));
    lookup->setToolTip(QStringLiteral("Look up by bundle ID via iTunes Search"));
    storeURL->row()->addWidget(lookup);
    // The project is looked up at the moment of the click, so the button works for whichever
    // project is selected then, and does nothing without one. The lookup runs as a coroutine; the
    // callback is empty because this card has nothing to do at its end, and the button's busy
    // state is set by the m_refreshState closure below.
    connect(lookup, &QToolButton::clicked, this, [this] {
        if (const auto site = m_model->selectedProject()) QCoro::connect(m_model->lookupAppStoreURL(site->id), this, [] {});
    });

    auto *bundle = line(QStringLiteral("Bundle ID (for URL lookup + reviews fetch)"), QStringLiteral("com.example.myapp"),
                        &SiteProject::bundleIDForLookup);
    auto *apps = new QToolButton(form);
    apps->setIcon(SymbolIcon::icon(QStringLiteral("list.bullet.circle.fill")));
    apps->setAccessibleName(QStringLiteral("Your App Store Connect apps"));
    apps->setToolTip(QStringLiteral("Pick from your ASC apps \u2014 sets bundle ID, links reviews, and auto-looks up the App Store URL"));
    apps->setObjectName(QStringLiteral("ascAppsButton"));
    apps->setAutoRaise(true);
    apps->setFocusPolicy(Qt::StrongFocus);
    connect(apps, &QToolButton::clicked, this, [this, apps] { showAppPicker(apps); });
    bundle->row()->addWidget(apps);

    auto *website = line(QStringLiteral("Canonical website URL (optional)"), QStringLiteral("https://myapp.example.com"),
                         &SiteProject::websiteURL);
    // Said as the address is typed, long before an export: what of it pages can't use.
    auto *websiteProblem = SiteWidgets::caption(QString(), form);
    websiteProblem->setObjectName(QStringLiteral("websiteURLProblem"));
    TextStyle::setForeground(websiteProblem, TextStyle::warning(websiteProblem->palette()));
    // Hidden until a refresh finds a problem, so that no empty line takes up space in the form.
    websiteProblem->hide();
    rows->addWidget(websiteProblem);
    // A problem is shown below the field and also set as the field's accessible description, so a
    // screen reader can tell it while the field has the focus. When the address has no problem,
    // both texts are emptied and the line is hidden again.
    m_refresh.append([website, websiteProblem](const SiteProject &site) {
        const auto problem = SiteAddress::problemWith(site.websiteURL);
        websiteProblem->setText(problem.value_or(QString()));
        websiteProblem->setVisible(problem.has_value());
        website->field()->setAccessibleDescription(problem.value_or(QString()));
    });
    auto *locales = new BoundSwitch(QStringLiteral("Generate per-locale folders (/fr-FR/index.html, etc.)"), QString(),
                                    setter(&SiteProject::includeLocales), form);
    rows->addWidget(locales);
    m_refresh.append([locales](const SiteProject &site) { locales->setValue(site.includeLocales); });

    // Puts a heading over a widget built elsewhere. The two builders called below append their own
    // closures to m_refresh, so their fields are filled along with the rest of this form.
    auto section = [&](const QString &title, QWidget *content) {
        auto *heading = new QLabel(title, form);
        auto font = TextStyle::subheadline();
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        rows->addSpacing(6);
        rows->addWidget(heading);
        rows->addWidget(content);
    };
    section(QStringLiteral("Home link"), buildHomeLinkSection(form));
    section(QStringLiteral("Analytics"), buildAnalyticsSection(form));

    // This depends on the model's state and not on a field of the project, so it goes into
    // m_refreshState, whose closures take no project. The button is disabled with an hourglass
    // while a lookup runs, which also prevents a second one from being started here. The app
    // button is hidden as long as there are no apps to pick from.
    m_refreshState.append([this, lookup, apps] {
        lookup->setEnabled(!m_model->isLookingUpURL());
        lookup->setIcon(SymbolIcon::icon(m_model->isLookingUpURL() ? QStringLiteral("hourglass") : QStringLiteral("magnifyingglass")));
        apps->setVisible(!m_model->ascApps().isEmpty());
    });
    return card;
}

AppPickerPopup *SiteStudioView::appPicker() const { return m_appPicker; }

void SiteStudioView::showAppPicker(QWidget *anchor) {
    // A copy, which the closure below keeps too: the id that comes back is looked up in the same
    // list the popup was filled from, even if the model has loaded another one in the meantime. An
    // id that isn't in it has no effect.
    const auto apps = m_model->ascApps();
    auto *popup = new AppPickerPopup(
        QStringLiteral("Your App Store Connect apps"),
        {{QString(), AppPickerPopup::entriesFor(
                         apps, [](const ASCApp &app) { return app.name + QStringLiteral(" \u00b7 ") + app.bundleId; },
                         [](const ASCApp &) { return false; })}},
        this);
    // Remembered so that appPicker() can return it.
    m_appPicker = popup;
    connect(popup, &AppPickerPopup::chosen, this, [this, apps](const QString &id) {
        for (const auto &app : apps) {
            if (app.id != id) continue;
            QCoro::connect(m_model->selectASCApp(app), this, [] {});
            return;
        }
    });
    popup->popUp(anchor);
}

QWidget *SiteStudioView::buildHomeLinkSection(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *show = new BoundSwitch(QStringLiteral("Show \"Home\" link in footer"), QString(), setter(&SiteProject::showHomeLink), box);
    rows->addWidget(show);
    auto *label = new BoundLine(QStringLiteral("Label"), QStringLiteral("Home"), setter(&SiteProject::homeLinkLabel), box, 50);
    auto *url = new BoundLine(QStringLiteral("URL"),
                              QStringLiteral("Leave blank to auto-link to ../../index.html when built as a portfolio member"),
                              setter(&SiteProject::homeLinkURL), box, 50);
    url->field()->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    rows->addWidget(label);
    rows->addWidget(url);
    // Label and address are shown only while the link is switched on. Their values are set either
    // way, so switching it off hides them without clearing what was entered.
    m_refresh.append([=](const SiteProject &site) {
        show->setValue(site.showHomeLink);
        label->setVisible(site.showHomeLink);
        url->setVisible(site.showHomeLink);
        label->setValue(site.homeLinkLabel);
        url->setValue(site.homeLinkURL);
    });
    return box;
}

QWidget *SiteStudioView::buildAnalyticsSection(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(SiteWidgets::caption(
        QStringLiteral("Paste your analytics snippet (Google Analytics, Plausible, Fathom, etc.). It will be injected "
                       "verbatim immediately before the closing </body> tag on every generated page."),
        box));
    auto *snippet = new BoundText(setter(&SiteProject::analyticsEmbed), 120, true, box);
    snippet->editor()->setAccessibleName(QStringLiteral("Analytics snippet"));
    // A fixed height keeps a long snippet from stretching the form; the editor scrolls by itself.
    snippet->editor()->setFixedHeight(120);
    rows->addWidget(snippet);
    // Brings the stored snippet back into the editor, for instance after another project is
    // selected.
    m_refresh.append([snippet](const SiteProject &site) { snippet->setValue(site.analyticsEmbed); });
    return box;
}

// ---- Testimonials and privacy -----------------------------------------------------------------

GlassCard *SiteStudioView::buildTestimonialsCard() {
    auto *card = SiteWidgets::card(this);
    auto *layout = card->contentLayout();
    layout->addWidget(SiteWidgets::titleLabel(QStringLiteral("bubble.left.and.bubble.right.fill"),
                                              QStringLiteral("Reviews testimonials"), card));
    auto *include = new BoundSwitch(QStringLiteral("Include top 3 reviews as testimonials"),
                                    QStringLiteral("Fetches your highest-rated recent reviews from App Store Connect and "
                                                   "renders them in a testimonials section."),
                                    setter(&SiteProject::includeReviews), card);
    layout->addWidget(include);
    // The label and the box share one widget so that the row can be hidden as a whole.
    auto *pickRow = new QWidget(card);
    auto *row = new QHBoxLayout(pickRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(SiteWidgets::caption(QStringLiteral("Pick app"), pickRow));
    auto *picker = new ElidingComboBox(pickRow);
    picker->setAccessibleName(QStringLiteral("Pick app"));
    row->addWidget(picker, 1);
    layout->addWidget(pickRow);
    QLabel *infoText = nullptr;
    auto *info = SiteWidgets::infoLine(&infoText, card);
    infoText->setFont(TextStyle::caption());
    // A failed app list offers to try again beside its reason.
    auto *retry = RetryRow::button(info);
    // Relies on infoLine giving its widget a horizontal layout. The cast isn't checked, so a
    // change of that layout has to be matched here.
    static_cast<QHBoxLayout *>(info->layout())->addWidget(retry, 0, Qt::AlignTop);
    connect(retry, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->loadASCApps(), this, [] {}); });
    layout->addWidget(info);
    connect(picker, &QComboBox::activated, this,
            [this, picker](int index) { m_model->setField(&SiteProject::ascAppID, picker->itemData(index).toString()); });

    // Brings the card in line with the project, the app list and the state of the credentials
    // together. It depends on both kinds of change, so it is appended to both lists below, and it
    // fetches the selected project itself because m_refreshState passes none.
    auto update = [this, include, pickRow, picker, info, infoText, retry] {
        const auto site = m_model->selectedProject();
        if (!site) return;
        include->setValue(site->includeReviews);
        const bool hasApps = !m_model->ascApps().isEmpty();
        // With reviews switched on, exactly one of the two is shown: the picker when there are
        // apps, the explanation when there are none. With reviews off both are hidden.
        pickRow->setVisible(site->includeReviews && hasApps);
        info->setVisible(site->includeReviews && !hasApps);
        // Saved credentials whose key the keyring is still reading are loading, not missing.
        using State = CredentialsWatch::State;
        const State state = m_watch->state();
        // Settled means that the credentials are ready and no load is running. A failure is taken
        // into account only then, so the message of an earlier attempt, and its retry button,
        // disappear while a new one is under way.
        const bool settled = state == State::ready && !m_model->isLoadingASC();
        const auto failure = settled ? m_model->ascAppsFailure() : std::nullopt;
        // The first matching case wins, so the order matters. Trouble with the credentials comes
        // first, as no load can succeed without them; then a failed load; then an empty result,
        // claimed only once the list has really been read. What is left, such as ready credentials
        // with a load still running, counts as loading.
        infoText->setText(state == State::unreadable            ? m_watch->keyringError()
                          : state == State::missing             ? QStringLiteral("Connect ASC in Settings (Ctrl+,) to use this.")
                          : failure                             ? QStringLiteral("Couldn't load apps: ") + *failure
                          : settled && m_model->ascAppsRead()   ? QStringLiteral("No apps in App Store Connect yet.")
                                                                : QStringLiteral("Loading apps from App Store Connect\u2026"));
        retry->setVisible(bool(failure));
        // The placeholder carries an empty value, so a project without an app shows it, and
        // picking it clears the stored app id.
        QList<std::pair<QString, QString>> options{{QStringLiteral("\u2014 Select \u2014"), QString()}};
        for (const auto &app : m_model->ascApps()) options.append({app.name, app.id});
        setOptions(picker, options, site->ascAppID);
    };
    // The project passed in is ignored, since update reads the selected one itself.
    m_refresh.append([update](const SiteProject &) { update(); });
    m_refreshState.append(update);
    return card;
}

GlassCard *SiteStudioView::buildPrivacyCard() {
    auto *card = SiteWidgets::card(this);
    auto *layout = card->contentLayout();
    layout->addWidget(SiteWidgets::titleLabel(QStringLiteral("lock.shield"), QStringLiteral("Privacy policy + What's New"), card));
    auto *privacy = new BoundSwitch(QStringLiteral("Generate privacy.html"), QString(), setter(&SiteProject::includePrivacy), card);
    auto *changelog = new BoundSwitch(QStringLiteral("Generate changelog.html from draft's What's New"), QString(),
                                      setter(&SiteProject::includeChangelog), card);
    auto *refine = new BoundSwitch(QStringLiteral("Refine privacy policy with the on-device model"),
                                   QStringLiteral("After building the deterministic template, the on-device model polishes "
                                                  "tone and clarity on this computer without changing the disclosures."),
                                   setter(&SiteProject::aiRefinePrivacy), card);
    layout->addWidget(privacy);
    layout->addWidget(changelog);
    layout->addWidget(refine);
    auto *notesBox = new QVBoxLayout;
    notesBox->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Data collection notes (used in privacy policy)"), card);
    auto font = TextStyle::caption();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    notesBox->addWidget(title);
    auto *notes = new BoundText(setter(&SiteProject::customPrivacyDataNotes), 100, false, card);
    // The editor has no label of its own, so it takes the heading's text as its accessible name,
    // and the two stay the same when the wording changes.
    notes->editor()->setAccessibleName(title->text());
    notes->editor()->setFixedHeight(110);
    notesBox->addWidget(notes);
    auto *hint = SiteWidgets::caption(QStringLiteral("Describe in plain English what data your app collects. Tolvaren drops "
                                                     "this into the privacy policy. Leave blank for a generic local-only template."),
                                      card);
    auto hintFont = TextStyle::caption();
    hintFont.setPointSizeF(hintFont.pointSizeF() * 0.92);   // the smaller caption size of the entry rows
    hint->setFont(hintFont);
    notesBox->addWidget(hint);
    layout->addLayout(notesBox);
    // The switches and the notes are filled independently: turning the privacy page off neither
    // hides nor clears its notes, so they are still there when it is turned on again.
    m_refresh.append([=](const SiteProject &site) {
        privacy->setValue(site.includePrivacy);
        changelog->setValue(site.includeChangelog);
        refine->setValue(site.aiRefinePrivacy);
        notes->setValue(site.customPrivacyDataNotes);
    });
    return card;
}
