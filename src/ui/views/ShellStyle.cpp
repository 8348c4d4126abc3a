/*
 * Answers requests for the two tool bar extension arrows with SymbolIcon chevrons and leaves every
 * other icon to the style it wraps.
 */
#include "ui/views/ShellStyle.h"

#include "ui/SymbolIcon.h"

QIcon ShellStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const {
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
        return SymbolIcon::icon(QStringLiteral("chevron.right"));
    case SP_ToolBarVerticalExtensionButton:
        return SymbolIcon::icon(QStringLiteral("chevron.down"));
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}
