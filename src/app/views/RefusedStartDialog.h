#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>

// The dialog a refused start shows SingleInstance::endText in, where a person
// can see it: plain text, never markup, whatever a lock file's computer name
// holds.
inline std::unique_ptr<QMessageBox> refusedStartDialog(const QString &said) {
    auto dialog = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Tolvaren"), said);
    dialog->setTextFormat(Qt::PlainText);
    return dialog;
}
