#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QStringList>

#include <functional>
#include <initializer_list>

class QLineEdit;
class QMessageBox;
class QWidget;
class StatusLine;

// When the edits of a credentials form (its identifier fields and the key's
// buttons) reach the credentials store: as one unit, once the user has
// finished editing, never per keystroke. Until then the form shows a draft,
// and every screen goes on with the credentials as they were: no request is
// made while a field is being edited, nor with new identifiers and the old
// key (or the other way round) while the user replaces them one by one.
//
// Finished means: Enter in a field; the focus leaving the form for another
// part of the same window (the test button, another tab); the form hiding
// (its window closed, its card folded, its screen left); the app quitting;
// or the form's own commitNow() (before a connection test, on Clear).
// Switching to another window and back, or minimizing the window, is no end:
// the user may be copying the next identifier from the web console.
//
// A draft the form holds back (an identifier that isn't well formed, and
// with it a newly loaded key) is never left silently: whatever closes or
// leaves the form (its window closed by Escape, Ctrl+W or the window
// manager, another settings tab, another screen, the app quitting) first
// asks mayLeave(), which says what was not saved and offers to fix it or to
// discard it. Only "Discard" drops the draft; then the leaving goes on.
class CredentialsEditing final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CredentialsEditing)
public:
    // form: the widget holding the fields and key buttons (the parent too);
    // commit: writes the form's draft into the store.
    CredentialsEditing(QWidget *form, std::function<void()> commit);

    // Enter in this field finishes the edit.
    void watchField(QLineEdit *field);
    // The draft now differs from the store.
    void markEdited() { m_edited = true; }
    bool isEdited() const { return m_edited; }
    // Writes the draft, when it was edited.
    void commitNow();

    // What the form does when a held-back draft would be left: notSaved says
    // what was not saved (one line each), fix takes the user back to it,
    // discard shows the store's record again.
    struct HeldBack {
        std::function<QStringList()> notSaved;
        std::function<void()> fix;
        std::function<void()> discard;
    };
    void setHeldBack(HeldBack heldBack) { m_heldBack = std::move(heldBack); }
    // Finishes the edit. True when the form may be left now; false when its
    // draft is held back: the question is then on show, and "Discard" runs
    // leaveAnyway (the leaving asked again) after dropping the draft.
    bool mayLeave(std::function<void()> leaveAnyway);
    // mayLeave() of every credentials form in these widgets (and their children).
    static bool mayLeaveAll(const QList<QWidget *> &widgets, const std::function<void()> &leaveAnyway);
    // The question on show, if any.
    QMessageBox *question() const { return m_question; }
    static QString questionTitle() { return QStringLiteral("Not saved"); }
    static QString fixText() { return QStringLiteral("Fix"); }
    static QString discardText() { return QStringLiteral("Discard"); }

    // The line under the key while the form holds a key the store doesn't
    // (heldBack: an identifier keeps the draft back), and the question's line for it.
    static QString pendingKeyText(qsizetype bytes, bool heldBack);
    // Shows that line on `line` while the form's key (`draftKey`) is neither
    // empty nor the stored one, as a failure when held back; clears it otherwise.
    static void showPendingKey(StatusLine &line, const QString &draftKey, const QString &storedKey, bool heldBack);
    static QString pendingKeyLine(qsizetype bytes);
    // A field's line in the question: its label and why it wasn't saved.
    static QString problemLine(const QString &label, const QString &problem);
    static QString otherEditsLine() { return QStringLiteral("Your other changes in this form, held back with it."); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusMoved(QWidget *from, QWidget *to);
    bool holds(const QWidget *widget) const;

    void ask(std::function<void()> leaveAnyway);

    QWidget *m_form;
    std::function<void()> m_commit;
    bool m_edited = false;
    HeldBack m_heldBack;
    QMessageBox *m_question = nullptr;
};

// What a credentials form shows: the store's record with the parts the user
// has changed and not yet handed over.
template <class Record> class CredentialsDraft {
public:
    using Part = QString Record::*;

    const Record &record() const { return m_record; }
    void edit(Part part, const QString &text) {
        m_record.*part = text;
        if (!m_edited.contains(part)) m_edited.append(part);
    }
    // The parts the user hasn't touched take the store's values (the keyring's answer, a change made elsewhere).
    void follow(const Record &stored, const QList<Part> &parts) {
        for (const Part part : parts)
            if (!m_edited.contains(part)) m_record.*part = stored.*part;
    }
    bool isEdited(Part part) const { return m_edited.contains(part); }
    // A field of the form as the leaving question names it: its label, why it
    // is held back (empty when it isn't) and its part of the record.
    struct Field {
        QString label;
        QString problem;
        Part part;
    };
    // CredentialsEditing::HeldBack::notSaved of a form with these fields: each
    // field held back and why, a loaded key the store doesn't hold, and the
    // other edits that differ from `stored`, held back with them.
    QStringList notSaved(const Record &stored, std::initializer_list<Field> fields) const {
        QStringList lines;
        bool otherEdits = false;
        for (const Field &field : fields) {
            if (!field.problem.isEmpty()) lines.append(CredentialsEditing::problemLine(field.label, field.problem));
            else otherEdits = otherEdits || (isEdited(field.part) && m_record.*field.part != stored.*field.part);
        }
        const QString &key = m_record.privateKeyPEM;
        if (!key.isEmpty() && key != stored.privateKeyPEM) lines.append(CredentialsEditing::pendingKeyLine(key.toUtf8().size()));
        if (otherEdits) lines.append(CredentialsEditing::otherEditsLine());
        return lines;
    }
    // Drops every edit: the record is the store's again.
    void discard(const Record &stored, const QList<Part> &parts) {
        m_edited.clear();
        follow(stored, parts);
    }
    // The record for the store; from now on nothing of it counts as edited.
    const Record &take() {
        m_edited.clear();
        return m_record;
    }

private:
    Record m_record;
    QList<Part> m_edited;
};
