// Typing into the metadata editor with 500 drafts in the store, one key at a
// time, each key waited on until the field's character counter has painted
// the new count: the subtitle (one line) and the description (a long text).
// Time per iteration is that wall time; ui_ms the UI thread's CPU time over
// the same span. The 400 ms pause before the save is not waited for.
#include "BlockMeter.h"
#include "TypingProbe.h"

#include "listing/ListingField.h"
#include "listing/views/ListingFieldForm.h"
#include "listing/views/MetadataEditorView.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "ui/SidebarSelectionStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <limits>

namespace {

// The counter of the field whose editor is `edit`: the label showing the
// field's count, nearest above the editor.
QLabel *counterOf(ListingFieldForm &form, ListingField field, QWidget *edit) {
    QLabel *best = nullptr;
    int distance = std::numeric_limits<int>::max();
    const int top = edit->mapTo(&form, QPoint(0, 0)).y();
    for (auto *label : form.findChildren<QLabel *>()) {
        if (label->text() != form.counterText(field)) continue;
        const int bottom = label->mapTo(&form, QPoint(0, label->height())).y();
        if (bottom <= top + 1 && top - bottom < distance) {
            distance = top - bottom;
            best = label;
        }
    }
    return best;
}

}

static void TypeInEditorField(benchmark::State &state) {
    const auto field = state.range(0) == 0 ? ListingField::subtitle : ListingField::appDescription;
    QTemporaryDir folder;
    ObjectStore store;
    if (auto error = store.open(folder.filePath(QStringLiteral("Tolvaren.sqlite")))) return state.SkipWithError(error->description().toStdString().c_str());
    QList<MetadataDraft> drafts;
    for (int i = 0; i < 500; ++i) {
        auto draft = MetadataDraft::create(QStringLiteral("Draft %1").arg(i));
        draft.subtitle = QStringLiteral("Plans that keep up");
        draft.appDescription = QString(3000, QLatin1Char('x'));
        drafts.append(draft);
    }
    if (store.insert(drafts)) return state.SkipWithError("the drafts couldn't be stored");
    SidebarSelectionStore navigation;
    MetadataEditorView screen(store, navigation);
    screen.resize(1200, 780);
    screen.show();
    QApplication::processEvents();
    ListingFieldForm &form = *screen.form();
    QWidget *edit = field == ListingField::subtitle ? static_cast<QWidget *>(form.lineEdit(field)) : form.textEdit(field);
    state.SetLabel(field == ListingField::subtitle ? "subtitle" : "description");
    typeInto(state, screen, edit, edit ? counterOf(form, field, edit) : nullptr);
}
BENCHMARK(TypeInEditorField)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 2,000 characters of distinct words pasted into the subtitle and then the
// keywords of a new draft (each keyword then also in the subtitle: hundreds
// of findings in the keyword check), then keys typed into the keywords.
// Reported: the wall time from each paste until the screen settles, the
// longest UI-thread block over it, and per key the time until the counter painted.
static void PasteLongTextIntoKeywords(benchmark::State &state) {
    QTemporaryDir folder;
    ObjectStore store;
    if (auto error = store.open(folder.filePath(QStringLiteral("Tolvaren.sqlite")))) return state.SkipWithError(error->description().toStdString().c_str());
    QList<MetadataDraft> drafts{MetadataDraft::create(QStringLiteral("Draft"))};
    if (store.insert(drafts)) return state.SkipWithError("the draft couldn't be stored");
    SidebarSelectionStore navigation;
    MetadataEditorView screen(store, navigation);
    screen.resize(1200, 780);
    screen.show();
    QApplication::processEvents();
    ListingFieldForm &form = *screen.form();
    QString words;
    for (int i = 0; words.size() < 2000; ++i) words += QStringLiteral("w%1 ").arg(i, 4, 10, QLatin1Char('0'));
    words.truncate(2000);
    BlockMeter meter;
    double pasteMs = 0;
    for (const auto field : {ListingField::subtitle, ListingField::keywords}) {
        QLineEdit *edit = form.lineEdit(field);
        if (!edit) return state.SkipWithError("the form has no such field");
        edit->setFocus();
        QElapsedTimer wall;
        wall.start();
        meter.start();
        edit->insert(words);
        // Settled: twenty turns in a row, 5 ms apart, that find next to nothing to do.
        for (int quiet = 0; quiet < 20;) {
            QThread::msleep(5);
            const double before = threadCpuMilliseconds();
            QCoreApplication::processEvents();
            quiet = threadCpuMilliseconds() - before < 0.5 ? quiet + 1 : 0;
        }
        pasteMs = std::max(pasteMs, wall.nsecsElapsed() / 1e6 - 100);
        meter.close();
    }
    state.counters["paste_settled_ms"] = pasteMs;
    state.counters["paste_longest_block_ms"] = meter.longest();
    QLineEdit *keywords = form.lineEdit(ListingField::keywords);
    typeInto(state, screen, keywords, counterOf(form, ListingField::keywords, keywords));
}
BENCHMARK(PasteLongTextIntoKeywords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
