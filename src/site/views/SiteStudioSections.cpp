// The site studio's portfolio, blog, documentation and build cards.
#include "platform/RelativeDate.h"
#include "site/SiteResolvers.h"
#include "site/views/SiteChips.h"
#include "site/views/SiteEditorSheet.h"
#include "site/views/SiteEntryLists.h"
#include "site/views/SiteStudioView.h"
#include "site/views/SiteWidgets.h"
#include "ui/SymbolIcon.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/GlassCard.h"
#include "ui/views/ScreenColumn.h"
#include "ui/views/TextStyle.h"
#include "ui/views/ToggleSwitch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <tuple>
#include <utility>

using SiteWidgets::BoundLine;
using SiteWidgets::BoundSwitch;

// ---- Portfolio ---------------------------------------------------------------------------------

GlassCard *SiteStudioView::buildPortfolioCard() {
    // The widgets are created once. The refresh function appended at the end keeps copies of their
    // pointers and writes a project's values into them each time it runs, so no widget here reads
    // the project while it is being built.
    auto *card = SiteWidgets::card(this);
    auto *layout = card->contentLayout();
    auto *mode = new BoundSwitch(QStringLiteral("Portfolio site"), QString(), setter(&SiteProject::isPortfolio), card, true,
                                 QStringLiteral("rectangle.3.group.fill"));
    mode->toggle()->setAccessibleName(QStringLiteral("Multi-app landing"));
    auto *switchLabel = new QLabel(QStringLiteral("Multi-app landing"), mode);
    // The switch gets an empty label text above and takes this one instead, placed right after the
    // first item in its row. The cast is unchecked, so it relies on the switch laying itself out
    // with a QHBoxLayout.
    static_cast<QHBoxLayout *>(mode->layout())->insertWidget(1, switchLabel);
    layout->addWidget(mode);
    layout->addWidget(SiteWidgets::caption(QStringLiteral("Combine multiple sites into one landing page. Each member "
                                                          "becomes a sub-page at /apps/{slug}/."),
                                           card));
    // Everything below the switch sits in this one container, so a single setVisible call shows or
    // hides the whole group.
    auto *fields = new QWidget(card);
    auto *rows = new QVBoxLayout(fields);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    layout->addWidget(fields);
    auto *headline = new BoundLine(QStringLiteral("Portfolio headline"), QStringLiteral("e.g. Apps by Ulmora"),
                                   setter(&SiteProject::portfolioHeadline), fields, 150);
    auto *subheadline = new BoundLine(QStringLiteral("Portfolio subheadline"),
                                      QStringLiteral("e.g. Indie macOS & iOS apps, crafted with care"),
                                      setter(&SiteProject::portfolioSubheadline), fields, 150);
    rows->addWidget(headline);
    rows->addWidget(subheadline);

    auto *logoRow = new QHBoxLayout;
    auto *logoLabel = new QLabel(QStringLiteral("Logo (optional)"), fields);
    logoLabel->setFixedWidth(130);
    logoRow->addWidget(logoLabel);
    auto *logo = new QComboBox(fields);
    logo->setAccessibleName(QStringLiteral("Logo (optional)"));
    logoRow->addWidget(logo, 1);
    auto *thumbnail = new QLabel(fields);
    thumbnail->setFixedSize(36, 36);
    logoRow->addWidget(thumbnail);
    rows->addLayout(logoRow);
    // activated fires when the user picks a row, not when code changes the index, so refilling the
    // box in the refresh function never writes back to the project. The stored value is the row's
    // data rather than its name, and picking the "No logo" row stores an empty string.
    connect(logo, &QComboBox::activated, this,
            [this, logo](int index) { m_model->setField(&SiteProject::linkedIconID, logo->itemData(index).toString()); });

    rows->addSpacing(4);
    auto *line = new QFrame(fields);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    rows->addWidget(line);
    rows->addSpacing(4);
    auto *members = new QLabel(QStringLiteral("Members"), fields);
    auto font = TextStyle::subheadline();
    font.setWeight(QFont::DemiBold);
    members->setFont(font);
    rows->addWidget(members);
    auto *noCandidates = SiteWidgets::caption(QStringLiteral("Create some non-portfolio Site projects first \u2014 then "
                                                             "come back here to pick which to feature."),
                                              fields);
    rows->addWidget(noCandidates);
    auto *grid = new QWidget(fields);
    auto *flow = new FlowLayout(grid, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(grid);

    // Captured by value, because the local pointers are gone once this method returns while the
    // function lives on in m_refresh.
    m_refresh.append([=, this](const SiteProject &site) {
        mode->setValue(site.isPortfolio);
        fields->setVisible(site.isPortfolio);
        // With the switch off, the hidden fields keep their old contents. They are filled again by
        // the next run that finds it on.
        if (!site.isPortfolio) return;
        headline->setValue(site.portfolioHeadline);
        subheadline->setValue(site.portfolioSubheadline);
        const auto &sources = m_model->sources();
        // Clearing and refilling moves the current index several times. The blocker keeps the box
        // silent about it until this function returns.
        const QSignalBlocker block(logo);
        logo->clear();
        // This row carries an empty string as its data, so an empty linkedIconID is found at index
        // 0 and shows as "No logo".
        logo->addItem(QStringLiteral("\u2014 No logo \u2014"), QString());
        for (const auto &icon : sources.icons) logo->addItem(icon.name, SiteResolvers::identityText(icon));
        // findData gives -1 for an ID that matches no icon. The box then shows no selection, and
        // the stored ID is left as it is.
        logo->setCurrentIndex(logo->findData(site.linkedIconID));
        const auto icon = SiteResolvers::linkedIcon(site, sources.icons);
        const auto image = icon ? icon->masterImage() : std::nullopt;
        QPixmap logoThumbnail;
        if (image) {
            // Stretched to fill 36 × 36 points and clipped to a rounded rectangle.
            const qreal ratio = thumbnail->devicePixelRatioF();
            // Scaled in device pixels and then tagged with the ratio: at a ratio of 2 the image
            // becomes 72 × 72 pixels but is still drawn as 36 × 36 points, which keeps it sharp.
            logoThumbnail = QPixmap::fromImage(image->scaled(QSize(36, 36) * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            logoThumbnail.setDevicePixelRatio(ratio);
            logoThumbnail = SiteEditorSheet::rounded(logoThumbnail, 8);
        }
        // Without an icon, or with one that has no master image, the pixmap is still null here,
        // and setting it clears the thumbnail left by an earlier project.
        thumbnail->setPixmap(logoThumbnail);

        const auto candidates = SiteResolvers::portfolioCandidates(m_model->projects(), site.id);
        // The hint and the grid exclude each other: one of them shows, depending on whether there
        // are candidates.
        noCandidates->setVisible(candidates.isEmpty());
        grid->setVisible(!candidates.isEmpty());
        // The tiles, rebuilt only when a candidate, its app name or its membership changed.
        QList<std::tuple<QString, QString, QString, bool>> tiles;
        // A flat list with four strings per candidate: ID, name, app name and "1" or "0" for
        // membership. Two candidates give eight entries. The order counts too, so reordered
        // candidates also cause a rebuild.
        QStringList signature;
        for (const auto &candidate : candidates) {
            const auto id = SiteResolvers::identityText(candidate);
            const auto draft = SiteResolvers::linkedDraft(candidate, sources.drafts);
            // A candidate without a linked draft gets an empty app name.
            tiles.append({id, candidate.name, draft ? draft->appName : QString(), site.portfolioMemberSiteIDs.contains(id)});
            signature << id << candidate.name << std::get<2>(tiles.last()) << (std::get<3>(tiles.last()) ? QStringLiteral("1") : QStringLiteral("0"));
        }
        // The previous signature is kept as a property on the grid. Before the first build it
        // reads as an empty list, which equals the signature of no candidates, so nothing is built
        // then either. This return leaves the whole function, so anything that must run on every
        // refresh belongs above it.
        if (grid->property("signature").toStringList() == signature) return;
        grid->setProperty("signature", signature);
        flow->clear();
        for (const auto &[id, name, appName, member] : tiles) {
            auto *tile = new SiteChip(name, appName, member, grid);
            // Queued, so the tile has finished handling its click before the membership change can
            // lead to a refresh that clears the grid. The ID is copied into the handler because
            // the tiles list is local to this run.
            connect(tile, &QAbstractButton::clicked, this, [this, id] { m_model->toggleMember(id); }, Qt::QueuedConnection);
            flow->addWidget(tile);
        }
    });
    return card;
}

// ---- Blog and documentation ---------------------------------------------------------------

GlassCard *SiteStudioView::buildEntriesCard(bool blog) {
    auto *card = SiteWidgets::card(this);
    auto *layout = card->contentLayout();
    // The flag picks a pointer to the matching project field, here and for the title and subtitle.
    // Both fields of a pair must have the same type for the conditional to compile.
    auto *include = new BoundSwitch(blog ? QStringLiteral("Blog") : QStringLiteral("Documentation"), QString(),
                                    setter(blog ? &SiteProject::includeBlog : &SiteProject::includeDocs), card, true,
                                    blog ? QStringLiteral("newspaper.fill") : QStringLiteral("book.fill"));
    const QString switchText = blog ? QStringLiteral("Include blog") : QStringLiteral("Include docs");
    include->toggle()->setAccessibleName(switchText);
    static_cast<QHBoxLayout *>(include->layout())->insertWidget(1, new QLabel(switchText, include));
    layout->addWidget(include);
    auto *fields = new QWidget(card);
    auto *rows = new QVBoxLayout(fields);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    layout->addWidget(fields);
    auto *title = new BoundLine(blog ? QStringLiteral("Blog title") : QStringLiteral("Docs title"),
                                blog ? QStringLiteral("Blog") : QStringLiteral("Documentation"),
                                setter(blog ? &SiteProject::blogTitle : &SiteProject::docsTitle), fields, 110);
    auto *subtitle = new BoundLine(blog ? QStringLiteral("Blog subtitle") : QStringLiteral("Docs subtitle"),
                                   blog ? QStringLiteral("Updates, releases, and news") : QStringLiteral("Guides and reference"),
                                   setter(blog ? &SiteProject::blogSubtitle : &SiteProject::docsSubtitle), fields, 110);
    // A fixed vertical policy holds both lines at their natural height, so spare height in the
    // column goes to the entry list.
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    subtitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rows->addWidget(title);
    rows->addWidget(subtitle);
    // The list works on the model's store and edits directly, not through the field setters used
    // above. Its pointer is also kept in m_blogList or m_docsList, according to the flag.
    auto *list = new SiteEntryList(blog ? SiteEntryList::Kind::posts : SiteEntryList::Kind::pages, m_model->store(),
                                   m_model->edits(), fields);
    rows->addWidget(list);
    (blog ? m_blogList : m_docsList) = list;
    // The flag is captured along with the widgets, so each of the two cards goes on reading its
    // own set of fields.
    m_refresh.append([=](const SiteProject &site) {
        const bool on = blog ? site.includeBlog : site.includeDocs;
        include->setValue(on);
        fields->setVisible(on);
        // While the section is off, the list is not pointed at this project and the text lines are
        // left alone.
        if (!on) return;
        title->setValue(blog ? site.blogTitle : site.docsTitle);
        subtitle->setValue(blog ? site.blogSubtitle : site.docsSubtitle);
        list->setSiteID(SiteResolvers::identityText(site));
    });
    return card;
}

// ---- Build and preview ----------------------------------------------------------------------

GlassCard *SiteStudioView::buildBuildCard() {
    auto *card = SiteWidgets::card(this);
    auto *layout = card->contentLayout();
    layout->addWidget(SiteWidgets::titleLabel(QStringLiteral("hammer.fill"), QStringLiteral("Build & preview"), card));
    auto *row = new QHBoxLayout;
    auto *preview = SiteWidgets::symbolButton(QStringLiteral("play.fill"), QStringLiteral("Preview in browser"), card);
    preview->setDefault(true);
    auto *exportButton = SiteWidgets::symbolButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export site folder\u2026"), card);
    auto *reveal = SiteWidgets::symbolButton(QStringLiteral("folder"), QStringLiteral("Reveal in File Manager"), card);
    row->addWidget(preview);
    row->addWidget(exportButton);
    row->addWidget(reveal);
    row->addStretch(1);
    auto *lastBuilt = SiteWidgets::caption(QString(), card);
    lastBuilt->setWordWrap(false);
    row->addWidget(lastBuilt);
    layout->addLayout(row);
    // infoLine hands back the text label through this pointer and returns the whole row, so the
    // row can be hidden while the text is set separately.
    QLabel *statusText = nullptr;
    auto *status = SiteWidgets::infoLine(&statusText, card);
    layout->addWidget(status);

    connect(preview, &QPushButton::clicked, this, &SiteStudioView::preview);
    connect(exportButton, &QPushButton::clicked, this, &SiteStudioView::exportSite);
    connect(reveal, &QPushButton::clicked, this, [this] { m_model->revealLastBuilt(); });
    // The phrase is worked out against the model's clock at the moment of the refresh. It does not
    // advance by itself as time passes.
    m_refresh.append([this, lastBuilt](const SiteProject &site) {
        lastBuilt->setVisible(site.lastBuiltAt.has_value());
        if (site.lastBuiltAt) lastBuilt->setText(QStringLiteral("Last built ") + RelativeDate::phrase(*site.lastBuiltAt, m_model->clock().now()));
    });
    // The buttons are off while a build runs; the page stays where it is, and a finished
    // build brings its status line and "Reveal" into view.
    auto building = std::make_shared<bool>(false);
    // Runs on state changes rather than project values. The build flag lives in shared storage
    // because a non-mutable lambda cannot change its own copies, and copies of the function must
    // see the same flag.
    m_refreshState.append([=, this] {
        // Stores the current state and returns the one from the previous run. If four runs see
        // false, true, true, false, wasBuilding is false, false, true, true, so the scrolling
        // below happens on the fourth run alone.
        const bool wasBuilding = std::exchange(*building, m_model->isBuilding());
        preview->setText(m_model->isBuilding() ? QStringLiteral("Building\u2026") : QStringLiteral("Preview in browser"));
        ScreenColumn::setEnabledKeepingPlace(preview, !m_model->isBuilding());
        ScreenColumn::setEnabledKeepingPlace(exportButton, !m_model->isBuilding());
        reveal->setVisible(m_model->lastBuiltFolder().has_value());
        status->setVisible(m_model->status().has_value());
        statusText->setText(m_model->status().value_or(QString()));
        // Updates the caption's visibility; its text comes from the m_refresh function above. With
        // no project selected, the caption stays as it was.
        if (const auto site = m_model->selectedProject())
            lastBuilt->setVisible(site->lastBuiltAt.has_value());
        if (wasBuilding && !m_model->isBuilding()) {
            // The outcome may run to more lines than the line had: the page is laid out anew
            // (one level of it per layout request) before it scrolls to the line's new height.
            for (int level = 0; level < 16; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // The status line is scrolled to last, so it wins if both do not fit. isVisible also
            // needs every parent to be shown, so nothing scrolls while the page is hidden.
            if (reveal->isVisible()) ScreenColumn::scrollIntoView(reveal);
            if (status->isVisible()) ScreenColumn::scrollIntoView(status);
        }
    });
    return card;
}
