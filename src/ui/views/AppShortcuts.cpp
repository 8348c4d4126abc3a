#include "ui/views/AppShortcuts.h"

#include <QAction>
#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace AppShortcuts {

namespace {

Handlers &handlers() {
    static Handlers instance;
    return instance;
}

void run(const std::function<void()> &handler) {
    if (handler) handler();
}

constexpr const char *carriedProperty = "tolvarenAppShortcuts";

}

void setHandlers(Handlers given) { handlers() = std::move(given); }
void quit() {
    if (handlers().quit) handlers().quit();
    // After the shortcut's own event has been handled.
    else QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
void openSettings() { run(handlers().openSettings); }
void openHelp() { run(handlers().openHelp); }

QList<QKeySequence> quitKeys() { return {QKeySequence(Qt::CTRL | Qt::Key_Q)}; }
QList<QKeySequence> settingsKeys() { return {QKeySequence(Qt::CTRL | Qt::Key_Comma)}; }
// F1, and Ctrl+? as the help pages promise.
QList<QKeySequence> helpKeys() { return {QKeySequence(QKeySequence::HelpContents), QKeySequence(Qt::CTRL | Qt::Key_Question)}; }

void addTo(QWidget *window) {
    if (window->property(carriedProperty).toBool()) return;
    window->setProperty(carriedProperty, true);
    const std::pair<QList<QKeySequence>, void (*)()> shortcuts[] = {
        {quitKeys(), &quit}, {settingsKeys(), &openSettings}, {helpKeys(), &openHelp}};
    for (const auto &[keys, handler] : shortcuts) {
        auto *action = new QAction(window);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, window, [handler] { handler(); });
        window->addAction(action);
    }
}

}
