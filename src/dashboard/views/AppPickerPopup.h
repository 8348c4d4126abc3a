#pragma once

#include "connect/ASCRecords.h"

#include <QFrame>

#include <optional>

class QLineEdit;
class QListWidget;

// The focus-app picker's list: a filter field over a list of the apps that
// scrolls, however many apps the account has. Typing narrows the list (the
// name or the bundle ID, ignoring case), Up and Down move through it from
// the field, Enter or a click chooses, Escape closes. It opens below its
// anchor, no taller than the space the window leaves under it.
class AppPickerPopup final : public QFrame {
    Q_OBJECT
public:
    AppPickerPopup(const QList<ASCApp> &apps, std::optional<QString> selectedID, QWidget *parent);

    // Shows the list under `anchor`, sized to fit inside the anchor's window.
    void popUp(QWidget *anchor);

    // What the list shows, for tests: the names of the rows not filtered
    // out, the selected app's marked "✓ ".
    QStringList visibleEntries() const;
    QLineEdit &filterField() const { return *m_filter; }
    QListWidget &list() const { return *m_list; }

    static constexpr int preferredWidth = 320;
    static constexpr int preferredHeight = 420;

Q_SIGNALS:
    void chosen(const QString &appID);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter(const QString &text);
    void choose();

    QLineEdit *m_filter;
    QListWidget *m_list;
    bool m_chosen = false;
};
