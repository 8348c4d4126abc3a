/*
 * Puts quit, settings and help actions on windows and routes them to one set of handlers shared by
 * the whole process. Ordinary windows get the actions through addTo(), sheets through an event
 * filter on the application that acts as they show; both paths meet in carry() and differ only in
 * what the quit keys run. From a sheet, that is a loop that closes the open sheets before it
 * reaches quit(). Handlers are looked up when a key is pressed, so windows may get their actions
 * before setHandlers() is called.
 */
#include "ui/views/AppShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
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

namespace {

void carry(QWidget *window, void (*quitting)()) {
    // A sheet comes through here at each Show, so the mark keeps it to one set of actions. Two
    // actions with the same keys in one window would be ambiguous to Qt, and neither would
    // trigger.
    if (window->property(carriedProperty).toBool()) return;
    window->setProperty(carriedProperty, true);
    const std::pair<QList<QKeySequence>, void (*)()> shortcuts[] = {
        {quitKeys(), quitting}, {settingsKeys(), &openSettings}, {helpKeys(), &openHelp}};
    for (const auto &[keys, handler] : shortcuts) {
        auto *action = new QAction(window);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, window, [handler] { handler(); });
        window->addAction(action);
    }
}

bool isQtsOwn(const QDialog *dialog) {
    return qobject_cast<const QMessageBox *>(dialog) || qobject_cast<const QFileDialog *>(dialog) ||
           qobject_cast<const QInputDialog *>(dialog) || qobject_cast<const QProgressDialog *>(dialog) ||
           qobject_cast<const QColorDialog *>(dialog) || qobject_cast<const QFontDialog *>(dialog);
}

constexpr const char *leftAloneProperty = "tolvarenNoAppShortcuts";

// isWindow() rules out a dialog embedded in another widget, and parentWidget() one that belongs to
// no window.
bool isSheet(const QWidget *widget) {
    auto *dialog = qobject_cast<const QDialog *>(widget);
    return dialog && dialog->isWindow() && dialog->parentWidget() && !isQtsOwn(dialog) &&
           !dialog->property(leftAloneProperty).toBool();
}

// Asks what a quit asks, then closes the sheets on show, the one in front
// first, and quits; stops at a sheet that stays open.
void quitFromSheet() {
    // Before any sheet closes: staying leaves each sheet with what it holds.
    if (handlers().mayQuit && !handlers().mayQuit()) return;
    // The front sheet is looked up anew each round, since closing one can uncover or open another.
    // The bound ends the loop if sheets keep appearing; after 16 rounds the quit goes ahead.
    for (int left = 16; left > 0; --left) {
        QWidget *front = QApplication::activeModalWidget();
        if (!front) {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (window->isVisible() && isSheet(window)) { front = window; break; }
        }
        // With no sheet left, or something other than a sheet in front, the loop ends and the quit
        // still follows.
        if (!front || !isSheet(front)) break;
        // Closing may delete the sheet, and the QPointer then reads null instead of dangling.
        QPointer<QWidget> sheet(front);
        sheet->close();
        if (sheet && sheet->isVisible()) {
            // An unset sheetHolds counts as true: the sheet keeps the app running.
            if (handlers().sheetHolds && !handlers().sheetHolds()) break;
            auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tolvaren"), sheetHoldsQuitText(),
                                        QMessageBox::Ok, sheet);
            box->setObjectName(QStringLiteral("sheetHoldsQuit"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            return;
        }
    }
    quit();
}

class SheetFollower final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && isSheet(static_cast<QWidget *>(watched)))
            carry(static_cast<QWidget *>(watched), &quitFromSheet);
        // The filter only watches; returning true would keep the event from its receiver.
        return false;
    }
};

}

void addTo(QWidget *window) { carry(window, &quit); }

void leaveAlone(QWidget *dialog) { dialog->setProperty(leftAloneProperty, true); }

void followSheets() {
    static QPointer<SheetFollower> follower;
    // The application owns the follower, so the QPointer turns null along with it. A call made
    // before the application exists leaves nothing behind, and a later one can still install the
    // filter.
    if (follower || !qApp) return;
    follower = new SheetFollower(qApp);
    qApp->installEventFilter(follower);
}

QString sheetHoldsQuitText() {
    return QStringLiteral("Tolvaren didn't quit: this sheet is still at work and can't be closed yet. "
                          "Quit again once it has finished.");
}

}
