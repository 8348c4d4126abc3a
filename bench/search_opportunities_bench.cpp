// Keyword opportunities: mining 50 competitors' full listings (a name, a
// subtitle and a description of 4,000 characters each) against a draft, and
// the same run as the screen does it, reading each competitor's newest
// snapshot from a store file on a worker thread.
#include "search/KeywordOpportunity.h"
#include "search/KeywordOpportunityModel.h"

#include "store/ObjectStore.h"
#include "ui/SidebarSelectionStore.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

// A listing text of about `length` characters: sentences of 8 to 15 words
// drawn from a few hundred, some with commas, hyphens and apostrophes.
QString listingText(QRandomGenerator &random, int length) {
    // Built on the first call and kept: 40 stems × 8 endings plus 20 whole words make 340 entries.
    // Many are no real words ("moodness"), which does no harm, as the texts need variety rather
    // than sense.
    static const QStringList vocabulary = [] {
        QStringList words;
        const char *stems[] = {"habit", "track", "mood", "journal", "sleep", "focus", "plan", "daily", "routine", "goal", "streak",
                               "water", "meditat", "breath", "calm", "energy", "workout", "step", "remind", "note", "gratitude",
                               "weekly", "review", "chart", "sync", "widget", "theme", "privacy", "export", "backup", "family",
                               "budget", "timer", "coach", "insight", "pattern", "wellness", "mindful", "morning", "evening"};
        const char *endings[] = {"", "s", "er", "ing", "ed", "ful", "ly", "ness"};
        for (const char *stem : stems)
            for (const char *ending : endings) words.append(QString::fromLatin1(stem) + QString::fromLatin1(ending));
        // These bring in what the stems lack: very short words, digits, an apostrophe and hyphens,
        // so the tokenizer meets them too.
        for (const char *word : {"the", "and", "your", "with", "for", "a", "to", "of", "in", "is", "app", "best", "easy", "pro",
                                 "smart", "don't", "wi-fi", "2024", "mp3s", "all-in-one"})
            words.append(QString::fromLatin1(word));
        return words;
    }();
    QString text;
    // The extra room is for the last sentence, which can run past `length` before the cut.
    text.reserve(length + 200);
    while (text.size() < length) {
        // bounded(8) gives 0 to 7, hence 8 to 15 words.
        const int words = 8 + random.bounded(8);
        for (int i = 0; i < words; ++i) {
            QString word = vocabulary[random.bounded(int(vocabulary.size()))];
            // `word` is a copy, so the capital doesn't reach the shared vocabulary.
            if (i == 0) word[0] = word[0].toUpper();
            text += word;
            // The last word gets no separator, because the sentence's end mark follows it; between
            // words about one gap in nine has a comma.
            text += i + 1 == words ? QString() : (random.bounded(9) == 0 ? QStringLiteral(", ") : QStringLiteral(" "));
        }
        text += random.bounded(5) == 0 ? QStringLiteral("!\n") : QStringLiteral(". ");
    }
    // The loop ends with at least `length` characters, so the result has exactly that many, even
    // if the last word is cut in two.
    text.truncate(length);
    return text;
}

// The three lists run in parallel: index i is the same competitor in each, so they must be filled
// together.
struct Listings {
    QString draft;
    QList<QString> names, subtitles, descriptions;
};

// The listings are made on the first call and live until the process ends, so the benchmarks share
// one input and may keep references into it.
const Listings &fiftyListings() {
    static const Listings listings = [] {
        // The fixed seed gives the same texts from run to run, which keeps timings comparable. The
        // generator is shared, so one more or one fewer draw changes all the texts after it.
        QRandomGenerator random(2024);
        Listings l;
        // The four pieces and the three spaces between them add up to 30 + 30 + 100 + 4000 + 3 =
        // 4163 characters.
        l.draft = listingText(random, 30) + QLatin1Char(' ') + listingText(random, 30) + QLatin1Char(' ') + listingText(random, 100) +
                  QLatin1Char(' ') + listingText(random, 4000);
        for (int i = 0; i < 50; ++i) {
            l.names.append(listingText(random, 30));
            l.subtitles.append(listingText(random, 30));
            l.descriptions.append(listingText(random, 4000));
        }
        return l;
    }();
    return listings;
}

void MineFiftyCompetitors(benchmark::State &state) {
    const auto &listings = fiftyListings();
    KeywordOpportunities::MiningInput input;
    input.draftText = listings.draft;
    for (int i = 0; i < 40; ++i) input.savedTerms.append(QStringLiteral("saved term %1").arg(i));
    for (const auto &description : listings.descriptions) input.descriptions.append(description);
    // Holds the last iteration's count. The input never changes, so a different figure after a
    // code change means that the results moved, not just the time.
    qsizetype kept = 0;
    for (auto _ : state) {
        const auto results = KeywordOpportunities::mine(input);
        kept = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(MineFiftyCompetitors)->Unit(benchmark::kMillisecond);

// The token lists are created and released inside the loop, so their allocation is part of the
// time for these 4,000 characters.
void TokenizeOneDescription(benchmark::State &state) {
    const auto &text = fiftyListings().descriptions.first();
    for (auto _ : state) {
        auto tokens = KeywordOpportunities::tokenize(text);
        benchmark::DoNotOptimize(tokens.words.data());
    }
}
BENCHMARK(TokenizeOneDescription)->Unit(benchmark::kMicrosecond);

// The screen's run: competitors with a month of snapshots each in a store file;
// the UI thread's share is what it does before and after the worker.
void ScreenRunOverAStore(benchmark::State &state) {
    QTemporaryDir folder;
    ObjectStore store;
    // open() returns an error when it fails, so a true condition here means that there is no
    // store.
    if (store.open(folder.filePath(QStringLiteral("bench.sqlite")))) {
        state.SkipWithError("no store");
        return;
    }
    const auto &listings = fiftyListings();
    auto draft = MetadataDraft::create(QStringLiteral("Draft"));
    draft.appDescription = listings.draft;
    (void)store.insert(draft);
    (void)store.transaction([&]() -> std::optional<StoreError> {
        // Fills the store with 50 competitors and 50 × 31 = 1,550 snapshots in one transaction;
        // the first failed insert returns its error and ends the filling.
        for (int i = 0; i < 50; ++i) {
            auto competitor = TrackedCompetitor::create(i, QStringLiteral("com.example.%1").arg(i), listings.names[i],
                                                        QStringLiteral("us"), QStringLiteral("Seller"));
            if (auto error = store.insert(competitor)) return error;
            // Counts down from 30 to 0, so the oldest snapshot goes in first and today's last.
            for (int day = 30; day >= 0; --day) {
                CompetitorSnapshot snapshot;
                snapshot.capturedAt = QDateTime::currentDateTimeUtc().addDays(-day);
                snapshot.trackName = listings.names[i];
                // The text shifts with the day, so neighbouring snapshots differ. At day 0
                // competitor i has its own listing i; i = 45 with day 10 wraps round to listing 5.
                snapshot.appDescription = listings.descriptions[(i + day) % 50];
                snapshot.competitor = competitor.id;
                if (auto error = store.insert(snapshot)) return error;
            }
        }
        return std::nullopt;
    });
    // One model serves all iterations. Its appearance and the selection happen before the loop, so
    // the time covers the runs alone.
    KeywordOpportunityModel model(store);
    SidebarSelectionStore navigation;
    model.appear(navigation);
    model.selectAllCompetitors();
    for (auto _ : state) {
        // Turns the event loop until the run has ended, which lets the worker's answer reach this
        // thread.
        QCoro::waitFor(model.findOpportunities());
        benchmark::DoNotOptimize(model.opportunities().size());
    }
}
// Real time, since the worker thread's share doesn't show in this thread's CPU time.
BENCHMARK(ScreenRunOverAStore)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
