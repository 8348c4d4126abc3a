/*
 * Turns a git log or the text recognised in two screenshots into release notes, and saves them to
 * a metadata draft on request. Inputs arrive through the setters, the image picker or the folder
 * reader, generate hands them to the AI service, and applyToWhatsNew stores the output. The slow
 * steps are coroutines that announce their start, suspend, and check that the model still exists
 * before they write to it. Inputs, drafts and run state each have their own signal.
 */
#include "marketing/ChangelogModel.h"

#include "platform/CountText.h"
#include "platform/TextUnits.h"
#include "store/ObjectStore.h"
#include "studio/ImageHelpers.h"

#include <QDateTime>
#include <QPointer>

namespace Changelog {

// Built once on first use; sourceFrom searches this list, so a source has to be in it to be found
// from its text.
const QList<ChangelogSource> &allSources() {
    static const QList<ChangelogSource> list{ChangelogSource::gitLog, ChangelogSource::screenshots};
    return list;
}

const QList<ChangelogAudience> &allAudiences() {
    static const QList<ChangelogAudience> list{ChangelogAudience::general, ChangelogAudience::power,
                                               ChangelogAudience::business, ChangelogAudience::devs};
    return list;
}

// The text serves both as a label and as the key sourceFrom compares, so each source needs a
// different one.
QString rawValue(ChangelogSource source) {
    return source == ChangelogSource::gitLog ? QStringLiteral("From git log") : QStringLiteral("From before/after screenshots");
}

QString rawValue(ChangelogAudience audience) {
    switch (audience) {
    case ChangelogAudience::general: return QStringLiteral("General users");
    case ChangelogAudience::power: return QStringLiteral("Power users");
    case ChangelogAudience::business: return QStringLiteral("Business / pro");
    case ChangelogAudience::devs: return QStringLiteral("Developers");
    }
    return {};
}

std::optional<ChangelogSource> sourceFrom(const QString &raw) {
    for (const auto source : allSources()) {
        if (rawValue(source) == raw) return source;
    }
    return std::nullopt;
}

// The match is exact, including case: "Power users" gives power, "power users" gives nothing.
std::optional<ChangelogAudience> audienceFrom(const QString &raw) {
    for (const auto audience : allAudiences()) {
        if (rawValue(audience) == raw) return audience;
    }
    return std::nullopt;
}

// Counts the lines that hold at least one character. A line is counted at its first character and
// a line break only ends it, so "a\n\nb\r\n" gives 2: the empty line adds nothing and the
// two-character break is not counted twice. A line of spaces does count.
int lineCount(const QString &text) {
    int count = 0;
    bool inLine = false;
    for (const QChar c : text) {
        const auto u = c.unicode();
        // Line feed, vertical tab, form feed and carriage return, then next line, and the Unicode
        // line and paragraph separators.
        const bool newline = (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
        if (newline) {
            inLine = false;
        } else if (!inLine) {
            inLine = true;
            ++count;
        }
    }
    return count;
}

}

ChangelogModel::ChangelogModel(ObjectStore &store, AIService *ai, GitLogReader reader, QObject *parent)
    : QObject(parent), m_store(store), m_ai(ai ? ai : new AIService(this)), m_reader(std::move(reader)) {
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::MetadataDraft) reloadDrafts();
    });
    // canGenerate depends on availability, so listeners are told to ask again.
    connect(m_ai, &AIService::availabilityChanged, this, &ChangelogModel::stateChanged);
    reloadDrafts();
}

void ChangelogModel::reloadDrafts() {
    m_drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    Q_EMIT draftsChanged();
}

// Always signals, even for an unchanged status: callers set other state, such as the running
// flags, first and rely on this one signal to announce it.
void ChangelogModel::setStatus(std::optional<QString> status) {
    m_status = std::move(status);
    Q_EMIT stateChanged();
}

void ChangelogModel::setSource(ChangelogSource value) {
    if (source == value) return;
    source = value;
    Q_EMIT inputsChanged();
}

void ChangelogModel::setGitLog(const QString &text) {
    if (gitLog == text) return;
    gitLog = text;
    Q_EMIT inputsChanged();
}

// Without a target the most recently updated draft is used. A target that is no longer in the list
// gives none instead of falling back, so the notes don't land in a draft that wasn't picked.
std::optional<MetadataDraft> ChangelogModel::applyDraft() const {
    if (m_drafts.isEmpty()) return std::nullopt;
    const PersistentId target = m_applyTarget ? *m_applyTarget : m_drafts.first().id;
    for (const auto &draft : m_drafts) {
        if (draft.id == target) return draft;
    }
    return std::nullopt;
}

bool ChangelogModel::canGenerate() const {
    if (!m_ai->availability().isAvailable()) return false;
    // Needs the recognised text of both images; having the images alone is not enough.
    if (source == ChangelogSource::screenshots) return !beforeText.isEmpty() && !afterText.isEmpty();
    // One character other than a space or tab is enough, so a log of only those two is refused.
    for (const QChar c : gitLog) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return true;
    }
    return false;
}

// Does not consult canGenerate itself. The previous output and status are cleared before the first
// signal, so nothing old is shown during the run.
QCoro::Task<> ChangelogModel::generate() {
    m_running = true;
    m_output.clear();
    setStatus(std::nullopt);
    QPointer self(this);
    try {
        QString notes;
        if (source == ChangelogSource::screenshots) {
            auto task = m_ai->releaseNotesFromScreenshots(appName, beforeText, afterText);
            notes = co_await std::move(task);
        } else {
            // The audience shapes only notes made from a log; the screenshot request has no such
            // argument.
            auto task = m_ai->releaseNotesFromGitLog(appName, gitLog, Changelog::rawValue(audience));
            notes = co_await std::move(task);
        }
        if (!self) co_return;
        m_output = notes;
        // Assigned directly instead of through setStatus, so that output, status and the cleared
        // running flag are announced together by the single signal at the end.
        m_status = QStringLiteral("Done. ") + CountText::counted(TextUnits::graphemeCount(m_output), QStringLiteral("char"), QStringLiteral("chars")) + u'.';
    } catch (const AIError &error) {
        if (!self) co_return;
        m_status = QStringLiteral("Generation failed: ") + error.description();
    }
    m_running = false;
    Q_EMIT stateChanged();
}

// The image is taken by value, since a reference could dangle once the coroutine suspends.
QCoro::Task<> ChangelogModel::pickImage(Slot slot, QImage image) {
    (slot == Slot::before ? beforeImage : afterImage) = image;
    // Announced before recognition starts, so the picture can appear at once and its text follow
    // later.
    Q_EMIT inputsChanged();
    QPointer self(this);
    try {
        auto task = ImageHelpers::recognizeText(image);
        const QString text = co_await std::move(task);
        if (!self) co_return;
        (slot == Slot::before ? beforeText : afterText) = text;
        Q_EMIT inputsChanged();
        Q_EMIT stateChanged();   // whether Generate is enabled
    } catch (const ImageToolException &error) {
        if (!self) co_return;
        setStatus(QStringLiteral("OCR failed: ") + error.description());
    }
}

// As in pickImage, the argument is a copy that outlives the caller's. The outcome waits in a local
// status until the reading flag is cleared, so one signal reports both.
QCoro::Task<> ChangelogModel::readGitLog(QString folder) {
    m_readingGitLog = true;
    Q_EMIT stateChanged();
    QPointer self(this);
    std::optional<QString> status;
    try {
        auto task = m_reader.read(folder);
        const auto result = co_await std::move(task);
        if (!self) co_return;
        // Replaces whatever log was there; on failure this is skipped and the earlier text stays.
        setGitLog(result.text);
        status = result.summary();
    } catch (const GitLogReader::Error &error) {
        if (!self) co_return;
        status = error.description();
    }
    m_readingGitLog = false;
    setStatus(status);
}

// Gathers the reasons to ask before applying and returns none when there are none or no draft to
// apply to. Both reasons can hold at once and are then joined into one question.
std::optional<QString> ChangelogModel::applyQuestion() const {
    const auto draft = applyDraft();
    if (!draft) return std::nullopt;
    QStringList parts;
    // Text identical to the output is no loss, so applying the same notes twice raises no question
    // about replacing.
    if (!draft->whatsNew.isEmpty() && draft->whatsNew != m_output) {
        parts.append(QStringLiteral("\u201c%1\u201d already has What's New text. Applying replaces it.").arg(draft->name));
    }
    // Counts graphemes, so a letter with a combining accent is one character, as in the status
    // after a run.
    const int length = TextUnits::graphemeCount(m_output);
    if (length > whatsNewLimit) {
        parts.append(QStringLiteral("These notes are %1 characters; What's New takes at most %2, so App Store Connect will refuse "
                                    "them until they are shortened.")
                         .arg(CountText::of(length), CountText::of(whatsNewLimit)));
    }
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" Apply anyway?");
}

// Applies without asking; the question is a separate call for the screen to make first.
void ChangelogModel::applyToWhatsNew() {
    const auto chosen = applyDraft();
    if (!chosen) return;
    // The record as stored now: fields another screen changed meanwhile stay.
    auto draft = m_store.fetch<MetadataDraft>(chosen->id);
    // The draft may have been deleted since the list was loaded; then nothing is saved.
    if (!draft) return;
    draft->whatsNew = m_output;
    draft->updatedAt = QDateTime::currentDateTime();   // a record's stamp: the real time
    // save returns an error only on failure, and the status then names the draft and the reason.
    if (const auto error = m_store.save(*draft)) {
        setStatus(QStringLiteral("Couldn't save \u201c") + draft->name + QStringLiteral("\u201d: ") + error->description());
        return;
    }
    setStatus(QStringLiteral("Applied to ") + draft->name + QStringLiteral(" \u2192 What's New."));
}
