// Typing into the metadata editor with 500 drafts in the store, one key at a
// time, each key waited on until the field's character counter has painted
// the new count: the subtitle (one line) and the description (a long text).
// Time per iteration is that wall time; ui_ms the UI thread's CPU time over
// the same span. The 400 ms pause before the save is not waited for.
#include "TypingProbe.h"

#include "listing/ListingField.h"
#include "listing/views/ListingFieldForm.h"
#include "listing/views/MetadataEditorView.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "ui/SidebarSelectionStore.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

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

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
