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

}
