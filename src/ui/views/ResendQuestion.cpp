#include "ui/views/ResendQuestion.h"

#include "ui/UnansweredWrite.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <qcoro/qcorosignal.h>

void askResendOver(QWidget *window) {
    QPointer<QWidget> main(window);
    UnansweredWrite::setAsk([main](UnansweredWrite::Question question) -> QCoro::Task<bool> {
        QWidget *parent = QApplication::activeWindow() ? QApplication::activeWindow() : main.data();
        QPointer box = new QMessageBox(QMessageBox::Question, question.title, question.text, QMessageBox::Yes | QMessageBox::No, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        box->setWindowModality(Qt::WindowModal);
        box->open();
        const int answer = co_await qCoro(box.data(), &QMessageBox::finished);
        co_return answer == QMessageBox::Yes;
    });
}
