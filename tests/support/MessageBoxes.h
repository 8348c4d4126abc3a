#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

// The message box on show, if any (the last of the top-level widgets).
inline QMessageBox *shownMessageBox() {
    QMessageBox *shown = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) shown = box;
    return shown;
}

// Answers each message box that shows while it lives, from the event loop
// (as a user would, also while a box runs a loop of its own): `answer` is
// called with it, and by default clicks OK.
struct MessageBoxAnswerer {
    std::function<void(QMessageBox *)> answer = [](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); };
    int answered = 0;
    QString lastText;
    QTimer poll;

    MessageBoxAnswerer() {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (QMessageBox *box = shownMessageBox()) {
                ++answered;
                lastText = box->text();
                answer(box);
            }
        });
        poll.start();
    }
};
