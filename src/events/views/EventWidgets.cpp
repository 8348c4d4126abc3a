/*
 * Builds the labels, chips and confirmation box that several screens use, so that fonts, colours
 * and the handling of a question stay the same among them. The widgets it makes are given to the
 * caller's parent; only the box also deletes itself.
 */
#include "events/views/EventWidgets.h"
#include "ui/views/QuestionBox.h"

#include "launch/views/TestFlightWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "ui/views/OutcomeLine.h"
#include "ui/TextStyle.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace EventWidgets {

QColor color(TestFlightTexts::Tone tone, const QWidget *widget) { return TestFlightStyle::color(tone, widget->palette()); }

CapsuleLabel *chip(const QString &text, const QColor &color, qreal fill, QWidget *parent) {
    QFont font = TextStyle::caption();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    font.setBold(true);
    auto *label = TestFlightStyle::pill(text, color, fill, font, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Returns at once, before the user has answered, since open() doesn't block. The box deletes
// itself on closing, so the returned pointer must not be kept beyond that.
QMessageBox *ask(QWidget *parent, const EventVocabulary::Confirmation &confirmation, std::function<void()> confirmed) {
    auto *box = new QMessageBox(QMessageBox::Warning, confirmation.title, confirmation.message, QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QuestionBox::fit(box);
    auto *action = box->addButton(confirmation.action, QMessageBox::DestructiveRole);
    auto *cancel = box->addButton(QMessageBox::Cancel);
    // Both Return and Escape lead to Cancel, so the destructive action needs a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // With `parent` as context, the connection goes away with it and `confirmed` can't run for a
    // page already destroyed.
    QObject::connect(box, &QMessageBox::buttonClicked, parent, [parent, action, confirmed = std::move(confirmed)](QAbstractButton *button) {
        if (button != action || !confirmed) return;
        OutcomeLine::expect(parent);   // the focus waits on the page for the write's line, off the sidebar
        confirmed();
    });
    box->open();
    return box;
}

QLabel *captionNote(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(TextStyle::caption());
    TextStyle::makeSecondary(label);
    return label;
}

}
