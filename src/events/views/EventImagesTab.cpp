/*
 * Shows the images of one localization at a time; the images model decides which localization is
 * active and what each slot holds. A picker choice, an upload or a deletion goes to that model as
 * a task, and its signals bring the view up to date by refilling the picker or by discarding the
 * slots and building them anew. Because slots are short-lived, thumbnails are cached in the tab,
 * and a download checks that tab and label still exist before touching them. Downloads run on a
 * service of the tab's own, so their limits don't affect the sheet's service.
 */
#include "events/views/EventImagesTab.h"

#include "events/EventSheetModel.h"
#include "events/views/EventWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/PlainLabel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {
// Shared by the placeholder, the finished thumbnail and the label's fixed size, so the row doesn't
// move when a download arrives.
constexpr QSize thumbnailSize(140, 80);
// 16 × 1,048,576 = 16,777,216 bytes.
constexpr qint64 thumbnailBytes = 16ll << 20;

// The thumbnail's place while it loads or when it can't: a soft rounded rectangle.
QPixmap placeholder(const QPalette &palette) {
    QPixmap pixmap(thumbnailSize);
    // A new pixmap's content is undefined; without this the corners outside the rounded shape
    // could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.color(QPalette::Mid);
    fill.setAlphaF(0.3);
    painter.setBrush(fill);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), thumbnailSize), 8, 8);
    return pixmap;
}

// Fits the whole image into the thumbnail and centres it, leaving the rest transparent. A
// 1080×1080 image becomes 80×80, drawn at x = (140 - 80) / 2 = 30, y = 0; a 1920×1080 one becomes
// 140×78, drawn at x = 0, y = 1. The rounding belongs to the 140×80 frame, so it trims the wide
// image's corners but doesn't reach the square one.
QPixmap rounded(const QImage &image) {
    QPixmap pixmap(thumbnailSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), thumbnailSize), 8, 8);
    painter.setClipPath(clip);
    const QImage fitted = image.scaled(thumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage((thumbnailSize.width() - fitted.width()) / 2, (thumbnailSize.height() - fitted.height()) / 2, fitted);
    return pixmap;
}
}

EventImagesTab::EventImagesTab(EventSheetModel &sheet, QWidget *parent)
    : QWidget(parent), m_sheet(sheet), m_model(new EventImagesModel(sheet, this)),
      m_thumbnails(new ASCService(sheet.service().baseUrl(), sheet.clock(), this)) {
    m_thumbnails->setAssetHosts(sheet.service().assetHosts());
    // Starts from the service's current limits, so those not changed here keep their values.
    ASCService::Limits limits = m_thumbnails->limits();
    limits.fileBytes = thumbnailBytes;
    limits.downloadDeadline = std::chrono::seconds(60);
    m_thumbnails->setLimits(limits);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Images"), this);
    title->setFont(TextStyle::headline());
    header->addWidget(title);
    header->addStretch(1);
    m_picker = new QComboBox(this);
    m_picker->setAccessibleName(QStringLiteral("Locale"));
    // `activated` fires only when the user picks an entry, so refilling the list in code doesn't
    // select a localization. The item's data is the localization's id; its text is the locale.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        QCoro::connect(m_model->selectLocalization(m_picker->itemData(index).toString()), this, [] {});
    });
    header->addWidget(m_picker);
    column->addLayout(header);

    m_none = new QLabel(QStringLiteral("Add a localization first \u2014 images live per locale."), this);
    m_none->setFont(TextStyle::callout());
    TextStyle::makeSecondary(m_none);
    column->addWidget(m_none);

    m_content = new QWidget(this);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(14);
    content->addWidget(EventWidgets::captionNote(
        QStringLiteral("Apple requires both a card image (1080×1080) and a detail image (1920×1080 or larger 16:9) per locale."), m_content));
    m_slots = new QVBoxLayout;
    m_slots->setSpacing(14);
    content->addLayout(m_slots);
    column->addWidget(m_content);
    column->addStretch(1);

    // The picker is refilled on each change, but the images are loaded again only when the number
    // of localizations differs. An edit to a localization's text therefore keeps the slots as they
    // are.
    connect(&m_sheet, &EventSheetModel::localizationsChanged, this, [this] {
        syncPicker();
        if (m_sheet.localizations().size() != m_localizationCount) {
            m_localizationCount = int(m_sheet.localizations().size());
            QCoro::connect(m_model->load(), this, [] {});
        }
    });
    connect(m_model, &EventImagesModel::imagesChanged, this, &EventImagesTab::syncSlots);
    connect(m_model, &EventImagesModel::loadingChanged, this, &EventImagesTab::syncSlots);
    connect(m_model, &EventImagesModel::selectionChanged, this, &EventImagesTab::syncPicker);
    syncPicker();
    syncSlots();
    // Recorded before the first load, so a later signal with the same count doesn't start a second
    // one.
    m_localizationCount = int(m_sheet.localizations().size());
    QCoro::connect(m_model->load(), this, [] {});
}

// Asks whether the line was hidden on purpose; isVisible() would also be false while the tab
// itself isn't on screen.
bool EventImagesTab::showsNoLocalizationLine() const { return !m_none->isHidden(); }
// A slot has either this button or the delete button, so for a filled slot the lookup finds
// nothing and gives a null pointer. The pointer is good only until the next syncSlots().
QPushButton *EventImagesTab::chooseButton(EventImagesModel::Kind kind) const { return m_choose.value(int(kind)); }
QPushButton *EventImagesTab::deleteButton(EventImagesModel::Kind kind) const { return m_delete.value(int(kind)); }
QString EventImagesTab::slotText(EventImagesModel::Kind kind) const { return m_texts.value(int(kind)); }

// Refills the list from the sheet and selects the model's active localization, or nothing if there
// is none. Without localizations, the hint takes the place of picker and slots.
void EventImagesTab::syncPicker() {
    const auto &list = m_sheet.localizations();
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    for (const auto &localization : list) m_picker->addItem(localization.locale, localization.id);
    const auto active = m_model->activeLocalization();
    m_picker->setCurrentIndex(active ? m_picker->findData(active->id) : -1);
    m_picker->setVisible(!list.isEmpty());
    m_none->setVisible(list.isEmpty());
    m_content->setVisible(!list.isEmpty());
}

// Takes each item out of the layout, which hands its ownership to this loop. The widgets go
// through deleteLater(), so a button whose click is still being handled outlives that handler. The
// lookup tables are cleared too, as they point into the old slots.
void EventImagesTab::syncSlots() {
    while (auto *item = m_slots->takeAt(0)) {
        if (auto *widget = item->widget()) widget->deleteLater();
        delete item;
    }
    m_choose.clear();
    m_delete.clear();
    m_texts.clear();
    for (const auto &slot : EventImagesModel::imageSlots()) m_slots->addWidget(buildSlot(slot, m_content));
}

QWidget *EventImagesTab::buildSlot(const EventImagesModel::Slot &slot, QWidget *parent) {
    auto *box = new QGroupBox(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(slot.title, box);
    QFont font = TextStyle::subheadline();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto *size = new QLabel(slot.sizeText, box);
    size->setFont(TextStyle::caption());
    TextStyle::makeSecondary(size);
    titleRow->addWidget(size);
    column->addLayout(titleRow);

    const auto image = m_model->imageOf(slot.kind);
    if (!image) {
        auto *choose = symbolButton(QStringLiteral("photo.fill"), QStringLiteral("Choose file\u2026"), box);
        // Needs no signal of its own: loadingChanged rebuilds the slots, and this condition is
        // evaluated again.
        choose->setEnabled(!m_model->isLoading() && m_model->activeLocalization().has_value());
        const auto kind = slot.kind;
        connect(choose, &QPushButton::clicked, this, [this, kind] { chooseFile(kind); });
        m_choose.insert(int(slot.kind), choose);
        auto *row = new QHBoxLayout;
        row->addWidget(choose);
        row->addStretch(1);
        column->addLayout(row);
        return box;
    }

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    if (image->imageURL) {
        auto *thumbnail = new QLabel(box);
        thumbnail->setFixedSize(thumbnailSize);
        // Set before loadThumbnail(), which replaces it at once if the picture is cached.
        thumbnail->setPixmap(placeholder(palette()));
        row->addWidget(thumbnail);
        loadThumbnail(thumbnail, *image->imageURL);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A file name of any length: cut with "…", whole in the tooltip, so the trash button stays in reach.
    auto *name = PlainLabel::eliding(image->fileName, TextStyle::callout(), box, Qt::ElideMiddle);
    texts->addWidget(name);
    auto *state = new QLabel(image->uploaded ? QStringLiteral("Uploaded") : QStringLiteral("Pending upload"), box);
    state->setFont(TextStyle::caption());
    TextStyle::setForeground(state, image->uploaded ? ListingColors::green(palette()) : ListingColors::orange(palette()));
    texts->addWidget(state);
    row->addLayout(texts, 1);
    auto *trash = new QPushButton(SymbolIcon::icon(QStringLiteral("trash"), ListingColors::red(palette())), QString(), box);
    trash->setFlat(true);
    trash->setToolTip(QStringLiteral("Delete this image"));
    // Copied into the handler, because `image` and `slot` belong to this call and the click comes
    // after it has returned.
    const auto shown = *image;
    const QString slotTitle = slot.title;
    connect(trash, &QPushButton::clicked, this, [this, shown, slotTitle] {
        EventWidgets::ask(this, EventVocabulary::deleteImageConfirmation(shown.fileName, slotTitle),
                          [this, shown] { QCoro::connect(m_model->deleteImage(shown), this, [] {}); });
    });
    row->addWidget(trash);
    column->addLayout(row);
    m_delete.insert(int(slot.kind), trash);
    // Two lines, such as "summer.png" and "Uploaded", for slotText().
    m_texts.insert(int(slot.kind), image->fileName + QLatin1Char('\n') + state->text());
    return box;
}

void EventImagesTab::loadThumbnail(QLabel *target, QUrl url) {
    const auto cached = m_thumbnailCache.constFind(url);
    if (cached != m_thumbnailCache.constEnd()) {
        target->setPixmap(*cached);
        return;
    }
    // The label may be deleted by syncSlots(), and the tab closed, while the download is under
    // way.
    QPointer<QLabel> label(target);
    QPointer<EventImagesTab> self(this);
    // The thumbnail of the account in use: none is fetched once its credentials are replaced.
    auto fetch = [](ASCService *service, QPointer<EventImagesTab> tab, QPointer<QLabel> label, QUrl url, AccountLease lease) -> QCoro::Task<> {
        QByteArray bytes;
        try {
            bytes = co_await service->downloadAsset(url, std::move(lease));
        } catch (const ASCError &) {
            co_return;   // the placeholder stays
        }
        // Nothing of the tab may be used after the wait until this check has passed.
        if (!tab) co_return;
        const QImage image = QImage::fromData(bytes);
        if (image.isNull()) co_return;
        const QPixmap pixmap = rounded(image);
        // Cached even if the label is gone, so the slot built in its place finds the picture
        // without another download.
        tab->m_thumbnailCache.insert(url, pixmap);
        if (label) label->setPixmap(pixmap);
    };
    QCoro::connect(fetch(m_thumbnails, self, label, std::move(url), m_sheet.credentialsStore().credentials().lease), this, [] {});
}

void EventImagesTab::chooseFile(EventImagesModel::Kind kind) {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Choose an image"), QString(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg)"));
    // The dialog was cancelled.
    if (path.isEmpty()) return;
    QCoro::connect(m_model->upload(path, kind), this, [] {});
}
