#include "ui/views/ResendQuestion.h"

#include "connect/UnansweredWrite.h"
#include "ui/views/QuestionBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>


void askResendOver(QWidget *window) {
    QPointer<QWidget> main(window);
    UnansweredWrite::setAsk([main](UnansweredWrite::Question question) -> QCoro::Task<bool> {
        QWidget *parent = QApplication::activeWindow() ? QApplication::activeWindow() : main.data();
        QPointer box = new QMessageBox(QMessageBox::Question, question.title, question.text, QMessageBox::Yes | QMessageBox::No, parent);
        QuestionBox::fit(box);   // a long name wraps, or is cut in the middle, and "Send it again?" stays in view
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        box->setWindowModality(Qt::WindowModal);
        // Asked in a loop of its own: an answer awaited as the box's signal never reached the
        // write that asked, which then stayed busy. A box whose window went answers No.
        const int answer = box->exec();
        delete box.data();   // gone before anything else asks (an active box would parent the next one)
        co_return answer == QMessageBox::Yes;
    });
}

void sayUnconfirmedBeforeQuit(QWidget *window) {
    // Said once: a quit closes the main window, whose close would say it again.
    static bool said = false;
    if (said) return;
    const QString text = UnansweredWrite::quitText(UnansweredWrite::Writes::instance().pendingWrites());
    if (text.isEmpty()) return;
    said = true;
    QPointer box = new QMessageBox(QMessageBox::Information, QStringLiteral("Unconfirmed changes"), text, QMessageBox::Ok, window);
    box->exec();
    delete box.data();
}

void sayDamagedRecords(QWidget *window, const QStringList &lines) {
    if (lines.isEmpty()) return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Unconfirmed changes"), lines.join(QStringLiteral("\n\n")),
                                QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->show();
}
