#pragma once

#include "ui/views/CapsuleLabel.h"
#include "ui/views/ProminentButton.h"
#include "ui/views/SymbolLabel.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QPushButton;

// Small pieces the listing screens share: the named colours (with the shared
// capsule and symbol labels and the prominent button look).
namespace ListingColors {
QColor red(const QPalette &palette);
QColor orange(const QPalette &palette);
QColor yellow(const QPalette &palette);
QColor green(const QPalette &palette);
QColor blue(const QPalette &palette);
QColor withAlpha(QColor color, qreal alpha);
}

// Buttons.
QPushButton *symbolButton(const QString &symbol, const QString &text, QWidget *parent);

