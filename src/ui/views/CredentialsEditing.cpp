/*
 * Turns the events that end an edit into calls of the commit callback, with m_edited deciding
 * whether there is anything to commit. The flag also carries the answer back: commitNow() lowers
 * it, and if it is up again afterwards, the callback has called markEdited() to hold the draft
 * back. mayLeave() relies on this to choose between letting the user go and opening the question,
 * whose Discard button drops the draft and then resumes the leaving.
 */
#include "ui/views/CredentialsEditing.h"

#include "ui/views/StatusLine.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

CredentialsEditing::CredentialsEditing(QWidget *form, std::function<void()> commit)
    : QObject(form), m_form(form), m_commit(std::move(commit)) {
    form->installEventFilter(this);
    // This signal reports focus changes in the whole application, so focusMoved() has to sort out
    // those that leave this form.
    connect(qApp, &QApplication::focusChanged, this, &CredentialsEditing::focusMoved);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &CredentialsEditing::commitNow);
}

void CredentialsEditing::watchField(QLineEdit *field) {
    connect(field, &QLineEdit::returnPressed, this, &CredentialsEditing::commitNow);
}

void CredentialsEditing::commitNow() {
    if (!m_edited) return;
    // Lowered before the callback runs, so that a markEdited() made inside it survives. It also
    // keeps a hide or focus change during the commit from committing a second time.
    m_edited = false;
    m_commit();
}

bool CredentialsEditing::holds(const QWidget *widget) const { return widget == m_form || m_form->isAncestorOf(widget); }

void CredentialsEditing::focusMoved(QWidget *from, QWidget *to) {
    // A null widget means the focus came from or went to none of the application's widgets, as
    // when the user switches to another program; that doesn't end the edit.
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

bool CredentialsEditing::mayLeave(std::function<void()> leaveAnyway) {
    commitNow();
    // Still edited after a commit means held back. Without a notSaved callback there is nothing to
    // tell the user, so the form may be left.
    if (!m_edited || !m_heldBack.notSaved) return true;
    ask(std::move(leaveAnyway));
    return false;
}

bool CredentialsEditing::mayLeaveAll(const QList<QWidget *> &widgets, const std::function<void()> &leaveAnyway) {
    for (QWidget *widget : widgets) {
        if (!widget) continue;
        // The search goes through all descendants, and each object is a child of its form, so
        // passing the form itself works too.
        for (auto *editing : widget->findChildren<CredentialsEditing *>()) {
            // Stops at the first form held back, so one question shows at a time. Forms before it
            // are already committed; those after it get their turn when leaveAnyway asks again.
            if (!editing->mayLeave(leaveAnyway)) return false;
        }
    }
    return true;
}

void CredentialsEditing::ask(std::function<void()> leaveAnyway) {
    // A question already open is brought to the front and keeps the leaveAnyway it was opened
    // with.
    if (m_question) {
        m_question->raise();
        m_question->activateWindow();
        return;
    }
    QStringList lines = m_heldBack.notSaved();
    lines.prepend(QStringLiteral("These changes to your credentials were not saved:"));
    lines.append(QStringLiteral("Fix them to save them, or discard them and keep what is saved."));
    m_question = new QMessageBox(QMessageBox::Warning, questionTitle(), lines.join(u'\n'), QMessageBox::NoButton, m_form->window());
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWindowModality(Qt::WindowModal);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    auto *fix = m_question->addButton(fixText(), QMessageBox::AcceptRole);
    auto *discard = m_question->addButton(discardText(), QMessageBox::DestructiveRole);
    m_question->setDefaultButton(fix);
    // Escape counts as Fix, so dismissing the question never drops the draft.
    m_question->setEscapeButton(fix);
    // The box can be deleted without a button being pressed, and m_question must not point to it
    // then.
    connect(m_question, &QObject::destroyed, this, [this] { m_question = nullptr; });
    connect(m_question, &QMessageBox::buttonClicked, this, [this, discard, leaveAnyway = std::move(leaveAnyway)](QAbstractButton *button) {
        m_question = nullptr;
        if (button != discard) {
            if (m_heldBack.fix) m_heldBack.fix();
            return;
        }
        // Lowered before the leaving is asked again, so that mayLeave() doesn't find the same
        // draft held back and open the question once more.
        m_edited = false;
        if (m_heldBack.discard) m_heldBack.discard();
        // Later: the question is still closing, and the leaving may close this very form.
        if (leaveAnyway) QMetaObject::invokeMethod(this, leaveAnyway, Qt::QueuedConnection);
    });
    m_question->open();
}

QString CredentialsEditing::pendingKeyText(qsizetype bytes, bool heldBack) {
    if (heldBack) return QStringLiteral("Not saved: the key you loaded (%1 bytes) is saved with the identifiers above once they are well formed.").arg(bytes);
    return QStringLiteral("Not saved yet: the key you loaded (%1 bytes) is saved with the identifiers when you press Enter or leave the form.").arg(bytes);
}

void CredentialsEditing::showPendingKey(StatusLine &line, const QString &draftKey, const QString &storedKey, bool heldBack) {
    if (draftKey.isEmpty() || draftKey == storedKey) {
        line.clear();
        return;
    }
    // The size is counted in UTF-8 bytes, not in QString's UTF-16 units: an "é" counts as two.
    line.setStatus(pendingKeyText(draftKey.toUtf8().size(), heldBack), heldBack ? StatusLine::Kind::failure : StatusLine::Kind::warning);
}

QString CredentialsEditing::pendingKeyLine(qsizetype bytes) { return QStringLiteral("The private key you loaded (%1 bytes).").arg(bytes); }

QString CredentialsEditing::problemLine(const QString &label, const QString &problem) {
    static const QString prefix = QStringLiteral("Not saved: ");
    // The question's heading already says that nothing was saved, so the prefix is cut. With the
    // label "Name", the problem "Not saved: too short" becomes "Name: too short"; a problem
    // without the prefix is kept whole.
    QString why = problem.startsWith(prefix) ? problem.mid(prefix.size()) : problem;
    return label + QStringLiteral(": ") + why;
}
