/*
 * Lets the user tick storefronts and saves one term for all of them, working on a
 * MultiCountryState that belongs to the caller and outlives the sheet. Handlers change that state
 * and then call refresh(), which writes it out to the widgets; nothing is read back from them.
 * While isSaving is set, the selection is frozen and the sheet can't be dismissed; finishSave()
 * lifts this at once on failure, or just before closing on success. The cells paint themselves,
 * and share pictures and a measured column width through static caches that the warm-up steps can
 * fill ahead.
 */
#include "search/views/MultiCountrySheet.h"

#include "search/KeywordTracking.h"
#include "search/views/FlagPicture.h"
#include "ui/views/AdaptiveGridLayout.h"
#include "search/views/ViewHelpers.h"

#include "store/ObjectStore.h"
#include "ui/views/PlainLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStaticText>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace SearchViews;

namespace {

// A flag as the sheet's cells will draw it on the main screen.
FlagPicture screenFlagPicture(const QString &flag) { return FlagPicture::onScreen(flag, TextStyle::callout()); }

// A label whose text stays as set: the height each width needs is worked out
// once (a rich text's layout costs a fraction of a millisecond, and the
// sheet's layouts ask for a few widths many times as it opens).
class FixedTextLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The width is the only key, so the text must be set before the first layout: a later
    // setText() would keep the old heights, as only a font or style change clears them.
    int heightForWidth(int width) const override {
        const auto found = m_heights.constFind(width);
        if (found != m_heights.constEnd()) return *found;
        return *m_heights.insert(width, QLabel::heightForWidth(width));
    }
    // At the sheet's own width, and at least a line of it as narrow as a third of
    // that: the label's own hints lay the text out at several widths each.
    QSize sizeHint() const override { return {kWidth, heightForWidth(kWidth)}; }
    // The height is the one for the full 680, not for the 226 given as the width; a layout that
    // goes narrower has to ask heightForWidth().
    QSize minimumSizeHint() const override { return {kWidth / 3, heightForWidth(kWidth)}; }

protected:
    // The heights go before the base class handles the event, so that a layout it sets off
    // measures with the new font.
    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) m_heights.clear();
        QLabel::changeEvent(event);
    }

private:
    // The constructor's 720 less its margins of 20 on each side; change them together.
    static constexpr int kWidth = 680;   // the default sheet's width inside its margins
    mutable QHash<int, int> m_heights;
};

// One storefront cell: tick, flag, name and the "saved" mark on a rounded panel.
class StorefrontCell : public QPushButton {
public:
    StorefrontCell(const KeywordTracking::Storefront &storefront, QWidget *parent) : QPushButton(parent), m_storefront(storefront) {
        setCheckable(true);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // The button has no text of its own, as the name is only painted, so a screen reader needs
        // it from here.
        setAccessibleName(storefront.name);
    }
    void setSavedMark(bool saved) {
        m_saved = saved;
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(TextStyle::callout());
        return {180, std::max(metrics.height(), 18) + 16};
    }
    // The width that shows the longest name whole beside its "saved" mark: the
    // grid's columns are at least this wide (and at least 160).
    // Measured once a run for the font (the sheet's warm-up does it ahead).
    static int widthForEveryName() {
        // Both fonts and the pixel ratio are in the key, so a change in one of them measures again
        // instead of giving back a width that no longer fits.
        static QHash<QString, int> widths;
        const QString key = TextStyle::callout().key() + QLatin1Char('|') + caption2().key() + QLatin1Char('|') + QString::number(qApp->devicePixelRatio());
        const auto found = widths.constFind(key);
        if (found != widths.constEnd()) return *found;
        return *widths.insert(key, measureWidthForEveryName());
    }

private:
    // The rounded panel and the tick mark (filled when checked) for this cell's
    // size, state and colours, kept for every cell alike.
    QPixmap chrome() const {
        static QHash<QString, QPixmap> pictures;
        const auto accent = palette().color(QPalette::Highlight);
        const auto window = palette().color(QPalette::Window);
        const auto tickColour = palette().color(QPalette::HighlightedText);
        const auto ring = TextStyle::secondary(palette());
        const qreal ratio = devicePixelRatioF();
        // Whatever the drawing below depends on must be in this key, or cells would share a wrong
        // picture. There is no mark for a disabled cell: palette() answers for the widget's
        // present state, so a different look arrives through the colours.
        const QString key = QStringLiteral("%1x%2@%3|%4%5|%6|%7|%8|%9")
                                .arg(width())
                                .arg(height())
                                .arg(ratio)
                                .arg(isChecked() ? 'c' : 'u')
                                .arg(hasFocus() ? 'f' : 'n')
                                .arg(accent.rgba())
                                .arg(window.rgba())
                                .arg(tickColour.rgba())
                                .arg(ring.rgba());
        const auto found = pictures.constFind(key);
        if (found != pictures.constEnd()) return *found;
        // Checked before the insert, so at most 65 pictures are held. Callers have their own
        // QPixmap copy, which stays valid after the clear.
        if (pictures.size() > 64) pictures.clear();   // a palette or size change leaves old ones behind
        // Sized in device pixels, so a 180 × 36 cell at ratio 2 gets 360 × 72. With the ratio set
        // before painting, the coordinates below stay logical ones.
        QPixmap picture(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool dark = window.lightnessF() < 0.5;
        painter.setPen(hasFocus() ? QPen(accent, 1.5) : Qt::NoPen);
        // An unticked panel is a faint veil that stands out from either kind of window: white at
        // 18 of 255 (about 7%) on dark, black at 12 (about 5%) on light.
        painter.setBrush(isChecked() ? withAlpha(accent, 0.12) : (dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 12)));
        painter.drawRoundedRect(box, 8, 8);
        const QRectF inner = box.adjusted(8, 8, -8, -8);
        const qreal mark = 16;
        const QRectF circle(inner.left(), inner.center().y() - mark / 2, mark, mark);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawEllipse(circle);
            // The tick runs down from a to b and up to c. In a cell 36 high the circle spans 8.5
            // to 24.5 across and 10 to 26 down, which gives (12.7, 18.3), (15.5, 21.5) and (20.7,
            // 14.8).
            painter.setPen(QPen(tickColour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF a(circle.left() + 4.2, circle.center().y() + 0.3), b(circle.left() + 7, circle.bottom() - 4.5),
                c(circle.right() - 3.8, circle.top() + 4.8);
            painter.drawPolyline(QList<QPointF>{a, b, c});
        } else {
            painter.setPen(QPen(ring, 1.3));
            painter.setBrush(Qt::NoBrush);
            // Half the pen's 1.3, so the ring's outer edge lies where the filled circle's does and
            // the mark keeps its size when ticked.
            painter.drawEllipse(circle.adjusted(0.65, 0.65, -0.65, -0.65));
        }
        painter.end();
        return *pictures.insert(key, picture);
    }

    // Adds up the widths paintEvent() uses, so a change to its insets, gaps or pill has to be made
    // here too.
    static int measureWidthForEveryName() {
        const QFontMetrics metrics(TextStyle::callout());
        int widest = 0;
        for (const auto &row : KeywordTracking::storefrontCountries())
            widest = std::max(widest, screenFlagPicture(row.flag).advance + metrics.horizontalAdvance(row.name));
        const QFontMetrics small(caption2());
        const int markWidth = small.horizontalAdvance(QStringLiteral("saved")) + 10 + 6;
        // From the left: inset, tick, gap, flag with name, mark, right inset. The last 2 cover the
        // half pixel lost at each side and leave one spare for rounding. With a widest name of 120
        // and a mark of 44 that makes 206.
        return std::max(160, 8 + 16 + 8 + widest + markWidth + 8 + 2);
    }

public:

protected:
    // The base class isn't called, so the style draws no button of its own. The space is shared
    // out from both ends: tick and flag move the left edge inwards, the mark takes its part on the
    // right, and the name gets what remains.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The panel and its tick are alike in every cell of a state: drawn once into a picture.
        painter.drawPixmap(QPointF(0, 0), chrome());
        // These insets and the tick's size repeat those in chrome(); if they differ, the flag and
        // name no longer line up with the tick in the picture.
        QRectF inner = box.adjusted(8, 8, -8, -8);
        const qreal mark = 16;
        const QRectF circle(inner.left(), inner.center().y() - mark / 2, mark, mark);
        inner.setLeft(circle.right() + 8);

        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(TextStyle::callout());
        const QFontMetrics metrics(painter.font());
        // The Active group's colour is used whatever the cell's state, so cells disabled during a
        // save still ask for the same flag picture.
        const auto flag = FlagPicture::of(m_storefront.flag, painter.font(), devicePixelRatioF(), palette().color(QPalette::Active, QPalette::WindowText));
        // A pixmap's height is in device pixels; 40 at ratio 2 is 20 in the painter's units.
        const qreal flagHeight = flag.pixmap.height() / flag.pixmap.devicePixelRatio();
        painter.drawPixmap(QPointF(inner.left(), inner.top() + (inner.height() - flagHeight) / 2), flag.pixmap);
        inner.setLeft(inner.left() + flag.advance);

        qreal markWidth = 0;
        if (m_saved) {
            const QFont small = caption2();
            const QFontMetrics smallMetrics(small);
            const QString text = QStringLiteral("saved");
            const QSizeF size(smallMetrics.horizontalAdvance(text) + 10, smallMetrics.height() + 2);
            const QRectF pill(inner.right() - size.width(), inner.center().y() - size.height() / 2, size.width(), size.height());
            const auto green = tintColor(Tint::Green, palette());
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(green, 0.18));
            painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter.setPen(green);
            painter.setFont(small);
            painter.drawText(pill, Qt::AlignCenter, text);
            // Must be set back before the name: the check below compares painter.font(), and the
            // name would otherwise be laid out in the caption font.
            painter.setFont(TextStyle::callout());
            markWidth = size.width() + 6;
        }
        // The pill leaves its green in the pen.
        painter.setPen(palette().color(QPalette::WindowText));
        const QRectF nameBox = inner.adjusted(0, 0, -markWidth, 0);
        // The name is laid out once for its width and font, not at every paint.
        const int nameWidth = int(nameBox.width());
        // Turning the saved mark on or off needs no check of its own, since it changes the width
        // left for the name. The initial -1 makes the first paint lay the name out.
        if (nameWidth != m_nameWidth || painter.font() != m_nameFont) {
            m_nameWidth = nameWidth;
            m_nameFont = painter.font();
            m_name.setText(metrics.elidedText(m_storefront.name, Qt::ElideRight, nameWidth));
            m_name.setTextFormat(Qt::PlainText);
            m_name.prepare(QTransform(), m_nameFont);
        }
        // Static text is placed by its top left corner, not its baseline, so half the height left
        // over centres it.
        painter.drawStaticText(QPointF(nameBox.left(), nameBox.top() + (nameBox.height() - m_name.size().height()) / 2), m_name);
    }

private:
    KeywordTracking::Storefront m_storefront;
    bool m_saved = false;
    QStaticText m_name;
    int m_nameWidth = -1;
    QFont m_nameFont;
};

}

// Each step stands alone and fetches the list itself, so the steps can run on separate turns. 32
// storefronts at four to a step make eight flag steps, and with the two at the end ten.
std::vector<std::function<void()>> MultiCountrySheet::warmUpSteps() {
    constexpr qsizetype flagsPerTurn = 4;
    std::vector<std::function<void()>> steps;
    const qsizetype count = KeywordTracking::storefrontCountries().size();
    for (qsizetype first = 0; first < count; first += flagsPerTurn) {
        // The cap at count shortens the last step when the number of flags isn't a multiple of
        // four.
        steps.push_back([first, last = std::min(count, first + flagsPerTurn)] {
            const auto &rows = KeywordTracking::storefrontCountries();
            for (qsizetype i = first; i < last; ++i) screenFlagPicture(rows[i].flag);
        });
    }
    // The cells' column width (every name measured), then the bold term's font loaded.
    steps.push_back([] { StorefrontCell::widthForEveryName(); });
    // Takes the same font and cut-off width as the constructor's subtitle; the words are only a
    // sample and the result is dropped.
    steps.push_back([] { QFontMetrics(TextStyle::weighted(TextStyle::callout(), QFont::Bold)).elidedText(QStringLiteral("habit tracker"), Qt::ElideRight, 420); });
    return steps;
}

// The state is held by reference, so it must outlive the sheet. The saved codes are worked out
// once from `saved`, so the marks stay as they were at opening, even after a save.
MultiCountrySheet::MultiCountrySheet(MultiCountryState &state, ObjectStore &store, const QList<SavedKeyword> &saved, QWidget *parent)
    : QDialog(parent), m_state(state), m_store(&store), m_savedCodes(KeywordTracking::savedCountries(saved, state.insight ? state.insight->term : QString())) {
    setWindowTitle(QStringLiteral("Track across countries"));
    setMinimumSize(620, 540);
    resize(720, 560);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    const QString term = m_state.insight ? m_state.insight->term : QString();
    auto *title = textLabel(QStringLiteral("Track across countries"), TextStyle::title2(), this);
    auto *subtitle = new FixedTextLabel(this);
    subtitle->setTextFormat(Qt::RichText);
    subtitle->setWordWrap(true);
    subtitle->setFont(TextStyle::callout());
    // A term too long for a line (a word can't wrap) is cut with an ellipsis, whole in the tooltip:
    // whole, it would widen the sheet past the screen.
    const QFont bold = TextStyle::weighted(TextStyle::callout(), QFont::Bold);
    const QString shownTerm = QFontMetrics(bold).elidedText(term, Qt::ElideRight, 420);
    if (shownTerm != term) subtitle->setToolTip(term);
    // Escaped only after the cut, which could otherwise fall inside an entity. Unescaped, a term
    // such as "a<b" would be read as markup.
    subtitle->setText(QStringLiteral("Save <b>") + shownTerm.toHtmlEscaped() +
                      QStringLiteral("</b> to multiple App Store storefronts. The daily rank refresher will check your app's rank in each of them."));
    TextStyle::makeSecondary(subtitle);
    column->addWidget(title);
    column->addWidget(subtitle);

    auto *selectionRow = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("Select all"), this);
    auto *none = new QPushButton(QStringLiteral("Clear"), this);
    for (auto *link : {all, none}) {
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        tintButton(link, palette().color(QPalette::Highlight));
    }
    connect(all, &QPushButton::clicked, this, &MultiCountrySheet::selectAll);
    connect(none, &QPushButton::clicked, this, &MultiCountrySheet::clearSelection);
    m_count = secondaryLabel(QString(), TextStyle::caption(), this);
    selectionRow->addWidget(all);
    selectionRow->addWidget(none);
    selectionRow->addStretch(1);
    selectionRow->addWidget(m_count);
    column->addLayout(selectionRow);

    // Made without a parent, because setWidget() below hands it to the scroll area, which then
    // owns it and the cells in it.
    auto *grid = new QWidget;
    const int columnWidth = StorefrontCell::widthForEveryName();
    auto *cells = new AdaptiveGridLayout(columnWidth, 100'000, 8, grid);
    for (const auto &row : KeywordTracking::storefrontCountries()) {
        auto *cell = new StorefrontCell(row, grid);
        cell->setMinimumWidth(columnWidth);
        cell->setSavedMark(m_savedCodes.contains(row.code));
        // The cells are kept as plain buttons, so this property is how refresh() finds out which
        // storefront each one stands for.
        cell->setProperty("code", row.code);
        // Listens to clicked, not toggled: setChecked() in refresh() emits toggled as well, and
        // would come back here and undo the change.
        connect(cell, &QPushButton::clicked, this, [this, code = row.code] { toggle(code); });
        cells->addWidget(cell);
        m_cells.append(cell);
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(grid);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(360);
    column->addWidget(scroll, 1);

    m_status = PlainLabel::wrapping(QString(), TextStyle::callout(), this);   // may quote the store search's answer
    m_status->setWordWrap(true);
    column->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(this);
    m_save->setIcon(SymbolIcon::icon(QStringLiteral("bookmark.fill"), palette().color(QPalette::HighlightedText)));
    m_save->setDefault(true);
    makeProminent(m_save);
    connect(m_save, &QPushButton::clicked, this, &MultiCountrySheet::save);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    // The state may bring ticks and a status line from an earlier opening, so the widgets are
    // filled from it before the sheet is shown.
    refresh();
}

// remove() returns true if the code was ticked, so one call both tests and unticks. `code` has to
// come from storefrontCountries(), as it isn't checked here.
void MultiCountrySheet::toggle(const QString &code) {
    if (m_state.isSaving) return;
    if (!m_state.selection.remove(code)) m_state.selection.insert(code);
    refresh();
}

void MultiCountrySheet::selectAll() {
    // Needed although the cells are disabled during a save: the "Select all" and "Clear" buttons
    // stay enabled.
    if (m_state.isSaving) return;
    // Starting from empty leaves exactly the codes of the list, storefronts already saved among
    // them.
    m_state.selection.clear();
    for (const auto &row : KeywordTracking::storefrontCountries()) m_state.selection.insert(row.code);
    refresh();
}

void MultiCountrySheet::clearSelection() {
    if (m_state.isSaving) return;
    m_state.selection.clear();
    refresh();
}

QString MultiCountrySheet::countText() const { return QStringLiteral("%1 selected").arg(m_state.selection.size()); }
QString MultiCountrySheet::statusText() const { return m_state.status.value_or(QString()); }

// Escape and the window's close button end up here too, not just Cancel. accept() doesn't pass
// through here, so finishSave() can still close the sheet.
void MultiCountrySheet::reject() {
    if (m_state.isSaving) return;   // the sheet closes by itself once the save is done
    QDialog::reject();
}
bool MultiCountrySheet::isMarkedSaved(const QString &code) const { return m_savedCodes.contains(code); }

// Has to follow each change to the state. Calling it again without one does no harm.
void MultiCountrySheet::refresh() {
    m_count->setText(countText());
    for (auto *cell : m_cells) {
        // Also overrides the tick that Qt flips by itself on a click, so the state decides what is
        // shown.
        cell->setChecked(m_state.selection.contains(cell->property("code").toString()));
        cell->setEnabled(!m_state.isSaving);
    }
    m_save->setText(m_state.isSaving ? QStringLiteral("Saving\u2026") : KeywordTracking::multiSaveButtonTitle(int(m_state.selection.size())));
    // The same three conditions as the guard in save(); keep the two in step.
    m_save->setEnabled(!m_state.isSaving && !m_state.selection.isEmpty() && m_state.insight.has_value());
    m_cancel->setEnabled(!m_state.isSaving);
    m_status->setVisible(m_state.status.has_value());
    m_status->setText(m_state.status.value_or(QString()));
    TextStyle::setForeground(m_status, m_state.statusIsFailure ? TextStyle::failure(palette()) : tintColor(Tint::Green, palette()));
}

// The ticked codes are passed as a list copied from the set, so in no particular order. With
// `this` as the context, the result is dropped if the sheet is gone by then.
void MultiCountrySheet::save() {
    if (!m_state.insight || m_state.isSaving || m_state.selection.isEmpty()) return;
    // Set before the work starts, so a second call meets the guard above instead of starting
    // another save.
    m_state.isSaving = true;
    m_state.status.reset();
    refresh();
    // The look-ups and the commit run on a worker; the screen shows the new keywords once they are kept.
    QCoro::connect(KeywordTracking::saveInCountriesBeside(m_store, *m_state.insight, QStringList(m_state.selection.begin(), m_state.selection.end())),
                   this, [this](const KeywordTracking::MultiSaveResult &result) { finishSave(result); });
}

void MultiCountrySheet::finishSave(const KeywordTracking::MultiSaveResult &result) {
    if (result.error) {
        // Nothing was kept: say so, and leave the sheet open for another try.
        m_state.status = QStringLiteral("Couldn't save the keywords: ") + *result.error;
        m_state.statusIsFailure = true;
        // Cleared before refresh(), which then enables the cells, Save and Cancel again; the ticks
        // are still there for the next try.
        m_state.isSaving = false;
        refresh();
        return;
    }
    // isSaving stays set here on purpose of the order: refresh() shows the result while the
    // controls remain locked until the sheet closes.
    m_state.status = KeywordTracking::multiSaveStatus(result.added, result.skipped);
    m_state.statusIsFailure = false;
    refresh();
    QPointer self(this);
    // Even with a closeDelay of 0 the closing waits for a later turn of the event loop, after this
    // handler has returned.
    QTimer::singleShot(closeDelay, this, [self] {
        if (!self) return;
        // The state lives on after the sheet, so a flag left set would lock the next opening.
        self->m_state.isSaving = false;
        self->accept();
    });
}
