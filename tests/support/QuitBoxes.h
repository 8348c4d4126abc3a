#pragma once

#include "ui/views/ResendQuestion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <functional>

// The box a quit shows over writes App Store Connect hasn't confirmed
// (mayQuitWithUnconfirmed), if one is on show.
inline QDialog *shownQuitBox() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QDialog *>(widget);
            box && box->isVisible() && box->objectName() == QLatin1String(quitQuestionName))
            return box;
    return nullptr;
}

// Its buttons ("quit", "dontQuit"), the label of what it names, and its whole
// text as shown (that label, then the note below it), without the breaks it
// allows in long runs.
inline QAbstractButton *quitBoxButton(QDialog *box, const char *name) {
    return box->findChild<QAbstractButton *>(QString::fromLatin1(name));
}
inline QLabel *quitBoxLabel(QDialog *box) { return box->findChild<QLabel *>(QStringLiteral("quitText")); }
inline QString quitBoxText(QDialog *box) {
    QLabel *label = quitBoxLabel(box);
    QLabel *note = box->findChild<QLabel *>(QStringLiteral("quitNote"));
    QString text = label ? label->text() : QString();
    if (note) text += QStringLiteral("\n\n") + note->text();
    return text.remove(QChar(0x200B));
}

// Answers each quit box that shows while it lives, from the event loop as a
// user would (the box runs a loop of its own): `answer` is called with it,
// and by default presses "Quit".
struct QuitBoxAnswerer {
    std::function<void(QDialog *)> answer = [](QDialog *box) { quitBoxButton(box, "quit")->click(); };
    int answered = 0;
    QString lastText;
    QPointer<QDialog> last;
    QTimer poll;

    QuitBoxAnswerer() {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            QDialog *box = shownQuitBox();
            if (!box || box == last) return;
            last = box;
            ++answered;
            lastText = quitBoxText(box);
            answer(box);
        });
        poll.start();
    }
};
