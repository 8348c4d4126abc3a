#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusMoved(QWidget *from, QWidget *to);
    bool holds(const QWidget *widget) const;

    QWidget *m_form;
    std::function<void()> m_commit;
    bool m_edited = false;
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
    // The record for the store; from now on nothing of it counts as edited.
    const Record &take() {
        m_edited.clear();
        return m_record;
    }

private:
    Record m_record;
    QList<Part> m_edited;
};
