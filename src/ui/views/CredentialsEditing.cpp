#include "ui/views/CredentialsEditing.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>

CredentialsEditing::CredentialsEditing(QWidget *form, std::function<void()> commit)
    : QObject(form), m_form(form), m_commit(std::move(commit)) {
    form->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &CredentialsEditing::focusMoved);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CredentialsEditing::commitNow);
}

void CredentialsEditing::watchField(QLineEdit *field) {
    connect(field, &QLineEdit::returnPressed, this, &CredentialsEditing::commitNow);
}

void CredentialsEditing::commitNow() {
    if (!m_edited) return;
    m_edited = false;
    m_commit();
}

bool CredentialsEditing::holds(const QWidget *widget) const { return widget == m_form || m_form->isAncestorOf(widget); }

void CredentialsEditing::focusMoved(QWidget *from, QWidget *to) {
    if (!m_edited || !from || !to || !holds(from) || holds(to)) return;
    // Into another window (a file dialog, the web console's window): still editing.
    if (to->window() != m_form->window()) return;
    commitNow();
}

bool CredentialsEditing::eventFilter(QObject *watched, QEvent *event) {
    // A minimized window hides its widgets too (spontaneously): the user is away, not done.
    if (watched == m_form && event->type() == QEvent::Hide && !event->spontaneous()) commitNow();
    return QObject::eventFilter(watched, event);
}
