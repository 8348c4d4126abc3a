/*
 * Shows the digest held by the model and offers a button that starts generating one. A press only
 * launches the model's task; the result reaches the widgets through sync(), which copies the
 * model's state into them. Nothing here listens to the model, so after the constructor's own call
 * the owner has to call sync() whenever the digest or the generating state changes. m_shown holds
 * the digest drawn last, which lets repeated calls skip the rebuild.
 */
#include "competitors/views/WeeklyDigestCard.h"

#include "competitors/ActivityTexts.h"
#include "competitors/CompetitorActivityModel.h"
#include "competitors/views/CompetitorViewKit.h"
#include "search/views/ViewHelpers.h"

#include <QHBoxLayout>

#include <qcoro/qcorotask.h>

using namespace SearchViews;
using namespace CompetitorViewKit;

WeeklyDigestCard::WeeklyDigestCard(CompetitorActivityModel &model, std::function<QList<CompetitorChange>()> changes, QWidget *parent)
    : QWidget(parent), m_model(model), m_changes(std::move(changes)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    const QFont headline = TextStyle::headline();
    title->addWidget(iconLabel(QStringLiteral("sparkles"), TextStyle::accent(palette()), QFontMetrics(headline).height(), this));
    title->addWidget(textLabel(QStringLiteral("AI weekly digest"), headline, this));
    title->addStretch(1);
    // Created without a text; sync() sets the title, which depends on the model's state.
    m_generate = new QPushButton(SymbolIcon::icon(QStringLiteral("wand.and.stars")), QString(), this);
    makeProminent(m_generate);
    // The task is tied to the card as its context, so the callback is dropped if the card is
    // destroyed first. It is empty because the digest is read from the model, not from the task.
    connect(m_generate, &QPushButton::clicked, this,
            [this] { QCoro::connect(m_model.generateDigest(m_changes()), this, [] {}); });
    title->addWidget(m_generate);
    column->addLayout(title);

    m_explanation = wrapping(QStringLiteral("The on-device model reads every change from the last 7 days across all tracked "
                                            "competitors and surfaces themes you might want to act on. On-device, no data leaves "
                                            "your computer."),
                             TextStyle::caption(), this);
    TextStyle::makeSecondary(m_explanation);
    column->addWidget(m_explanation);

    m_digestArea = new QWidget(this);
    m_digestLayout = new QVBoxLayout(m_digestArea);
    m_digestLayout->setContentsMargins(0, 0, 0, 0);
    m_digestLayout->setSpacing(10);
    column->addWidget(m_digestArea);
    // Has to stay last: it uses the button, the explanation and the digest area, which must all
    // exist by then.
    sync();
}

// While a new digest is generated over an old one, the button is disabled but the old digest stays
// in view; during the first generation the explanation stays instead.
void WeeklyDigestCard::sync() {
    const auto &digest = m_model.weeklyDigest();
    m_generate->setText(ActivityTexts::digestButtonTitle(m_model.isGeneratingDigest(), digest.has_value()));
    m_generate->setEnabled(!m_model.isGeneratingDigest());
    m_explanation->setVisible(!digest);
    m_digestArea->setVisible(digest.has_value());
    // Rebuilt only when another digest arrived.
    if (digest && digest != m_shown) rebuildDigest();
    // Set after the comparison, as setting it earlier would make each new digest look already
    // drawn. An empty digest is stored too, so one that returns after being cleared is built
    // again.
    m_shown = digest;
}

// Needs the model to hold a digest, since the optional is dereferenced unchecked; sync() tests
// that before calling.
void WeeklyDigestCard::rebuildDigest() {
    removeLayoutItems(m_digestLayout);
    const auto &digest = *m_model.weeklyDigest();
    QFont italic = TextStyle::body();
    italic.setItalic(true);
    m_digestLayout->addWidget(wrapping(digest.overview, italic, m_digestArea));
    auto *columns = new QHBoxLayout;
    columns->setSpacing(14);
    const QPalette &p = palette();
    // Both panels have stretch 1 and so get equal shares of the width, each at its own height. The
    // tints follow the palette at this moment and change only with the next rebuild.
    columns->addWidget(listPanel(QStringLiteral("Take action"), QStringLiteral("checkmark.circle.fill"), tintColor(Tint::Orange, p),
                                 digest.actions, ActivityTexts::shownDigestEntries, 10, 10, m_digestArea),
                       1, Qt::AlignTop);
    columns->addWidget(listPanel(QStringLiteral("Watch"), QStringLiteral("eye.fill"), tintColor(Tint::Blue, p), digest.watchlist,
                                 ActivityTexts::shownDigestEntries, 10, 10, m_digestArea),
                       1, Qt::AlignTop);
    m_digestLayout->addLayout(columns);
}
