/*
 * Keeps the drafts and the selected draft's locales as a snapshot of the store with pending edits
 * laid over it, and serves them as rows of text cells. An edit goes to m_edits, is laid over the
 * snapshot at once and is announced with changed(). When the store reports a change, reload()
 * fetches afresh and lays the pending edits on again. The counts of overlong cells and repeated
 * keywords are worked out on demand through value(), so they include what was just typed.
 */
#include "listing/LocalizationGridModel.h"

#include "listing/LocaleLabels.h"
#include "platform/TextUnits.h"
#include "store/ObjectStore.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Stable, so drafts with the same time keep their order and don't swap places between reloads.
void sortNewestFirst(QList<MetadataDraft> &drafts) {
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const MetadataDraft &a, const MetadataDraft &b) { return a.updatedAt > b.updatedAt; });
}

// Covers the Unicode punctuation categories but not symbols, so "c++" keeps its plus signs.
bool isPunctuation(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other: return true;
    default: return false;
    }
}

// Works on code points, so a mark outside the basic plane isn't split in two. Marks inside a word
// stay: "(e-mail)!" becomes "e-mail", and a piece made only of marks becomes empty.
QString trimmedOfPunctuation(const QString &piece) {
    auto points = piece.toUcs4();
    qsizetype begin = 0, end = points.size();
    while (begin < end && isPunctuation(points[begin])) ++begin;
    while (end > begin && isPunctuation(points[end - 1])) --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()) + begin, end - begin);
}

}

const QList<ListingField> &LocalizationGridModel::fields() {
    // Not the form's order: keywords come before promoText here.
    static const QList<ListingField> list{ListingField::appName,   ListingField::subtitle,       ListingField::keywords,
                                          ListingField::promoText, ListingField::appDescription, ListingField::whatsNew};
    return list;
}

// The limits repeat those of Listing::limit(), and isOverLimit() uses the ones here, so both have
// to change together. promoText is multi-line in the grid although Listing::isMultiline() says
// otherwise.
LocalizationGridModel::Column LocalizationGridModel::column(ListingField field) {
    switch (field) {
    case ListingField::appName: return {QStringLiteral("Name"), 30, 220, false, QStringLiteral("App name")};
    case ListingField::subtitle: return {QStringLiteral("Subtitle"), 30, 240, false, QStringLiteral("Subtitle")};
    case ListingField::keywords: return {QStringLiteral("Keywords"), 100, 280, false, QStringLiteral("keyword1,keyword2,\u2026")};
    case ListingField::promoText: return {QStringLiteral("Promo text"), 170, 280, true, QStringLiteral("Promotional text")};
    case ListingField::appDescription: return {QStringLiteral("Description"), 4000, 360, true, QStringLiteral("Description")};
    case ListingField::whatsNew: return {QStringLiteral("What's New"), 4000, 300, true, QStringLiteral("What's New in this version")};
    }
    return {};
}

int LocalizationGridModel::rowHeight() {
    int height = 0;
    for (const auto field : fields()) height = std::max(height, column(field).isMultiline ? cellHeightMultiline : cellHeight);
    return fields().isEmpty() ? cellHeight : height;
}

LocalizationGridModel::CounterTone LocalizationGridModel::counterTone(int count, int limit) {
    if (count > limit) return CounterTone::over;
    // With a limit of 30, 25 characters (0.83) are still secondary, 26 (0.87) warn, and so does
    // exactly 30. The test for a positive limit also keeps 0 out of the division.
    if (limit > 0 && double(count) / double(limit) > 0.85) return CounterTone::warning;
    return CounterTone::secondary;
}

LocalizationGridModel::LocalizationGridModel(ObjectStore &store, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock), m_edits(store, clock) {
    // addLocale() relies on this connection: it doesn't reload after its insert.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::MetadataDraft || type == ModelType::LocaleMetadata) reload();
    });
    connect(&m_edits, &ListingEdits::saveFailed, this, [this](const QString &description) { setStatus(description, true); });
    connect(&m_edits, &ListingEdits::lastErrorChanged, this, [this] {
        // Clears only an error; a message such as "Added fr-FR" stays for its own time.
        if (m_edits.lastError().isEmpty() && m_statusIsError) {
            m_statusMessage.clear();
            m_statusIsError = false;
            Q_EMIT changed();
        }
    });
    reload();
}

LocalizationGridModel::~LocalizationGridModel() { m_edits.flush(); }

void LocalizationGridModel::reload() {
    auto drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    for (auto &draft : drafts) m_edits.overlay(draft);
    // An overlay can bring a newer updatedAt than the stored one, so the order from the query may
    // no longer hold.
    sortNewestFirst(drafts);
    m_drafts = std::move(drafts);
    // Searches m_drafts, which therefore has to be assigned first.
    const auto draft = selectedDraft();
    m_locales = draft ? m_store.children<LocaleMetadata>(draft->id) : QList<LocaleMetadata>();
    for (auto &locale : m_locales) m_edits.overlay(locale);
    Q_EMIT changed();
}

void LocalizationGridModel::setSelectedDraftIDString(const QString &text) {
    // Pending edits are written before the switch, while the draft they belong to is still
    // selected.
    m_edits.flush();
    m_selectedDraftIDString = text;
    reload();
}

void LocalizationGridModel::onAppear() {
    // Pins the draft that selectedDraft() was falling back to. Left empty, the selection would
    // move to whichever draft becomes the newest. No reload is needed, as m_locales already
    // belongs to this draft.
    if (m_selectedDraftIDString.isEmpty() && !m_drafts.isEmpty()) {
        m_selectedDraftIDString = m_drafts.first().id.toString();
        Q_EMIT changed();
    }
}

std::optional<MetadataDraft> LocalizationGridModel::selectedDraft() const {
    for (const auto &draft : m_drafts)
        if (draft.id.toString() == m_selectedDraftIDString) return draft;
    // An empty id, or one whose draft no longer exists, falls back to the newest draft.
    if (m_drafts.isEmpty()) return std::nullopt;
    return m_drafts.first();
}

QList<LocalizationGridModel::LocaleRow> LocalizationGridModel::rows(const MetadataDraft &draft,
                                                                    const QList<LocaleMetadata> &locales) {
    auto sorted = locales;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LocaleMetadata &a, const LocaleMetadata &b) { return Listing::codePointLess(a.locale, b.locale); });
    // The primary locale leads whatever its code: a draft in ja with fr-FR and de-DE gives ja,
    // de-DE, fr-FR. Its missing entry is what sends value() and setValue() to the draft.
    QList<LocaleRow> result{{draft.locale, std::nullopt}};
    for (const auto &locale : sorted) result.append({locale.locale, locale});
    return result;
}

QList<LocalizationGridModel::LocaleRow> LocalizationGridModel::rows() const {
    const auto draft = selectedDraft();
    return draft ? rows(*draft, m_locales) : QList<LocaleRow>();
}

QString LocalizationGridModel::value(ListingField field, const LocaleRow &row) const {
    if (row.entry) {
        // The row may be older than the snapshot, so the current text is looked up by id. The
        // row's own copy serves only when the locale is no longer there.
        for (const auto &locale : m_locales)
            if (locale.id == row.entry->id) return Listing::value(locale, field);
        return Listing::value(*row.entry, field);
    }
    const auto draft = selectedDraft();
    return draft ? Listing::value(*draft, field) : QString();
}

void LocalizationGridModel::setValue(ListingField field, const LocaleRow &row, const QString &text) {
    if (row.entry) {
        // A further locale's cell stamps only that locale: the draft keeps its place in the picker.
        m_edits.setLocaleField(row.entry->id, field, text, std::nullopt);
        // Updates the snapshot in place, which spares a fetch from the store on each edit.
        for (auto &locale : m_locales)
            if (locale.id == row.entry->id) m_edits.overlay(locale);
    } else {
        const auto draft = selectedDraft();
        if (!draft) return;
        m_edits.setDraftField(draft->id, field, text);
        for (auto &each : m_drafts)
            if (each.id == draft->id) m_edits.overlay(each);
        // The overlaid edit can carry a newer time, so the draft may have to move up in the list.
        sortNewestFirst(m_drafts);
    }
    Q_EMIT changed();
}

bool LocalizationGridModel::isOverLimit(ListingField field, const LocaleRow &row) const {
    return Listing::length(value(field, row)) > column(field).limit;
}

QString LocalizationGridModel::cellKey(const LocaleRow &row, ListingField field) {
    // Indexed by the enum's value, so the names must follow the declaration order of ListingField
    // and not that of fields(). Keywords has the value 3, and its cell in the de-DE row gets
    // "de-DE.keywords".
    static const char *names[] = {"appName", "subtitle", "promoText", "keywords", "appDescription", "whatsNew"};
    return row.locale + QLatin1Char('.') + QLatin1String(names[int(field)]);
}

QSet<QString> LocalizationGridModel::keywordTokens(const QString &text) {
    static const QRegularExpression separators(QStringLiteral("[ ,;\\n\\t]"));
    QSet<QString> tokens;
    for (const auto &piece : text.split(separators)) {
        // Composed form makes an accented letter equal whether it was typed as one code point or
        // as a letter plus an accent.
        const QString word = trimmedOfPunctuation(piece).normalized(QString::NormalizationForm_C);
        // Drops words of one or two characters, and with them the empty pieces that a comma
        // followed by a space leaves.
        if (TextUnits::graphemeCount(word) > 2) tokens.insert(word);
    }
    return tokens;
}

int LocalizationGridModel::wastedKeywordCount(const QString &keywords, const QString &appName, const QString &subtitle) {
    // Lower case on both sides makes the match ignore case, and the space keeps the name's last
    // word apart from the subtitle's first. "Photo Editor" and "Fast & Simple" against
    // "photo,editor,photo,camera" give 2, since a repeated keyword is one token.
    const auto nameTokens = keywordTokens((appName + QLatin1Char(' ') + subtitle).toLower());
    int count = 0;
    for (const auto &token : keywordTokens(keywords.toLower()))
        if (nameTokens.contains(token)) ++count;
    return count;
}

int LocalizationGridModel::wastedKeywordCount(const LocaleRow &row) const {
    return wastedKeywordCount(value(ListingField::keywords, row), value(ListingField::appName, row),
                              value(ListingField::subtitle, row));
}

// Counts cells, not rows: a locale whose name and subtitle are both too long adds 2.
int LocalizationGridModel::overBudgetCount() const {
    int count = 0;
    for (const auto &row : rows())
        for (const auto field : fields())
            if (isOverLimit(field, row)) ++count;
    return count;
}

int LocalizationGridModel::wastedKeywordWords() const {
    int count = 0;
    // Each locale is compared with its own name and subtitle, so a word repeated in three locales
    // counts three times.
    for (const auto &row : rows()) count += wastedKeywordCount(row);
    return count;
}

bool LocalizationGridModel::hasLocale(const QString &code, const MetadataDraft &draft, const QList<LocaleMetadata> &locales) {
    // The draft's own locale has no LocaleMetadata among the others, so it is tested separately.
    if (draft.locale == code) return true;
    return std::any_of(locales.begin(), locales.end(), [&](const LocaleMetadata &locale) { return locale.locale == code; });
}

bool LocalizationGridModel::hasLocale(const QString &code) const {
    const auto draft = selectedDraft();
    return draft && hasLocale(code, *draft, m_locales);
}

void LocalizationGridModel::addLocale(const QString &code) {
    const auto draft = selectedDraft();
    // A second entry for the same code would give two rows that share their cellKey() values.
    if (!draft || hasLocale(code)) return;
    m_edits.flush();
    auto entry = LocaleMetadata::create(code);
    entry.updatedAt = m_clock.now();
    entry.draft = draft->id;
    if (auto error = m_store.insert(entry)) {
        setStatus(QStringLiteral("Couldn't add ") + code + QStringLiteral(": ") + error->description(), true);
        return;
    }
    setStatus(QStringLiteral("Added ") + code, false);
}

void LocalizationGridModel::setStatus(const QString &message, bool isError) {
    m_statusMessage = message;
    m_statusIsError = isError;
    Q_EMIT changed();
    // A failure stays until something replaces it or a later save succeeds.
    if (isError) return;
    // Each message stays for its full time; an older timer never clears a newer message.
    QPointer<LocalizationGridModel> self(this);
    // Passing this as the context makes Qt drop the call when the model is destroyed first.
    QTimer::singleShot(m_statusDuration, this, [self, message] {
        if (!self || self->m_statusMessage != message) return;
        self->m_statusMessage.clear();
        Q_EMIT self->changed();
    });
}
