#pragma once

#include <QProxyStyle>

// The desktop's widget style with the app's own icons for the extension
// buttons that every menu bar and tool bar makes when it is created. The
// style's own are PNG files, and reading one makes Qt probe every image-format
// plug-in (a dozen libraries) before the first window is painted.
class ShellStyle final : public QProxyStyle {
public:
    ShellStyle() = default;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr, const QWidget *widget = nullptr) const override;
};
