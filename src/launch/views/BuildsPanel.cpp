/*
 * Turns the model's builds into a column of row widgets and, beside it, a list of records saying
 * what each row shows. When the model reports a change, rebuild() throws away both the widgets and
 * the records and makes them again in the model's order, so the two stay in step. The wording, the
 * tones and the rule for promoting come from shared helper functions, while the layout is decided
 * here. Pressing a row's button only emits a signal that carries the build; whoever listens does
 * the rest.
 */
#include "launch/views/BuildsPanel.h"

#include "launch/TestFlightTexts.h"
#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/TextStyle.h"
#include "ui/views/ElidingLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace TestFlightTexts;

namespace {

// Scales the caption font, so 10 points become 9. It relies on that font being sized in points,
// because pointSizeF() is -1 for a font sized in pixels.
QFont caption2() {
    QFont font = TextStyle::caption();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

}

BuildsPanel::BuildsPanel(TestFlightModel &model, QWidget *parent)
    : CountedPanel(QStringLiteral("hammer.fill"), QStringLiteral("Recent builds"),
                   QStringLiteral("No builds uploaded for this app."), parent),
      m_model(model) {
    m_rowArea = contentArea();
    m_rowLayout = new QVBoxLayout(m_rowArea);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);

    connect(&m_model, &TestFlightModel::buildsChanged, this, &BuildsPanel::rebuild);
    // The model may hold builds already, so the first fill doesn't wait for a signal. The row
    // layout has to exist by now.
    rebuild();
}

void BuildsPanel::rebuild() {
    // takeAt() hands over only the layout item. The widget, be it a row or a divider, stays a
    // child of the row area until it is deleted too.
    while (auto *item = m_rowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The records point to promote buttons that were just deleted, so they must go in the same
    // pass.
    m_rows.clear();
    const auto &builds = m_model.builds();
    setCount(builds.size());
    // With builds a, b and c this is c, so lines follow a and b. The null string of an empty list
    // is never compared, as the loop doesn't run.
    const QString lastID = builds.isEmpty() ? QString() : builds.last().id;
    for (const auto &build : builds) {
        Row row;
        m_rowLayout->addWidget(buildRow(build, row));
        // Every row but the one of the last build's identifier ends with a divider.
        row.divider = build.id != lastID;
        if (row.divider) {
            auto *line = new QFrame(m_rowArea);
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            QPalette palette = line->palette();
            // A plain HLine is drawn in the WindowText colour, so fading that role fades the line.
            palette.setColor(QPalette::WindowText, ListingColors::withAlpha(palette.color(QPalette::WindowText), 0.3));
            line->setPalette(palette);
            m_rowLayout->addWidget(line);
        }
        m_rows.append(row);
    }
}

// Fills the record from the same strings the widgets get, so the two can't differ. A part that
// isn't shown leaves its field at the default. The caller sets the divider and stores the record.
QWidget *BuildsPanel::buildRow(const TestFlightModel::ASCBuild &build, Row &row) {
    auto *widget = new QWidget(m_rowArea);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    const QPalette &palette = widget->palette();

    const auto look = processingLook(build.processingState);
    const QColor processingColor = TestFlightStyle::color(look.tone, palette);
    row.symbol = look.symbol;
    layout->addWidget(TestFlightStyle::symbolBox(look.symbol, processingColor, 18, widget));

    auto *middle = new QVBoxLayout;
    middle->setSpacing(1);
    row.title = buildTitle(build);
    auto *title = new ElidingLabel(Qt::ElideMiddle, widget);
    // Its whole width asked for, so that it is cut only when the row has no room for it, whatever the pills under it.
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    title->setFullText(row.title);
    QFont titleFont = TextStyle::callout();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    middle->addWidget(title);

    auto *pills = new QHBoxLayout;
    pills->setSpacing(6);
    // Records the text as it adds the pill, which keeps the record in the order drawn: processing
    // state, then expired, then review.
    const auto addPill = [&](const QString &text, const QColor &color, const QFont &font) {
        pills->addWidget(TestFlightStyle::pill(text, color, 0.18, font, widget));
        row.pills.append(text);
    };
    addPill(titleCase(build.processingState), processingColor, TextStyle::caption());
    if (build.expired) addPill(QStringLiteral("Expired"), TestFlightStyle::color(Tone::red, palette), caption2());
    if (build.betaReviewState) {
        const auto review = betaReviewPill(*build.betaReviewState);
        addPill(review.label, TestFlightStyle::color(review.tone, palette), caption2());
    }
    pills->addStretch(1);
    middle->addLayout(pills);
    layout->addLayout(middle, 1);   // the room between the symbol and the dates

    auto *trailing = new QVBoxLayout;
    trailing->setSpacing(1);
    // Read once, so that the upload and expiry lines are worked out from the same moment.
    const QDateTime now = m_model.clock().now();
    if (const auto upload = uploadText(build, now)) {
        row.upload = *upload;
        auto *label = new QLabel(*upload, widget);
        label->setFont(TextStyle::caption());
        TextStyle::makeSecondary(label);
        label->setAlignment(Qt::AlignRight);
        trailing->addWidget(label);
    }
    if (const auto expiry = expiryText(build, now, m_model.clock().timeZone())) {
        row.expiry = *expiry;
        // Dereferencing the date relies on expiryText() giving a text only for a build that has an
        // expiration date.
        row.expiryColor = TestFlightStyle::color(expiryTone(daysUntil(now, *build.expirationDate, m_model.clock().timeZone())), palette);
        auto *label = new QLabel(*expiry, widget);
        QFont font = TextStyle::caption();
        font.setStyleHint(QFont::Monospace);
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), font.family()});
        label->setFont(font);
        TextStyle::setForeground(label, row.expiryColor);
        label->setAlignment(Qt::AlignRight);
        trailing->addWidget(label);
    }
    layout->addLayout(trailing);

    if (canPromote(build)) {
        row.promote = symbolButton(QStringLiteral("arrow.up.circle.fill"), QStringLiteral("Promote"), widget);
        row.promote->setToolTip(QStringLiteral("Add this build to beta groups"));
        QFont small = row.promote->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        row.promote->setFont(small);
        // The lambda holds its own copy of the build, so a later change of the model's list
        // doesn't affect what is emitted.
        connect(row.promote, &QPushButton::clicked, this, [this, build] { Q_EMIT promoteRequested(build); });
        layout->addWidget(row.promote);
    }
    return widget;
}
