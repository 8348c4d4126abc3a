#include "app/AppIcon.h"

// The resource lives in a static library: make sure its registration is linked in.
static void initAppIconResource() { Q_INIT_RESOURCE(AppIcon); }

namespace AppIcon {

QIcon icon() {
    static const bool registered = (initAppIconResource(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/app/icon.svg"));
}

}
