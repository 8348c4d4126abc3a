/*
 * Builds the dialog that pulls an app's listing from App Store Connect and imports it as a new
 * draft. Widgets are created once in build(), and their handlers pass what the user does to the
 * model. When the model or the credentials watch reports a change, sync() redraws the sheet from
 * the two of them, so the widgets hold no choices of their own. The locale rows and the thumbnail
 * cost more to renew, so each remembers what it was last built for and is skipped while that stays
 * the same. While an import runs the sheet refuses to close.
 */
#include "listing/views/ASCPullSheet.h"

#include "listing/views/ListingWidgets.h"
#include "listing/views/SyncSheetWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/SymbolIcon.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/views/CapsuleLabel.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/TextStyle.h"
#include "ui/views/RetryRow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// In logical pixels: the fixed size of the thumbnail label and the coordinates that
// roundedThumbnail() draws in. The real pixel count comes from multiplying it by the screen's
// scale.
constexpr int thumbnailSize = 64;

// Gives a rounded square holding the image, or filled with `placeholder` when the image is null.
// The colour goes unused when there is an image, so a caller may then pass an invalid one.
QPixmap roundedThumbnail(const QImage &image, const QColor &placeholder, qreal scale) {
    // The pixmap is allocated in device pixels and then told its ratio, so the painting below
    // stays in logical units. At scale 2 it is 128×128 pixels while the painter still draws from 0
    // to 64.
    QPixmap pixmap(QSize(thumbnailSize, thumbnailSize) * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap's contents are undefined, and the corners outside the clip are never painted,
    // so they have to be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, thumbnailSize, thumbnailSize), 12, 12);
    painter.setClipPath(clip);
    if (image.isNull()) {
        painter.fillPath(clip, placeholder);
    } else {
        // Fitted inside the frame.
        const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(thumbnailSize, thumbnailSize), Qt::KeepAspectRatio);
        // Centres the fitted image. One of 200×100 is scaled to 64×32 and lands at (0, 16), which
        // leaves transparent bands of 16 above and below.
        const QRectF target(QPointF((thumbnailSize - fitted.width()) / 2, (thumbnailSize - fitted.height()) / 2), fitted);
        painter.drawImage(target, image);
    }
    return pixmap;
}

// A flat button that reads like a link.
QPushButton *linkButton(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, which would let Enter
    // press this one.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    // Only while it can be pressed: one that is off keeps the colour of text that is off.
    palette.setColor(QPalette::Active, QPalette::ButtonText, TextStyle::accent(palette));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, TextStyle::accent(palette));
    button->setPalette(palette);
    return button;
}

}

// Makes the model from the shared credentials store and the default service address, then leaves
// the rest to the constructor below, which also accepts a model set up differently.
ASCPullSheet::ASCPullSheet(ObjectStore &store, ASCPullSheetModel::DraftCallback onDraftCreated, const Clock &clock, QWidget *parent)
    : ASCPullSheet(new ASCPullSheetModel(store, CredentialsStore::shared(), std::move(onDraftCreated), ASCService::defaultBaseUrl(), clock),
                   parent) {}

// Takes ownership of `model`. The watch is made from the parameter and not from m_model, so it
// doesn't depend on the order in which the members are initialised.
ASCPullSheet::ASCPullSheet(ASCPullSheetModel *model, QWidget *parent)
    : QDialog(parent), m_model(model), m_watch(new CredentialsWatch(model->credentialsStore(), this)) {
    // The model dies with the sheet from here on, whichever constructor was used, so a caller must
    // not delete it or keep using it after the sheet is gone.
    m_model->setParent(this);
    setObjectName(QStringLiteral("ascPullSheet"));
    setWindowTitle(QStringLiteral("Pull from App Store Connect"));
    setModal(true);
    setMinimumSize(720, 540);
    resize(820, 620);
    // Must come before the first sync(), which uses the widgets made here without checking them
    // for null.
    build();
    connect(m_model, &ASCPullSheetModel::changed, this, &ASCPullSheet::sync);
    // The notice and the content follow the credentials while the sheet is open.
    connect(m_watch, &CredentialsWatch::changed, this, &ASCPullSheet::sync);
    // The watch decides when the account's data has to go and when the apps are to be loaded; the
    // sheet only passes that on. The constructor itself starts no load.
    connect(m_watch, &CredentialsWatch::dropDue, m_model, &ASCPullSheetModel::clear);
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] { QCoro::connect(m_model->loadApps(), this, [] {}); });
    // Puts the widgets into their first state, since no change signal may have arrived yet.
    sync();
}

// Creates every lasting widget and its connections, once. Texts, visibility and enabled states
// that depend on the model are left to sync(), and the locale rows to rebuildLocaleRows().
void ASCPullSheet::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    // Header.
    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Pull from App Store Connect"), this);
    QFont titleFont = TextStyle::title2();
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    auto *explanation = new QLabel(
        QStringLiteral("Imports an app's current listing (name, subtitle, description, keywords, promotional text, what's new) "
                       "as a new metadata draft. Optionally pulls the marketing icon."),
        this);
    explanation->setWordWrap(true);
    explanation->setFont(TextStyle::callout());
    TextStyle::makeSecondary(explanation);
    header->addWidget(explanation);
    column->addLayout(header);

    m_credentialsNotice = new SymbolLabel(QStringLiteral("key.slash"), QStringLiteral("Add App Store Connect credentials in Settings first."), this);
    m_credentialsNotice->setColor(ListingColors::orange(palette()));
    column->addWidget(m_credentialsNotice);

    // Groups what makes sense only with credentials, so sync() can hide it in one call. The
    // status, progress and footer rows are children of the sheet itself and stay available without
    // it.
    m_content = new QWidget(this);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(14);
    column->addWidget(m_content, 1);

    // The app row.
    auto *appRow = new QHBoxLayout;
    auto *appLabel = new SymbolLabel(QStringLiteral("app.fill"), QStringLiteral("App"), m_content);
    appLabel->setTextFont(SyncSheetStyle::semibold(TextStyle::subheadline()));
    appLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    appRow->addWidget(appLabel);
    m_appPicker = new AppPickerComboBox(QStringLiteral("App"), m_content);
    m_appPicker->setAccessibleName(QStringLiteral("App"));
    m_appPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_appPicker->setMinimumContentsLength(24);
    // `activated` comes from a choice by the user and not from setCurrentIndex(), so refilling the
    // picker in syncAppPicker() doesn't choose an app again.
    connect(m_appPicker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_appPicker->itemData(index).toString();
        if (id.isEmpty()) return;   // the placeholder
        QCoro::connect(m_model->chooseApp(id), this, [] {});
    });
    appRow->addWidget(m_appPicker);
    appRow->addStretch(1);
    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), {}, m_content);
    m_refresh->setToolTip(QStringLiteral("Refresh listing"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh listing"));
    connect(m_refresh, &QPushButton::clicked, this, &ASCPullSheet::reload);
    appRow->addWidget(m_refresh);
    content->addLayout(appRow);

    m_loading = new ProgressLine(QStringLiteral("Fetching listing\u2026"), true, m_content);
    content->addWidget(m_loading);

    // The listing panel.
    m_listingPanel = new QWidget(m_content);
    auto *panel = new QVBoxLayout(m_listingPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(10);

    auto *summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(10);
    m_thumbnail = new QLabel(m_listingPanel);
    m_thumbnail->setFixedSize(thumbnailSize, thumbnailSize);
    summaryRow->addWidget(m_thumbnail, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    m_appName = new QLabel(m_listingPanel);
    m_appName->setTextFormat(Qt::PlainText);
    m_appName->setFont(TextStyle::headline());
    names->addWidget(m_appName);
    m_summary = new QLabel(m_listingPanel);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setFont(TextStyle::caption());
    TextStyle::makeSecondary(m_summary);
    names->addWidget(m_summary);
    summaryRow->addLayout(names);
    summaryRow->addStretch(1);
    panel->addLayout(summaryRow);

    auto *options = new SheetPanel(m_listingPanel);
    auto *optionColumn = new QVBoxLayout(options);
    optionColumn->setContentsMargins(10, 10, 10, 10);
    optionColumn->setSpacing(6);
    // One row for each option box, in the order of `values` in sync(), where the icon's box is
    // also expected at index 0. A new option needs its place in both lists. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    const struct {
        const char *text, *symbol;
        void (*set)(ASCPullSheetModel &, bool);
    } optionRows[] = {
        {"Marketing icon (1024\u00D71024)", "app.fill", [](ASCPullSheetModel &model, bool on) { model.setIncludeIcon(on); }},
        {"Screenshots (one Screenshot Project per image)", "photo.on.rectangle.angled", [](ASCPullSheetModel &model, bool on) { model.setIncludeScreenshots(on); }},
        {"App previews (saved as files to a folder)", "play.rectangle.fill", [](ASCPullSheetModel &model, bool on) { model.setIncludePreviews(on); }},
        {"Create a Site project linked to the imported draft + icon", "globe", [](ASCPullSheetModel &model, bool on) { model.setCreateSiteProject(on); }},
    };
    for (const auto &row : optionRows) {
        // The text goes through fromUtf8() because the × in the first row takes more than one
        // byte; the symbol names are plain ASCII.
        auto *box = new QCheckBox(QString::fromUtf8(row.text), options);
        box->setIcon(SymbolIcon::icon(QString::fromLatin1(row.symbol)));
        // Copied out because the table is local to build(), while the handler runs long after it
        // has returned.
        const auto set = row.set;
        connect(box, &QCheckBox::toggled, this, [this, set](bool on) { set(*m_model, on); });
        optionColumn->addWidget(box);
        m_options.append(box);
    }
    m_folderRow = new QWidget(options);
    auto *folderRow = new QHBoxLayout(m_folderRow);
    folderRow->setContentsMargins(0, 0, 0, 0);
    m_folder = new ElidingLabel(Qt::ElideMiddle, m_folderRow);
    m_folder->setFont(TextStyle::caption());
    TextStyle::makeSecondary(m_folder);
    folderRow->addWidget(m_folder, 1);
    m_chooseFolder = new QPushButton(QStringLiteral("Choose folder\u2026"), m_folderRow);
    m_chooseFolder->setAutoDefault(false);
    connect(m_chooseFolder, &QPushButton::clicked, this, &ASCPullSheet::chooseFolder);
    folderRow->addWidget(m_chooseFolder);
    optionColumn->addWidget(m_folderRow);
    panel->addWidget(options);

    auto *localesHeader = new QHBoxLayout;
    auto *localesTitle = new QLabel(QStringLiteral("Locales"), m_listingPanel);
    localesTitle->setFont(SyncSheetStyle::semibold(TextStyle::subheadline()));
    localesHeader->addWidget(localesTitle);
    localesHeader->addStretch(1);
    auto *selectAll = linkButton(QStringLiteral("Select all"), m_listingPanel);
    // Goes straight to the model; the boxes themselves are ticked or cleared by the next sync().
    connect(selectAll, &QPushButton::clicked, m_model, &ASCPullSheetModel::selectAllLocales);
    localesHeader->addWidget(selectAll);
    auto *clear = linkButton(QStringLiteral("Clear"), m_listingPanel);
    connect(clear, &QPushButton::clicked, m_model, &ASCPullSheetModel::clearLocales);
    localesHeader->addWidget(clear);
    panel->addLayout(localesHeader);

    m_localeScroll = new QScrollArea(m_listingPanel);
    m_localeScroll->setFrameShape(QFrame::NoFrame);
    m_localeScroll->setWidgetResizable(true);
    m_localeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_localeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_localeScroll->setMaximumHeight(320);
    m_localeScroll->viewport()->setAutoFillBackground(false);
    m_localeArea = new SheetPanel(m_localeScroll);
    m_localeRows = new QVBoxLayout(m_localeArea);
    m_localeRows->setContentsMargins(0, 0, 0, 0);
    m_localeRows->setSpacing(4);
    m_localeScroll->setWidget(m_localeArea);
    panel->addWidget(m_localeScroll, 1);
    content->addWidget(m_listingPanel, 1);
    // Takes up the free height while the listing panel is hidden, which keeps the app row at the
    // top. With the panel shown, the panel's stretch of 1 wins over this 0.
    content->addStretch(0);

    // Status, progress, footer.
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    m_status = new SymbolLabel(QStringLiteral("info.circle"), {}, this);
    m_status->setTextFont(TextStyle::callout());
    m_status->setWordWrap(true);
    statusRow->addWidget(m_status, 1);
    m_retry = RetryRow::button(this);
    connect(m_retry, &QPushButton::clicked, this, &ASCPullSheet::reload);
    statusRow->addWidget(m_retry, 0, Qt::AlignVCenter);
    column->addLayout(statusRow);

    m_progress = new ProgressLine({}, false, this);
    // The cast holds because m_progress was given a ProgressLine on the line above. Putting
    // another kind of widget there would break it.
    m_progressLabel = static_cast<ProgressLine *>(m_progress)->label();
    m_progressLabel->setFont(TextStyle::caption());
    column->addWidget(m_progress);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &ASCPullSheet::reject);
    footer->addWidget(m_close);
    m_import = symbolButton(QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("Import as new draft"), this);
    m_import->setObjectName(QStringLiteral("importButton"));
    makeProminent(m_import);
    // The import runs as a coroutine that the click doesn't wait for. Its progress and result
    // reach the sheet through the model's change signal, so the completion callback has nothing to
    // do.
    connect(m_import, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->importListing(), this, [] {}); });
    footer->addWidget(m_import);
    column->addLayout(footer);
}

// value() gives a null pointer for an index out of range, where operator[] would assert or read
// past the end.
QCheckBox *ASCPullSheet::optionBox(int index) const { return m_options.value(index); }

// Searches the rows as last built; null when the listing has no such locale or no listing is
// shown. The pointer is good only until the rows are rebuilt.
QCheckBox *ASCPullSheet::localeBox(const QString &code) const {
    for (const auto &[rowCode, box] : m_localeBoxes)
        if (rowCode == code) return box;
    return nullptr;
}

QStringList ASCPullSheet::localeRowTexts() const { return m_localeRowTexts; }
// These accessors ask isHidden() and not isVisible(): it tells whether the widget itself was
// hidden, so the answers also hold before the dialog is on screen.
bool ASCPullSheet::credentialsNoticeShown() const { return !m_credentialsNotice->isHidden(); }
// A child isn't marked hidden when its parent is, so the content widget has to be asked as well as
// the panel.
bool ASCPullSheet::listingShown() const { return !m_content->isHidden() && !m_listingPanel->isHidden(); }
bool ASCPullSheet::loadingShown() const { return !m_content->isHidden() && !m_loading->isHidden(); }
QString ASCPullSheet::summaryText() const { return m_summary->text(); }
QString ASCPullSheet::folderText() const { return m_folder->fullText(); }
QString ASCPullSheet::statusText() const { return m_status->isHidden() ? QString() : m_status->text(); }
// Reads the name that sync() stores as a property beside the symbol. It isn't reset when the
// status is hidden, so it keeps the last one; statusText() tells whether a status shows.
QString ASCPullSheet::statusSymbol() const { return m_status->property("symbolName").toString(); }
QString ASCPullSheet::progressText() const { return m_progress->isHidden() ? QString() : m_progressLabel->text(); }
// False while the placeholder stands in for an icon that is still loading or couldn't be had.
bool ASCPullSheet::thumbnailShown() const { return !m_thumbnail->isHidden() && m_thumbnailLoaded; }

// Serves both the refresh button and the retry button. With an unreadable keyring there is no key
// to load a listing with, so the key is asked for first; in the other states the model reloads.
void ASCPullSheet::reload() {
    // A keyring that failed to give the key is asked again.
    if (m_watch->state() == CredentialsWatch::State::unreadable) m_model->credentialsStore().retryIfReadFailed();
    else QCoro::connect(m_model->reload(), this, [] {});
}

// The Close button and the Escape key both arrive here.
void ASCPullSheet::reject() {
    if (m_model->isPulling()) return;   // an import runs to its end first
    QDialog::reject();
}

// Closing through the window's frame is refused on the same condition; ignoring the event keeps
// the window open.
void ASCPullSheet::closeEvent(QCloseEvent *event) {
    if (m_model->isPulling()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Cancelling leaves the earlier folder as it was. The folder goes to the model, and the label
// changes when sync() reads it back.
void ASCPullSheet::chooseFolder() {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (const auto current = m_model->previewFolder()) dialog.setDirectory(*current);
    if (dialog.exec() != QDialog::Accepted) return;
    const auto chosen = dialog.selectedFiles();
    m_model->setPreviewFolder(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.first()));
}

// Refills the picker from nothing at each sync, so the selection has to be restored from the model
// every time.
void ASCPullSheet::syncAppPicker() {
    // Clearing and refilling moves the current index; blocked, none of that is reported as a
    // change.
    QSignalBlocker blocker(m_appPicker);
    m_appPicker->clear();
    if (m_model->apps().isEmpty()) {
        // "Loading…" only while the list is on its way; a failed list is unknown, an empty one says so.
        const QString placeholder = m_model->isLoading()      ? QStringLiteral("Loading\u2026")
                                    : m_model->appsFailed()   ? QStringLiteral("\u2014")
                                    : m_model->appsLoaded()   ? QStringLiteral("No apps")
                                                              : QStringLiteral("Loading\u2026");
        // The empty ID marks the row as a placeholder, which the `activated` handler ignores.
        m_appPicker->addItem(placeholder, QString());
    } else {
        for (const auto &app : m_model->apps())
            m_appPicker->addItem(app.name + QStringLiteral(" \u2014 ") + app.bundleId, app.id);
    }
    // findData() gives -1 when the chosen app isn't in the list, and qMax() turns that into the
    // first row. With no apps and none chosen, the empty string matches the placeholder's empty ID
    // at row 0.
    const int index = m_appPicker->findData(m_model->selectedAppID().value_or(QString()));
    m_appPicker->setCurrentIndex(qMax(0, index));
}

// Makes one row for each locale of the listing, but only when what the rows show has changed.
// sync() calls this on each change, even the tick of a box, and rebuilding then would replace the
// box being clicked.
void ASCPullSheet::rebuildLocaleRows() {
    const auto &listing = m_model->listing();
    // A fingerprint of the rows: app 42 with a locale en-US named Foo and tag text T gives
    // "42|en-US=Foo/T". Anything else a row comes to show from the locale must be added here, or a
    // change in it won't redraw the row. Without a listing it stays empty.
    QString key;
    if (listing) {
        key = listing->appID;
        for (const auto &locale : listing->locales)
            key += QLatin1Char('|') + locale.locale + QLatin1Char('=') + locale.appName + QLatin1Char('/') +
                   ASCPullSheetModel::fieldTags(locale);
    }
    if (key == m_rowsBuiltFor) return;
    m_rowsBuiltFor = key;

    // takeAt() hands over the layout item, so it is deleted here. The closing stretch is an item
    // without a widget. The widgets go by deleteLater(), which keeps them alive until control
    // returns to the event loop, in case one of them is still handling a signal.
    while (auto *item = m_localeRows->takeAt(0)) {
        if (auto *widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // Cleared before the return for a missing listing, so that no pointer to a discarded box is
    // left for localeBox() or sync() to use.
    m_localeBoxes.clear();
    m_localeRowTexts.clear();
    if (!listing) return;

    const QColor accent = TextStyle::accent(palette());
    for (const auto &locale : listing->locales) {
        auto *row = new QWidget(m_localeArea);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 5, 8, 5);
        layout->setSpacing(10);
        auto *box = new QCheckBox(row);
        box->setAccessibleName(locale.locale);
        // The handler keeps its own copy of the code, since the listing that `locale` refers to
        // can be replaced while the row exists.
        const QString code = locale.locale;
        connect(box, &QCheckBox::toggled, this, [this, code](bool on) { m_model->setLocaleSelected(code, on); });
        layout->addWidget(box);
        auto *codeLabel = new QLabel(locale.locale, row);
        codeLabel->setTextFormat(Qt::PlainText);
        codeLabel->setFont(SyncSheetStyle::monospaced(TextStyle::callout()));
        codeLabel->setFixedWidth(70);
        layout->addWidget(codeLabel);
        QString badgeText;
        if (m_model->isPrimary(locale)) {
            auto *badge = new CapsuleLabel(QStringLiteral("PRIMARY"), row);
            QFont badgeFont = SyncSheetStyle::caption2();
            badgeFont.setBold(true);
            badge->setFont(badgeFont);
            badge->setColors(accent, ListingColors::withAlpha(accent, 0.18));
            badge->setPadding(5, 1);
            layout->addWidget(badge);
            badgeText = QStringLiteral("PRIMARY");
        }
        auto *name = new ElidingLabel(Qt::ElideRight, row);
        name->setFont(TextStyle::callout());
        const QString shownName = locale.appName.isEmpty() ? QStringLiteral("\u2014") : locale.appName;
        name->setFullText(shownName);
        layout->addWidget(name, 1);
        const QString tagText = ASCPullSheetModel::fieldTags(locale);
        auto *tags = new QLabel(tagText, row);
        tags->setTextFormat(Qt::PlainText);
        tags->setFont(SyncSheetStyle::caption2());
        TextStyle::makeSecondary(tags);
        layout->addWidget(tags);
        m_localeRows->addWidget(row);
        // The box starts unticked; sync() sets it from the model right after this method returns.
        m_localeBoxes.append({code, box});
        // The row as one text, for localeRowTexts(). It has four parts at all times: a locale that
        // isn't primary keeps an empty second part, as in "de-DE |  | Foo | T".
        m_localeRowTexts.append(QStringList{code, badgeText, shownName, tagText}.join(QStringLiteral(" | ")));
    }
    // Collects the spare height below the rows, so a short list stays at the top and isn't spread
    // out.
    m_localeRows->addStretch(1);
}

// Shows the placeholder at once and swaps in the icon when its download ends. An invalid address
// leaves the placeholder.
void ASCPullSheet::loadThumbnail(const QUrl &url) {
    if (url == m_thumbnailUrl) return;
    // Stored before the download starts: the syncs that follow while it runs find the same address
    // and don't start another, and the download can tell later whether it is still wanted.
    m_thumbnailUrl = url;
    m_thumbnailLoaded = false;
    m_thumbnail->setPixmap(roundedThumbnail({}, palette().color(QPalette::Window).darker(110), devicePixelRatioF()));
    if (!url.isValid()) return;
    // The thumbnail of the account in use: none is fetched once its credentials are replaced.
    auto load = [](QPointer<ASCPullSheet> self, QUrl address, AccountLease lease) -> QCoro::Task<> {
        QByteArray bytes;
        try {
            bytes = co_await self->m_model->service().downloadAsset(address, std::move(lease));
        } catch (const ASCError &) {
            // A failed download isn't reported in the status line, as the icon here is just a
            // preview of the listing.
            co_return;   // the placeholder stays
        }
        // During the wait the sheet may have been destroyed, which empties the QPointer, or
        // another listing may have put a new address in place. Without the second test a slow
        // download could overwrite the newer app's icon.
        if (!self || self->m_thumbnailUrl != address) co_return;
        const QImage image = QImage::fromData(bytes);
        // Bytes that don't decode to an image leave the placeholder too, and thumbnailShown() goes
        // on answering false.
        if (image.isNull()) co_return;
        self->m_thumbnail->setPixmap(roundedThumbnail(image, {}, self->devicePixelRatioF()));
        self->m_thumbnailLoaded = true;
    };
    // The coroutine gets what it needs as arguments, which are kept in its own frame. A capture
    // would live in the local `load`, which is gone once this method returns, before the download
    // has ended.
    QCoro::connect(load(QPointer<ASCPullSheet>(this), url, m_model->credentialsStore().credentials().lease), this, [] {});
}

// Sets the widgets from the model and the watch's state. It can run at any time and any number of
// times, so it must not itself change the model: a change signal sent from here would call it
// again.
void ASCPullSheet::sync() {
    const auto &model = *m_model;
    // Saved credentials whose key the keyring is still reading show the sheet loading, not the notice.
    using State = CredentialsWatch::State;
    const State state = m_watch->state();
    m_credentialsNotice->setVisible(state == State::missing);
    m_content->setVisible(state != State::missing);

    syncAppPicker();
    // Refreshing needs a key that has been read; with an unreadable keyring the retry button below
    // takes that part.
    m_refresh->setEnabled(state == State::ready && model.canRefresh());
    m_loading->setVisible(state == State::reading || model.isLoading());
    const auto &listing = model.listing();
    m_listingPanel->setVisible(!model.isLoading() && listing.has_value());

    if (listing) {
        m_appName->setText(listing->appName);
        m_summary->setText(listing->bundleID + QStringLiteral(" \u00B7 v") + listing->versionString + QStringLiteral(" \u00B7 ") +
                           ASCPullSheetModel::localeCount(int(listing->locales.size())));
        // The icon is fetched for the thumbnail only while its option is on and the listing has an
        // address for it. Turning the option off hides the label but keeps the loaded picture, so
        // turning it on again needs no new download.
        const bool showIcon = model.includeIcon() && listing->iconURL.has_value();
        m_thumbnail->setVisible(showIcon);
        if (showIcon) loadThumbnail(*listing->iconURL);
    }

    const bool editable = !model.isPulling();
    // In the order of the option table in build(). The loop below runs over m_options, so a box
    // without a value here would read past the end of this array.
    const bool values[] = {model.includeIcon(), model.includeScreenshots(), model.includePreviews(), model.createSiteProject()};
    for (int i = 0; i < m_options.size(); ++i) {
        // setChecked() sends `toggled` when the value changes, and that handler writes to the
        // model. Blocked, the value just read isn't sent back as if the user had chosen it.
        QSignalBlocker blocker(m_options[i]);
        m_options[i]->setChecked(values[i]);
        m_options[i]->setEnabled(editable);
    }
    // The icon option needs an address to download from.
    if (!listing || !listing->iconURL) m_options[0]->setEnabled(false);
    m_folderRow->setVisible(model.includePreviews());
    m_folder->setFullText(
        model.previewFolder() ? QDir::toNativeSeparators(*model.previewFolder()) : QStringLiteral("No folder chosen"));
    m_chooseFolder->setEnabled(editable);

    // Has to come before the loop, which ticks the boxes: new rows start unticked, and old boxes
    // are dropped here.
    rebuildLocaleRows();
    for (const auto &[code, box] : std::as_const(m_localeBoxes)) {
        QSignalBlocker blocker(box);
        box->setChecked(model.selectedLocales().contains(code));
        box->setEnabled(editable);
    }

    const bool unreadable = state == State::unreadable;
    // A keyring error takes the place of the model's own message, since nothing can be loaded
    // until the key is read.
    if (const auto status = unreadable ? std::optional(m_watch->keyringError()) : model.statusMessage()) {
        m_status->setVisible(true);
        m_status->setText(*status);
        QString symbol = QStringLiteral("info.circle");
        QColor colour = TextStyle::secondary(palette());
        // The order decides the look: something that can be retried shows as a warning even after
        // an import, then an import with problems, then a clean one in green. Any other message
        // keeps the grey info symbol.
        if (unreadable || model.canRetry()) {
            symbol = QStringLiteral("exclamationmark.triangle.fill");
            colour = ListingColors::orange(palette());
        } else if (model.didImport() && model.importHadProblems()) {
            symbol = QStringLiteral("exclamationmark.triangle.fill");
            colour = ListingColors::orange(palette());
        } else if (model.didImport()) {
            symbol = QStringLiteral("checkmark.circle.fill");
            colour = ListingColors::green(palette());
        }
        m_status->setSymbol(symbol);
        m_status->setColor(colour);
        // Kept for statusSymbol(), which reads the name back from this property.
        m_status->setProperty("symbolName", symbol);
    } else {
        m_status->setVisible(false);
    }
    // The same condition as the first warning above, so the button goes with a message that
    // reload() can act on.
    m_retry->setVisible(unreadable || model.canRetry());

    const auto progress = model.pullProgress();
    // Both are needed: a progress text left after the pull has ended isn't shown, and a pull that
    // has no text yet shows no empty line.
    m_progress->setVisible(model.isPulling() && progress.has_value());
    m_progressLabel->setText(progress.value_or(QString()));

    // Matches the refusal in reject() and closeEvent(), so the button doesn't offer what they
    // would turn down.
    m_close->setEnabled(!model.isPulling());
    m_import->setText(model.isPulling() ? QStringLiteral("Importing\u2026") : QStringLiteral("Import as new draft"));
    m_import->setEnabled(model.canImport());
}
