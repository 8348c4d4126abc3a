/*
 * Builds the plain parts the marketing screens use: path dialogs and a yes/no question as
 * replaceable callables, a tinted plain-text editor, and a rounded background widget. The
 * callables hold no state, and each call opens its own modal dialog. The editor and the background
 * both derive a shade from the palette's window colour, darker on light themes and lighter on dark
 * ones.
 */
#include "marketing/views/MarketingWidgets.h"
#include "ui/views/QuestionBox.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

namespace MarketingWidgets {

FilePanel savePanel() {
    return [](QWidget *parent, const QString &title, const QString &proposed, const QString &filter) {
        return QFileDialog::getSaveFileName(parent, title, proposed, filter);
    };
}

FilePanel openPanel() {
    // An empty filter picks a folder instead of a file; the proposed name is ignored either way.
    return [](QWidget *parent, const QString &title, const QString &, const QString &filter) {
        if (filter.isEmpty()) return QFileDialog::getExistingDirectory(parent, title);
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    };
}

Confirm confirmBox() {
    return [](QWidget *parent, const QString &title, const QString &question) {
        QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::Cancel, parent);
        QuestionBox::fit(&box);
        // Enter lands on Cancel, so going ahead takes a deliberate Yes; closing the box also
        // returns false.
        box.setDefaultButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Yes;
    };
}

QPlainTextEdit *editor(int minimumHeight, bool monospaced, QWidget *parent) {
    auto *edit = new QPlainTextEdit(parent);
    edit->setMinimumHeight(minimumHeight);
    if (monospaced) edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit->setTabChangesFocus(true);
    QPalette palette = edit->palette();
    QColor base = palette.color(QPalette::Window);
    // For example, a white window (255) gives a base of about 245.
    base = base.lightness() > 128 ? base.darker(104) : base.lighter(130);
    palette.setColor(QPalette::Base, base);
    edit->setPalette(palette);
    edit->document()->setDocumentMargin(6);
    return edit;
}

Fill::Fill(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius) {}

void Fill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color;
    // Until a valid colour is set, the shade is worked out at each paint, so it follows palette
    // changes.
    if (!color.isValid()) {
        color = palette().color(QPalette::Window);
        color = color.lightness() > 128 ? color.darker(106) : color.lighter(135);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, color);
}

}
