#pragma once

#include "connect/ASCRecords.h"

#include <QFrame>

#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;

// A list of apps to choose from: a filter field over a list that scrolls,
// however many apps the account has. Typing narrows the list (a row's text or
// its detail, such as the bundle ID, ignoring case), Up and Down move through
// it from the field, Enter or a click chooses, Escape closes. The list may be
// split into titled sections, whose titles can't be chosen and go when none
// of their rows is left. It opens below its anchor, no taller than the space
// the window leaves under it, or above it where the window leaves more room.
class AppPickerPopup final : public QFrame {
    Q_OBJECT
public:
    struct Entry {
        QString id;       // what `chosen` hands back
        QString text;     // the row as it reads
        QString detail;   // filtered on too; the row's tooltip
        bool checked = false;
        // Shown whatever the filter says, and never chosen by Enter alone
        // (an action such as "Type manually…" rather than an app).
        bool pinned = false;
    };
    struct Section {
        QString title;   // none: the rows follow the section before without a heading
        QList<Entry> entries;
    };

    AppPickerPopup(const QString &title, const QList<Section> &sections, QWidget *parent);
    // Home's focus-app list: one row per app, named by its name, the selected one checked.
    AppPickerPopup(const QList<ASCApp> &apps, std::optional<QString> selectedID, QWidget *parent);

    // One entry per app, in order: `text` makes its row, `checked` marks it; the id is the app's.
    static QList<Entry> entriesFor(const QList<ASCApp> &apps, const std::function<QString(const ASCApp &)> &text,
                                   const std::function<bool(const ASCApp &)> &checked);

    // Shows the list under (or over) `anchor`, sized to fit inside the anchor's window.
    void popUp(QWidget *anchor);

    // What the list shows, for tests: the texts of the rows not filtered out
    // (section titles left out), the checked ones marked "✓ ".
    QStringList visibleEntries() const;
    QLineEdit &filterField() const { return *m_filter; }
    QListWidget &list() const { return *m_list; }

    static constexpr int preferredWidth = 320;
    static constexpr int preferredHeight = 420;

Q_SIGNALS:
    void chosen(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter(const QString &text);
    void choose();

    QLineEdit *m_filter;
    QListWidget *m_list;
    bool m_chosen = false;
};
