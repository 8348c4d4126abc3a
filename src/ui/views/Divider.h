#pragma once

#include <QtGlobal>

class QFrame;
class QWidget;

namespace Divider {

// A thin rule in the text colour, at `opacity` of the usual separator's strength.
QFrame *make(qreal opacity, QWidget *parent = nullptr);

}
