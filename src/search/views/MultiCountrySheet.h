#pragma once

#include "search/KeywordInsight.h"
#include "search/KeywordTracking.h"
#include "store/SavedKeyword.h"

#include <QDialog>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

class ObjectStore;
class QLabel;
class QPushButton;

// What the research screen keeps for the multi-country sheet between openings:
// the result it saves, the ticked storefronts, whether a save runs and the
// line the last save left.
struct MultiCountryState {
    std::optional<KeywordInsight> insight;
    QSet<QString> selection;
    bool isSaving = false;
    std::optional<QString> status;
    bool statusIsFailure = false;
};

// Saves one researched term for many storefronts at once: 32 storefronts to
// tick ("saved" marks those the term is already saved for), then one new
// saved keyword per ticked storefront not saved yet.
class MultiCountrySheet : public QDialog {
    Q_OBJECT
public:
    // What the sheet's first opening would otherwise pay within its first
    // frame, once a run: its storefront flags, drawn a few to a turn (the
    // screen runs them on idle turns once it shows a result to save).
    static std::vector<std::function<void()>> warmUpSteps();

    // `saved`: the screen's saved keywords, which give the "saved" marks.
    MultiCountrySheet(MultiCountryState &state, ObjectStore &store, const QList<SavedKeyword> &saved, QWidget *parent = nullptr);

    // Ticks or unticks a storefront, as a click on its cell does.
    void toggle(const QString &code);
    void selectAll();
    void clearSelection();
    // Saves the ticked storefronts on a worker thread, then shows the result
    // line and closes (the screen keeps the line). A failed save stays open
    // with its reason, for another try or Cancel.
    void save();

    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString countText() const;
    QString statusText() const;
    bool isMarkedSaved(const QString &code) const;

    std::chrono::milliseconds closeDelay{0};

public Q_SLOTS:
    void reject() override;

private:
    void refresh();
    void finishSave(const KeywordTracking::MultiSaveResult &result);

    MultiCountryState &m_state;
    QPointer<ObjectStore> m_store;
    QLabel *m_count;
    QLabel *m_status;
    QPushButton *m_save;
    QPushButton *m_cancel;
    QList<QPushButton *> m_cells;
    QSet<QString> m_savedCodes;
};
