#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvaren"));
    QApplication::setOrganizationDomain(QStringLiteral("ulmora.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.ulmora.Tolvaren"));

    MainWindow window;
    window.show();
    return QApplication::exec();
}
