#pragma once

#include "store/PersistentId.h"

#include <QDialog>

#include <functional>

class Clock;
class ObjectStore;
class QWidget;

// Where the listing-sync sheets plug into the metadata editor. The import
// sheet creates a draft from a live App Store listing and reports it through
// onDraftCreated (it stays open; its own close button closes it). The push
// sheet sends a draft's locales to App Store Connect. Until a factory is set,
// the editor shows the buttons disabled with a note. Both take the editor's clock.
struct ListingSyncSheets {
    using PullFactory = std::function<QDialog *(QWidget *parent, ObjectStore &store, const Clock &clock,
                                                std::function<void(const PersistentId &draft)> onDraftCreated)>;
    using PushFactory = std::function<QDialog *(QWidget *parent, ObjectStore &store, const Clock &clock, const PersistentId &draft)>;

    PullFactory pullSheet;
    PushFactory pushSheet;

    static ListingSyncSheets &shared();
};
