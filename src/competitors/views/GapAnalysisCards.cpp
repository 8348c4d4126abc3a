/*
 * Shows the gap analysis and the feature parity matrix, with the buttons that start each. The
 * prompt row and the parity card hold a reference to the compare model and read it in sync(),
 * which nothing here connects to the model's changes, so their owner has to call it after each
 * change. The buttons only call the callbacks they were given. The result card is handed its
 * analysis and rebuilds its panels in a grid that works out its own columns. The matrix is one
 * painted widget: setMatrix() measures it and paintEvent() draws from those measurements, so both
 * must wrap text with the same fonts, widths and line limits.
 */
#include "competitors/views/GapAnalysisCards.h"

#include "competitors/CompareTexts.h"
#include "competitors/CompetitorCompareModel.h"
#include "competitors/views/CompetitorViewKit.h"
#include "search/views/ViewHelpers.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QTextLayout>

using namespace SearchViews;
using namespace CompetitorViewKit;

namespace {

// The parent must not be null: its palette gives the icon's colour, read once when the line is
// built. The icon sits at the top so that it stays beside the first line when the text wraps.
QWidget *quoteLine(const QString &text, const QFont &font, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(QStringLiteral("quote.opening"), TextStyle::accent(parent->palette()), QFontMetrics(font).height(), row),
                      0, Qt::AlignTop);
    auto *label = wrapping(text, font, row);
    label->setObjectName(QStringLiteral("quote"));
    layout->addWidget(label, 1);
    return row;
}

// Columns of 280 to 380 with 14 between them, as many as fit; rows 14 apart.
class AdaptiveGrid final : public QWidget {
public:
    // The minimum decides how many columns fit but isn't a hard floor: a grid narrower than 280
    // still gets one column, as wide as the grid.
    static constexpr int minimum = 280, maximum = 380, spacing = 14;

    explicit AdaptiveGrid(QWidget *parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Items are placed only in resizeEvent(), so one added after the grid has its size waits for
    // the next resize. updateGeometry() makes the enclosing layout ask for the height again.
    void add(QWidget *item) {
        item->setParent(this);
        m_items.append(item);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // Each row counts one gap, so the one after the last row is taken off: rows of 100 and 80 give
    // 114 + 94 - 14 = 194. Without items the result would be -14, hence the floor of 0.
    int heightForWidth(int width) const override {
        int total = 0;
        for (const auto &row : rowsFor(width)) total += row.height + spacing;
        return std::max(0, total - spacing);
    }
    QSize sizeHint() const override { return {minimum, heightForWidth(minimum)}; }
    QSize minimumSizeHint() const override { return {minimum / 2, 0}; }
    // Adding one spacing to the width lets each column count as 280 + 14, though the last has no
    // gap after it: 574 gives 588 / 294 = 2 columns, 573 gives 1.
    int columnsFor(int width) const { return std::max(1, (width + spacing) / (minimum + spacing)); }

protected:
    void resizeEvent(QResizeEvent *) override {
        const int columns = columnsFor(width());
        const int cell = cellWidth(width(), columns);
        const int used = columns * cell + (columns - 1) * spacing;
        // Cells stop growing at 380, and what is left over is split between both sides: a width of
        // 500 holds one cell of 380, placed 60 from the left.
        const int left = std::max(0, (width() - used) / 2);
        int y = 0;
        // Uses the same rowsFor() as heightForWidth(), so the rows end where the height reported
        // to the layout does.
        for (const auto &row : rowsFor(width())) {
            for (qsizetype i = row.first; i < row.first + columns && i < m_items.size(); ++i)
                m_items[i]->setGeometry(left + int(i - row.first) * (cell + spacing), y, cell, row.height);
            y += row.height + spacing;
        }
    }

private:
    // One line of the grid: the index in m_items of its first item, and the height shared by its
    // cells.
    struct Row {
        qsizetype first;
        int height;
    };
    // The gaps come off before dividing: 600 with two columns gives (600 - 14) / 2 = 293.
    static int cellWidth(int width, int columns) { return std::max(1, std::min(maximum, (width - spacing * (columns - 1)) / columns)); }
    QList<Row> rowsFor(int width) const {
        const int columns = columnsFor(width);
        const int cell = cellWidth(width, columns);
        QList<Row> rows;
        // Items fill the rows in the order they were added; with five items in two columns the
        // rows start at 0, 2 and 4, and the last holds one item.
        for (qsizetype first = 0; first < m_items.size(); first += columns) {
            int height = 0;
            for (qsizetype i = first; i < first + columns && i < m_items.size(); ++i) {
                // A panel with wrapped text needs its height for this very cell width; its plain
                // size hint may assume another. The tallest item sets the height of the row.
                const int h = m_items[i]->hasHeightForWidth() ? m_items[i]->heightForWidth(cell) : m_items[i]->sizeHint().height();
                height = std::max(height, h);
            }
            rows.append({first, height});
        }
        return rows;
    }
    QList<QWidget *> m_items;
};

// A text laid out within a width, wrapping at words (or anywhere in a word
// longer than the line), at most `maxLines` lines, the last cut with "…".
struct Wrapped {
    QList<QString> lines;
    int height = 0;
};

// Used both to measure and to paint, so a cell's height matches the lines drawn in it. The width
// is in pixels, and the text is capped before layout to bound the work.
Wrapped wrap(const QString &text, const QFont &font, int width, int maxLines) {
    Wrapped wrapped;
    const QFontMetrics metrics(font);
    QTextLayout layout(text.left(4000), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (wrapped.lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The line's length is known only once it has a width, so this comes before textLength()
        // is read.
        line.setLineWidth(width);
        // Trimming drops the space at which the line broke, which would otherwise push centred
        // headings off the middle.
        wrapped.lines.append(layout.text().mid(line.textStart(), line.textLength()).trimmed());
        // When text remains after the last allowed line, that line is redone from its start to the
        // end of the text, so that eliding has something to cut and adds the "…".
        if (wrapped.lines.size() == maxLines && line.textStart() + line.textLength() < layout.text().size())
            wrapped.lines.last() = metrics.elidedText(layout.text().mid(line.textStart()).simplified(), Qt::ElideRight, width);
    }
    layout.endLayout();
    // At least one line, so that an empty name still takes up the height of a line.
    if (wrapped.lines.isEmpty()) wrapped.lines.append(QString());
    wrapped.height = int(wrapped.lines.size()) * TextStyle::lineHeight(font);
    return wrapped;
}

QFont boldCaption() {
    QFont font = TextStyle::caption();
    font.setBold(true);
    return font;
}

}

// MARK: - Prompt row

GapPromptRow::GapPromptRow(CompetitorCompareModel &model, std::function<void()> run, QWidget *parent)
    : QWidget(parent), m_model(model) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("sparkles"), TextStyle::accent(palette()), 24, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(QStringLiteral("AI gap analysis"), TextStyle::headline(), this));
    auto *line = wrapping(QStringLiteral("The on-device model reads your metadata + the competitors' data and identifies positioning "
                                         "gaps. On-device."),
                          TextStyle::caption(), this);
    TextStyle::makeSecondary(line);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    m_run = new QPushButton(SymbolIcon::icon(QStringLiteral("wand.and.stars")), QString(), this);
    makeProminent(m_run);
    // The callback must not be empty: calling an empty std::function throws.
    connect(m_run, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
    row->addWidget(m_run);
    sync();
}

// The button is disabled during an analysis, so it can't start a second one; its title also
// depends on whether a result exists already.
void GapPromptRow::sync() {
    m_run->setText(CompareTexts::runButtonTitle(m_model.isAnalyzing(), m_model.analysis().has_value()));
    m_run->setEnabled(!m_model.isAnalyzing());
}

// MARK: - Result card

GapResultCard::GapResultCard(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(14);
}

void GapResultCard::setAnalysis(const CompetitorGapAnalysis &analysis) {
    // The same analysis again keeps the present widgets instead of building them anew.
    if (m_shown == analysis) return;
    m_shown = analysis;
    removeLayoutItems(m_layout);
    QFont positioning = semibold(title3());
    positioning.setItalic(true);
    m_layout->addWidget(quoteLine(analysis.positioning, positioning, this));
    auto *grid = new AdaptiveGrid(this);
    m_grid = grid;
    const QPalette &p = palette();
    // The items are references into the analysis passed in, so this table must not outlive the
    // call.
    const struct {
        const char *title, *symbol;
        Tint tint;
        const QStringList &items;
    } sections[] = {
        {"Gaps · what they have, you don't", "exclamationmark.triangle.fill", Tint::Red, analysis.gaps},
        {"Differentiators · what you have", "star.fill", Tint::Green, analysis.differentiators},
        {"Quick wins · ship this week", "bolt.fill", Tint::Orange, analysis.quickWins},
        {"Risks · watch out", "eye.fill", Tint::Blue, analysis.risks},
    };
    for (const auto &section : sections) {
        auto *panel = listPanel(QString::fromUtf8(section.title), QString::fromLatin1(section.symbol), tintColor(section.tint, p),
                                section.items, 0, 12, 12, grid);
        panel->setObjectName(QString::fromUtf8(section.title));
        grid->add(panel);
    }
    m_layout->addWidget(grid);
}

// MARK: - Matrix

ParityMatrix::ParityMatrix(QWidget *parent) : QWidget(parent) {}

// Each column, the feature and "You" ones included, has padding on both sides: three competitors
// make (2 + 3) * 2 = 10 paddings on top of the column widths.
int ParityMatrix::matrixWidth() const {
    return featureWidth + youWidth + int(m_columns.size()) * competitorWidth + (2 + int(m_columns.size())) * 2 * cellPadding;
}

void ParityMatrix::setMatrix(const FeatureParityResult &parity, const QStringList &columns) {
    m_parity = parity;
    m_columns = columns;
    int header = QFontMetrics(boldCaption()).lineSpacing();
    // The tallest heading, at most two lines, sets the header's height; paintEvent() wraps the
    // headings the same way.
    for (const auto &name : columns) header = std::max(header, wrap(name, boldCaption(), competitorWidth, 2).height);
    m_headerHeight = header + 2 * cellPadding;
    // Holds the bottom edge of each row, measured from the top of the widget, rather than its
    // height: a header of 40 and rows of 30 and 50 give 70 and 120. The ascending order is what
    // lets paintEvent() search it.
    m_rows.clear();
    m_rows.reserve(parity.rows.size());
    int bottom = m_headerHeight;
    const QFont font = semibold(TextStyle::callout());
    for (const auto &row : parity.rows) {
        // The floor of 18 leaves room for the 16 pixel marks beside a short name.
        bottom += std::max(wrap(row.name, font, featureWidth, featureLines).height, 18) + 2 * cellPadding;
        m_rows.append(bottom);
    }
    // Comes after the columns and rows are stored, since sizeHint() is computed from both. The
    // update() that follows repaints even when the new matrix has the same size.
    setFixedSize(sizeHint());
    update();
}

QSize ParityMatrix::sizeHint() const { return {matrixWidth(), m_rows.isEmpty() ? m_headerHeight : m_rows.last()}; }

void ParityMatrix::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    QColor background = p.color(QPalette::Window).darker(104);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    painter.setBrush(background.darker(104));
    painter.drawRect(QRect(0, 0, width(), m_headerHeight));

    const int feature = featureWidth + 2 * cellPadding, you = youWidth + 2 * cellPadding, other = competitorWidth + 2 * cellPadding;
    const auto textAt = [&](const QRect &cell, const Wrapped &text, Qt::Alignment alignment, const QFont &font, const QColor &color) {
        painter.setFont(font);
        painter.setPen(color);
        const int line = TextStyle::lineHeight(font);
        // Centres the block of lines in the cell's height: a text of 20 in a cell of 50 starts 15
        // below its top.
        int y = cell.top() + (cell.height() - text.height) / 2;
        for (const auto &piece : text.lines) {
            painter.drawText(QRect(cell.left() + cellPadding, y, cell.width() - 2 * cellPadding, line), alignment | Qt::AlignVCenter, piece);
            y += line;
        }
    };
    const QFont bold = boldCaption();
    const QColor text = p.color(QPalette::WindowText);
    textAt(QRect(0, 0, feature, m_headerHeight), wrap(QStringLiteral("Feature"), bold, featureWidth, 1), Qt::AlignLeft, bold, text);
    textAt(QRect(feature, 0, you, m_headerHeight), wrap(QStringLiteral("You"), bold, youWidth, 1), Qt::AlignHCenter, bold,
           TextStyle::accent(p));
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        textAt(QRect(feature + you + int(c) * other, 0, other, m_headerHeight), wrap(m_columns[c], bold, competitorWidth, 2),
               Qt::AlignHCenter, bold, text);

    const QIcon check = SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), TextStyle::accent(p));
    const QIcon checkBlue = SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), tintColor(Tint::Blue, p));
    const QIcon minus = SymbolIcon::icon(QStringLiteral("minus"), withAlpha(TextStyle::secondary(p), 0.4));
    // Centres a 16 pixel icon in the cell: one 40 wide starting at 100 puts it at 112. When the
    // feature is absent the given icon is ignored and the faint minus is drawn.
    const auto mark = [&](int left, int width, int top, int height, bool on, const QIcon &icon) {
        const QRect box(left + (width - 16) / 2, top + (height - 16) / 2, 16, 16);
        (on ? icon : minus).paint(&painter, box);
    };
    const QFont font = semibold(TextStyle::callout());
    // Only the rows in the repainted band are drawn.
    const auto first = std::upper_bound(m_rows.begin(), m_rows.end(), event->rect().top()) - m_rows.begin();
    // The search finds the first row whose bottom lies below the band's top. With bottoms 70 and
    // 120, a band starting at 70 begins with row 1, as row 0 covers only the pixels up to 69.
    for (qsizetype r = first; r < m_rows.size(); ++r) {
        const int top = r == 0 ? m_headerHeight : m_rows[r - 1];
        // QRect::bottom() is the last pixel inside the band, so a row starting right there is
        // still drawn and the first one beyond it ends the loop.
        if (top > event->rect().bottom()) break;
        const int height = m_rows[r] - top;
        const auto &row = m_parity.rows[r];
        textAt(QRect(0, top, feature, height), wrap(row.name, font, featureWidth, featureLines), Qt::AlignLeft, font, text);
        mark(feature, you, top, height, row.inMyApp, check);
        // The feature is looked up by column number, not by name, so reordering m_columns alone
        // would put the marks under the wrong headings.
        for (qsizetype c = 0; c < m_columns.size(); ++c)
            mark(feature + you + int(c) * other, other, top, height, CompareTexts::hasFeature(row, c), checkBlue);
    }
}

// MARK: - Parity card

ParityMatrixCard::ParityMatrixCard(CompetitorCompareModel &model, std::function<void()> build, QWidget *parent)
    : QWidget(parent), m_model(model) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    const QFont headline = TextStyle::headline();
    header->setSpacing(8);
    header->addWidget(iconLabel(QStringLiteral("rectangle.grid.3x2.fill"), palette().color(QPalette::WindowText), QFontMetrics(headline).height(), this));
    header->addWidget(textLabel(QStringLiteral("Feature parity matrix"), headline, this));
    header->addStretch(1);
    m_build = new QPushButton(SymbolIcon::icon(QStringLiteral("wand.and.stars")), QString(), this);
    makeProminent(m_build);
    connect(m_build, &QPushButton::clicked, this, [build = std::move(build)] { build(); });
    header->addWidget(m_build);
    column->addLayout(header);

    m_progress = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    auto *spinner = new QProgressBar(m_progress);
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(28, 6);
    progress->addWidget(spinner);
    m_progressText = secondaryLabel(QString(), TextStyle::caption(), m_progress);
    progress->addWidget(m_progressText, 1);
    column->addWidget(m_progress);

    m_explanation = wrapping(QStringLiteral("Tolvaren downloads each competitor's screenshots, OCRs them, then asks the on-device model "
                                            "to build a ✓/✗ matrix of feature parity across the competitive set + your own "
                                            "description. Fully on-device."),
                             TextStyle::caption(), this);
    TextStyle::makeSecondary(m_explanation);
    column->addWidget(m_explanation);

    m_result = new QWidget(this);
    auto *result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(12);
    auto *insightRow = new QHBoxLayout;
    insightRow->setSpacing(8);
    QFont insightFont = title3();
    insightFont.setItalic(true);
    insightRow->addWidget(iconLabel(QStringLiteral("quote.opening"), TextStyle::accent(palette()), QFontMetrics(insightFont).height(),
                                    m_result),
                          0, Qt::AlignTop);
    m_insight = wrapping(QString(), insightFont, m_result);
    insightRow->addWidget(m_insight, 1);
    result->addLayout(insightRow);
    // The matrix has a fixed size that grows with the competitors; the scroll area keeps that
    // width from widening the whole card.
    m_scroll = new QScrollArea(m_result);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Nothing is left to scroll vertically, as sync() makes the area as tall as the matrix.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_matrix = new ParityMatrix;
    // Takes ownership of the matrix and turns its background filling on, which is why that is
    // turned off afterwards and not before.
    m_scroll->setWidget(m_matrix);
    m_matrix->setAutoFillBackground(false);   // it paints its own rounded panel
    result->addWidget(m_scroll);
    column->addWidget(m_result);
    sync();
}

void ParityMatrixCard::sync() {
    const auto &parity = m_model.parity();
    m_build->setText(CompareTexts::buildButtonTitle(m_model.isBuildingParity(), parity.has_value()));
    m_build->setEnabled(!m_model.isBuildingParity());
    const auto progress = m_model.parityProgress();
    m_progressText->setText(progress.value_or(QString()));
    m_progress->setVisible(progress.has_value());
    // The explanation gives way both to a build in progress and to a finished matrix, while the
    // matrix stays up during a rebuild as long as the model keeps its old result.
    m_explanation->setVisible(!parity && !m_model.isBuildingParity());
    m_result->setVisible(parity.has_value());
    // Measuring every row is skipped unless the result or the order of its columns differs from
    // what is shown, so sync() stays cheap on mere progress changes.
    if (parity && (parity != m_shown || m_model.parityCompetitorOrder() != m_shownColumns)) {
        m_shown = parity;
        m_shownColumns = m_model.parityCompetitorOrder();
        m_insight->setText(parity->insight.left(textLimit));
        m_matrix->setMatrix(*parity, m_shownColumns);
        // Must follow setMatrix(), which gives the matrix its new fixed height.
        m_scroll->setFixedHeight(m_matrix->height());
    }
}

// These three ask isHidden() because isVisible() is also false while a parent isn't on screen; the
// answer is thus what sync() last set, even before the card is shown.
bool ParityMatrixCard::showsProgress() const { return !m_progress->isHidden(); }
bool ParityMatrixCard::showsExplanation() const { return !m_explanation->isHidden(); }
bool ParityMatrixCard::showsMatrix() const { return !m_result->isHidden(); }
