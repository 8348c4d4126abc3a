/*
 * Builds a calculator page that prices a subscription per territory and can write the result out
 * as CSV. The controls write their value into one shared m_inputs, and each change then runs
 * refresh(), which recomputes the row texts through the PriceMultipliers functions; the arithmetic
 * lives there, not here. The table's labels are created once, in the order of PM::territories(),
 * and are matched to their territory by index from then on. The export computes its bytes from the
 * same m_inputs rather than reading the labels. The constructor builds the controls, the table and
 * the explainer first, then fills the empty cells with a first refresh().
 */
#include "pricing/views/PriceMultipliersView.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "pricing/views/PricingWidgets.h"
#include "ui/GlassCard.h"
#include "ui/TextStyle.h"
#include "ui/ToggleSwitch.h"
#include "ui/views/NumberField.h"
#include "ui/views/StatusLine.h"
#include "ui/views/FlowLayout.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

using namespace AnalyticsWidgets;
namespace PM = PriceMultipliers;

namespace {

// Makes an empty table label whose text is set later. The width is fixed because each table line
// is a layout of its own, so nothing else would keep a column equally wide from one line to the
// next.
QLabel *cell(const QFont &font, int width, Qt::Alignment alignment, QWidget *parent) {
    auto *label = text(QString(), font, parent);
    label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

}

PriceMultipliersView::PriceMultipliersView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("priceMultipliersView"));
    setWindowTitle(QStringLiteral("Price Multipliers"));
    // This default is a modal file dialog, which returns an empty path when cancelled;
    // setSavePanel() replaces it completely. The lambda captures this, so the dialog opens with
    // the view as its parent.
    m_savePanel = [this](const QString &proposed) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), proposed,
                                            QStringLiteral("Comma-separated text (*.csv)"));
    };
    auto *column = makeScaffold(this, 16);
    auto *content = column->parentWidget();
    content->setMaximumWidth(1100 + 48);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(text(QStringLiteral("Price Multipliers"), TextStyle::largeTitle(), content));
    auto *subtitle = secondary(
        QStringLiteral("Set subscription prices that match local purchasing power. Apple's default tier auto-conversion charges "
                       "Vietnam the same USD as San Francisco \u2014 it both leaves money on the table in rich markets and prices "
                       "you out of poor ones. Pick a strategy below; Tolvaren computes a per-territory price."),
        TextStyle::body(), content);
    subtitle->setWordWrap(true);
    header->addWidget(subtitle);
    column->addLayout(header);

    // Each builder appends its card to content's layout, so the order of these calls is the order
    // on screen from top to bottom.
    buildControls(content);
    buildTable(content);
    buildExplainer(content);
    column->addStretch(1);
    // Must follow buildTable(), which creates the row labels without values; until m_rows is
    // filled, refresh() has nothing to write to.
    refresh();
}

// Creates the input widgets and the status line. Each input gets its starting content before its
// signal is connected, so setting it up neither writes to m_inputs nor triggers a refresh; after
// that, each handler stores its one field and refreshes the table.
void PriceMultipliersView::buildControls(QWidget *content) {
    auto *card = AnalyticsWidgets::card(14, 0, content);
    // Four groups that wrap into further rows in a narrow window.
    auto *row = new FlowLayout(nullptr, 16);
    // Wraps a group's layout in a widget of its own, so the flow layout moves a caption and its
    // field to the next row together. The box takes ownership of the layout passed in.
    const auto group = [card, row](QLayout *layout) {
        auto *box = new QWidget(card);
        layout->setContentsMargins(0, 0, 0, 0);
        box->setLayout(layout);
        row->addWidget(box);
    };

    auto *baseColumn = new QVBoxLayout;
    baseColumn->setSpacing(4);
    baseColumn->addWidget(text(QStringLiteral("Base price (USD)"), TextStyle::semibold(TextStyle::caption()), card));
    m_base = new NumberField(2, card);
    m_base->setUnits({QStringLiteral("$"), QStringLiteral("US$"), QStringLiteral("USD")});   // "$12.50" is a base price too
    // The range takes in zero and negative amounts, so the price, text and CSV functions can be
    // handed them too.
    m_base->setRange(-1'000'000'000, 1'000'000'000);
    m_base->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_base->setFixedWidth(100);
    m_base->setValue(m_inputs.baseUSD);
    m_base->setAccessibleName(QStringLiteral("Base price (USD)"));
    connect(m_base, &NumberField::valueChanged, this, [this](double value) {
        m_inputs.baseUSD = value;
        refresh();
    });
    baseColumn->addWidget(m_base);
    group(baseColumn);

    auto *strategyColumn = new QVBoxLayout;
    strategyColumn->setSpacing(4);
    strategyColumn->addWidget(text(QStringLiteral("Strategy"), TextStyle::semibold(TextStyle::caption()), card));
    m_strategy = new QComboBox(card);
    m_strategy->setFixedWidth(280);
    for (const auto strategy : PM::allStrategies()) m_strategy->addItem(PM::label(strategy), PM::rawValue(strategy));
    m_strategy->setAccessibleName(QStringLiteral("Strategy"));
    // The items were added in the order of PM::allStrategies(), so the index finds the strategy
    // directly and the stored item data isn't consulted. A combo box reports -1 when nothing is
    // selected, which setInputs() causes for a strategy missing from that list; at(-1) would be
    // out of bounds, so m_inputs is then left alone.
    connect(m_strategy, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        m_inputs.strategy = PM::allStrategies().at(index);
        refresh();
    });
    strategyColumn->addWidget(m_strategy);
    group(strategyColumn);

    const QString vatTip = QStringLiteral("Add the local VAT / GST / sales-tax rate on top of the multiplier so your net proceeds "
                                          "stay constant across territories.");
    auto *vatRow = new QHBoxLayout;
    m_vat = new ToggleSwitch(card);
    m_vat->setCheckable(true);
    m_vat->setToolTip(vatTip);
    m_vat->setAccessibleName(QStringLiteral("Add local VAT"));
    connect(m_vat, &ToggleSwitch::toggled, this, [this](bool on) {
        m_inputs.includeVAT = on;
        refresh();
    });
    vatRow->addWidget(m_vat);
    auto *vatLabel = text(QStringLiteral("Add local VAT"), TextStyle::body(), card);
    vatLabel->setToolTip(vatTip);
    vatRow->addWidget(vatLabel);
    group(vatRow);

    auto *exportRow = new QHBoxLayout;

    m_export = symbolButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export CSV"), card);
    makeProminent(m_export);
    connect(m_export, &QPushButton::clicked, this, &PriceMultipliersView::exportCSV);
    exportRow->addWidget(m_export);
    // setStatusMessage() derives its pixmap size from the same caption font height, so the mark
    // keeps its size when it is swapped. Change both together.
    const int iconSize = QFontMetrics(TextStyle::caption()).height();
    m_statusIcon = PricingWidgets::symbolLabel(QStringLiteral("checkmark.circle.fill"), Tint::green(), iconSize, card);
    exportRow->addWidget(m_statusIcon);
    m_status = secondary(QString(), TextStyle::caption(), card);
    exportRow->addWidget(m_status);
    group(exportRow);
    card->contentLayout()->setContentsMargins(14, 14, 14, 14);
    card->contentLayout()->addLayout(row);
    // A typed base price that isn't taken says why, under the controls.
    card->contentLayout()->addWidget(NumberField::problemLine(m_base, card));
    content->layout()->addWidget(card);
    // Needs both status labels to exist, so it comes last. The empty message hides them until an
    // export has something to report.
    setStatusMessage(QString());
}

// Creates the header and one line per territory, and records in m_rows the labels that refresh()
// and rowTexts() use. It is meant to run once, as it appends to m_rows without clearing it.
void PriceMultipliersView::buildTable(QWidget *content) {
    auto *card = AnalyticsWidgets::card(14, 0, content);
    const auto headerRow = [card](const QStringList &titles) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(14, 6, 14, 6);
        // One width per title, so a sixth title would read past the end of the array. The
        // territory rows below repeat 170, 90, 130, 95 and 100 as literals, so a changed width has
        // to be changed in both places.
        const int widths[] = {170, 90, 130, 95, 100};
        QFont font = TextStyle::caption();
        font.setWeight(QFont::Bold);
        for (int i = 0; i < titles.size(); ++i) {
            auto *label = cell(font, widths[i], i == 0 ? Qt::AlignLeft : Qt::AlignRight, card);
            label->setText(titles[i]);
            TextStyle::makeSecondary(label);
            row->addWidget(label);
        }
        row->addStretch(1);
        return row;
    };
    card->contentLayout()->addLayout(
        headerRow({QStringLiteral("TERRITORY"), QStringLiteral("MULTIPLIER"), QStringLiteral("LOCAL PRICE"),
                   QStringLiteral("USD EQUIV"), QStringLiteral("APPLE TIER")}));
    card->contentLayout()->addWidget(divider(0.4, card));

    const QFont callout = TextStyle::callout();
    // No territory may be skipped or reordered here: refresh() pairs m_rows[i] with
    // territories()[i], and a gap would put every later price beside the wrong name. Flag, name
    // and code are set now and don't change afterwards.
    for (const auto &territory : PM::territories()) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(14, 6, 14, 6);
        line->setSpacing(0);
        auto *name = new QWidget(card);
        name->setFixedWidth(170);
        auto *nameRow = new QHBoxLayout(name);
        nameRow->setContentsMargins(0, 0, 0, 0);
        nameRow->setSpacing(6);
        nameRow->addWidget(text(territory.flag(), callout, name));
        auto *territoryName = text(territory.name, callout, name);
        nameRow->addWidget(territoryName);
        QFont mono = TextStyle::caption();
        mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
        // The hint lets Qt choose another fixed-width font where the named family isn't installed.
        mono.setStyleHint(QFont::Monospace);
        auto *code = secondary(territory.code, mono, name);
        nameRow->addWidget(code);
        nameRow->addStretch(1);
        line->addWidget(name);
        // The fields follow the order of Row's declaration: territory, multiplier, local, usd,
        // tier. The tier starts as null and is filled in below, before the row is appended.
        Row row{territoryName, cell(monospaceDigits(TextStyle::caption()), 90, Qt::AlignRight, card),
                cell(monospaceDigits(TextStyle::semibold(callout)), 130, Qt::AlignRight, card),
                cell(monospaceDigits(callout), 95, Qt::AlignRight, card), nullptr};
        TextStyle::makeSecondary(row.multiplier);
        TextStyle::makeSecondary(row.usd);
        auto *tier = new CapsuleLabel(QString(), card);
        QFont tierFont = TextStyle::semibold(TextStyle::caption());
        tier->setFont(tierFont);
        const QColor accent = TextStyle::accent(palette());
        tier->setColors(accent, ListingColors::withAlpha(accent, 0.12));
        tier->setPadding(6, 2);
        // The box holds the column's width while the stretch pushes the capsule to its right edge,
        // so the capsule can stay as wide as its own text instead of filling all 100 pixels.
        auto *tierBox = new QWidget(card);
        tierBox->setFixedWidth(100);
        auto *tierRow = new QHBoxLayout(tierBox);
        tierRow->setContentsMargins(0, 0, 0, 0);
        tierRow->addStretch(1);
        tierRow->addWidget(tier);
        row.tier = tier;
        line->addWidget(row.multiplier);
        line->addWidget(row.local);
        line->addWidget(row.usd);
        line->addWidget(tierBox);
        line->addStretch(1);
        card->contentLayout()->addLayout(line);
        card->contentLayout()->addWidget(divider(0.3, card));
        m_rows.append(row);
    }
    content->layout()->addWidget(card);
}

// Adds fixed help text. It keeps no pointers to its labels, so a change of inputs never touches
// this card. The paragraphs use Markdown for their bold lead-ins, while the closing note is plain
// text.
void PriceMultipliersView::buildExplainer(QWidget *content) {
    auto *card = AnalyticsWidgets::card(14, 6, content);
    card->contentLayout()->setContentsMargins(14, 14, 14, 14);
    QFont title = TextStyle::caption();
    title.setWeight(QFont::Bold);
    card->contentLayout()->addWidget(
        iconText(QStringLiteral("info.circle"), QStringLiteral("How each strategy works"), title, TextStyle::secondary(palette()), card));
    const QStringList paragraphs{
        QStringLiteral("**PPP** uses World Bank Purchasing Power Parity data \u2014 a globally-recognised conversion factor that "
                       "adjusts USD for what it actually buys locally. The rigorous default."),
        QStringLiteral("**Big Mac Index** is The Economist's folksy proxy for PPP \u2014 the price of a Big Mac in each country "
                       "relative to the US. Less precise than PPP but transparent."),
        QStringLiteral("**Netflix Index** uses what Netflix actually charges for the Standard plan in each country \u2014 "
                       "battle-tested against a real subscription product at massive scale. Recommended if you're brand new to "
                       "international pricing."),
        QStringLiteral("**Add local VAT** layers each territory's sales-tax rate on top so your net-of-tax proceeds are roughly "
                       "constant \u2014 Apple already deducts VAT before paying you out. Turn this on if you're pricing for net "
                       "consistency rather than headline-price consistency."),
    };
    for (const auto &paragraph : paragraphs) {
        auto *label = PricingWidgets::markdown(paragraph, card);
        label->setFont(TextStyle::caption());
        TextStyle::makeSecondary(label);
        card->contentLayout()->addWidget(label);
    }
    auto *note = secondary(QStringLiteral("Multipliers are normalised to US = 1.0. Apple price tiers are an approximate match \u2014 "
                                          "paste the local-currency column into ASC's Subscription Pricing matrix for an exact pick."),
                           TextStyle::caption(), card);
    note->setWordWrap(true);
    card->contentLayout()->addWidget(note);
    content->layout()->addWidget(card);
}

// Stores the whole set first because each setter below may emit a change and refresh the table at
// once; with m_inputs already replaced, those refreshes don't mix old and new settings. Whatever
// price the field emits is written back to baseUSD.
void PriceMultipliersView::setInputs(const PM::Inputs &inputs) {
    m_inputs = inputs;
    m_base->setValue(inputs.baseUSD);
    m_strategy->setCurrentIndex(int(PM::allStrategies().indexOf(inputs.strategy)));
    m_vat->setChecked(inputs.includeVAT);
    // Widgets that already hold the new value emit nothing, so the table is refreshed here in any
    // case.
    refresh();
}

// Rewrites the four computed cells of each row from m_inputs. One suggested price per territory
// feeds the local price, the USD text and the tier, so these three always agree. The multiplier
// cell depends on the strategy alone: changing the base price or the VAT switch leaves it as it
// is.
void PriceMultipliersView::refresh() {
    const auto &territories = PM::territories();
    for (int i = 0; i < m_rows.size(); ++i) {
        const auto &territory = territories[i];
        const double suggested = PM::suggestedPrice(territory, m_inputs);
        m_rows[i].multiplier->setText(PM::multiplierText(territory.multiplier(m_inputs.strategy)));
        m_rows[i].local->setText(PM::localPriceText(territory, suggested));
        m_rows[i].usd->setText(PM::usdText(suggested));
        m_rows[i].tier->setText(QStringLiteral("Tier ") + QString::number(PM::approxAppleTier(suggested)));
        // The capsule's width follows its text, for instance from "Tier 9" to "Tier 10", so the
        // layout is told to ask for its size again.
        m_rows[i].tier->updateGeometry();
    }
}

// Reads the labels themselves, so it returns what is displayed rather than a fresh calculation.
// The territory text is the name without flag or code, and row must be a valid index into m_rows.
PriceMultipliersView::RowTexts PriceMultipliersView::rowTexts(int row) const {
    const auto &r = m_rows.at(row);
    return {r.territory->text(), r.multiplier->text(), r.local->text(), r.usd->text(), r.tier->text()};
}

// Keeps the stored message, the failure flag, the mark and the text in step, so status changes
// should go through here. An empty message hides mark and text together, and with the default
// argument it also resets the failure flag.
void PriceMultipliersView::setStatusMessage(const QString &message, bool failed) {
    m_statusMessage = message;
    m_statusFailed = failed;
    // A failure never shows with the success mark.
    const int size = QFontMetrics(TextStyle::caption()).height();
    m_statusIcon->setPixmap(PricingWidgets::symbol(failed ? QStringLiteral("exclamationmark.triangle.fill")
                                                          : QStringLiteral("checkmark.circle.fill"),
                                                   failed ? Tint::red() : Tint::green())
                                .pixmap(size, size));
    m_status->setText(message);
    m_status->setHidden(message.isEmpty());
    m_statusIcon->setHidden(message.isEmpty());
}

void PriceMultipliersView::exportCSV() {
    // Taken before the dialog opens, so the file holds the inputs as they were when the export
    // began.
    const QByteArray bytes = PM::csv(m_inputs);
    const QString path = m_savePanel ? m_savePanel(PM::proposedFileName(m_inputs.strategy)) : QString();
    // A cancelled dialog and an unset save panel both end here, leaving any earlier status message
    // as it was.
    if (path.isEmpty()) return;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit(). The chain
    // stops at the first failure, so after a failed open or a short write nothing is committed and
    // an existing file keeps its old content.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        setStatusMessage(QStringLiteral("Export failed"), true);
        return;
    }
    setStatusMessage(QStringLiteral("Exported ") + QFileInfo(path).fileName());
    // Each export clears whatever "Exported …" message shows three seconds later.
    QTimer::singleShot(3000, this, [this] {
        // "Export failed" doesn't begin with "Exported", so a failure stays visible until a later
        // export replaces it. The prefix here must match the success text set above.
        if (m_statusMessage.startsWith(QStringLiteral("Exported"))) setStatusMessage(QString());
    });
}
