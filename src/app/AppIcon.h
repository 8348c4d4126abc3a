#pragma once

#include <QIcon>

// The app's icon (data/tolvaren.svg, built into the program), drawn at
// whatever size a window, the task switcher or a dialog asks for. The
// installed copy puts the same drawing into the desktop's icon theme.
namespace AppIcon {

QIcon icon();

}
