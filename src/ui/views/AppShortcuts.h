#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>

class QAction;
class QWidget;

// The app-wide shortcuts: Ctrl+Q quits, Ctrl+, opens the settings, F1 (and
// Ctrl+?) the help. Each window of the app carries them (the main window in
// its menus, the others through addTo()), each active while its window is, so
// they work from whichever window is in front and never compete.
namespace AppShortcuts {

struct Handlers {
    std::function<void()> quit;
    std::function<void()> openSettings;
    std::function<void()> openHelp;
    // Ctrl+Q from a sheet asks this before any sheet closes: whether the app
    // may quit, asking the user what it must (writes not confirmed). False
    // leaves every sheet as it was.
    std::function<bool()> mayQuit;
    // A sheet still at work didn't close: true keeps the app (the quit is
    // taken back and the sheet says why), false quits all the same.
    std::function<bool()> sheetHolds;
};
// What the shortcuts do; the app sets them as it starts. Until then quit ends
// the event loop and the others do nothing.
void setHandlers(Handlers handlers);
void quit();
void openSettings();
void openHelp();

QList<QKeySequence> quitKeys();
QList<QKeySequence> settingsKeys();
QList<QKeySequence> helpKeys();

// Gives a window without the main window's menus the three shortcuts (once).
void addTo(QWidget *window);
// A dialog of the app's own that asks a question as Qt's message boxes do
// (the quit box) carries none of them, and is no sheet that Ctrl+Q closes.
void leaveAlone(QWidget *dialog);

// From here on every sheet (a dialog of the app's own, modal to the window
// it belongs to) carries the shortcuts as it shows: F1 opens the help and
// Ctrl+, the settings beside it (neither window is blocked by a sheet), and
// Ctrl+Q asks what a quit asks (Handlers::mayQuit), then closes the open
// sheets as Cancel would and quits. A sheet that
// can't be closed now (its request still runs) stays, and a question on it
// says why nothing quit, unless Handlers::sheetHolds lets the quit go on.
// Qt's own dialogs (message boxes, file dialogs) are left as they are. Later
// calls do nothing.
void followSheets();

// The text that says why Ctrl+Q didn't quit from a sheet.
QString sheetHoldsQuitText();

}
