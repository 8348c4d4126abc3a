/*
 * Shows the day's count and the unread mark as a system tray icon, and answers clicks on it. Both
 * values live in the defaults and are read afresh when needed; a change to either key leads to
 * refresh(), which redraws the icon through renderLabel() and rebuilds the tooltip. A click goes
 * to activated(), which toggles a popup panel or, with no panel maker, opens the main window. The
 * callbacks in Actions may be left empty, and are checked before they are called.
 */
#include "app/views/MenuBarTray.h"

#include "platform/Defaults.h"
#include "ui/MenuBarLabel.h"
#include "ui/SymbolIcon.h"
#include "ui/UIKeys.h"
#include "ui/views/AppShortcuts.h"
#include "ui/views/TextStyle.h"
#include "platform/CountText.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QWidget>

MenuBarTray::MenuBarTray(Defaults &defaults, Actions actions, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_actions(std::move(actions)) {
    m_icon = new QSystemTrayIcon(this);
    // Has no parent, since a QMenu takes a widget as parent and this object is none. The tray icon
    // does not take ownership of its context menu either, so the destructor deletes it.
    m_menu = new QMenu;
    auto *open = m_menu->addAction(QStringLiteral("Open Tolvaren"));
    connect(open, &QAction::triggered, this, [this] { if (m_actions.openMain) m_actions.openMain(); });
    auto *settings = m_menu->addAction(QStringLiteral("Settings\u2026"));
    connect(settings, &QAction::triggered, this, [this] { if (m_actions.openSettings) m_actions.openSettings(); });
    m_menu->addSeparator();
    // As Ctrl+Q does: a credentials form holding back an edit asks first.
    connect(m_menu->addAction(QStringLiteral("Quit Tolvaren")), &QAction::triggered, this, [] { AppShortcuts::quit(); },
            Qt::QueuedConnection);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, &MenuBarTray::activated);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString &key) {
        if (key == UIKeys::menuBarTodayCount.name || key == UIKeys::menuBarHasUnread.name) refresh();
    });
    // Gives the icon its first picture and tooltip before show() puts it in the tray.
    refresh();
}

MenuBarTray::~MenuBarTray() {
    delete m_menu;
    delete m_panel;
}

bool MenuBarTray::isAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void MenuBarTray::show() { m_icon->show(); }

qint64 MenuBarTray::count() const { return m_defaults.read(UIKeys::menuBarTodayCount); }
bool MenuBarTray::hasUnread() const { return m_defaults.read(UIKeys::menuBarHasUnread); }

QString MenuBarTray::toolTip() const {
    // A count of 1 reads "download", 2 or more "downloads", and 0 or less leaves the bare name.
    const qint64 n = count();
    QString tip = n >= 1 ? QStringLiteral("Tolvaren: %1 download%2 today").arg(CountText::of(n)).arg(n == 1 ? QString() : QStringLiteral("s"))
                         : QStringLiteral("Tolvaren");
    if (hasUnread()) tip += QStringLiteral(" \u00b7 something new");
    return tip;
}

QImage MenuBarTray::renderLabel(qint64 count, bool hasUnread, int size, const QPalette &palette) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::WindowText);
    const MenuBarLabel label = MenuBarLabel::make(count, hasUnread);
    const QIcon box = SymbolIcon::icon(label.symbol, ink);
    if (label.countText.isEmpty()) {
        box.paint(&painter, QRect(0, 0, size, size));
    } else {
        // The box shrinks to the top-left; the count sits in a badge at the bottom.
        box.paint(&painter, QRect(0, 0, size * 2 / 3, size * 2 / 3));
        QFont font = QApplication::font();
        font.setBold(true);
        // In proportion to the icon, but at least 7 pixels: size 22 starts at 9, while size 16
        // works out at 6 and is raised to 7.
        font.setPixelSize(std::max(7, size * 9 / 22));
        painter.setFont(font);
        // A tray icon holds four characters at most; the tooltip has the whole count.
        const QString text = count > 999 ? QStringLiteral("999+") : label.countText;
        const QRect badge(0, size / 2, size, size / 2);
        // The font narrows until the count fits the badge whole, "999+" on the smallest icon too.
        for (int pixels = font.pixelSize(); pixels > 5 && QFontMetrics(font).horizontalAdvance(text) > badge.width() - 2; --pixels) {
            // The loop condition measures the text again at the new size. It leaves 2 pixels of
            // the badge's width free and stops at a font of 5 pixels, so on a 16-pixel icon, which
            // starts at 7, it runs twice at most.
            font.setPixelSize(pixels - 1);
            painter.setFont(font);
        }
        QColor fill = TextStyle::accent(palette);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(badge, 3, 3);
        painter.setPen(palette.color(QPalette::HighlightedText));
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    if (label.showsDot) {
        // Drawn last, in the top right corner, so that it lies over the box when that fills the
        // whole icon. A 22-pixel icon gets a dot of 6 pixels; very small ones keep 4.
        const qreal dot = std::max(4.0, size * 6.0 / 22.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0x3b, 0x30));
        painter.drawEllipse(QRectF(size - dot, 0, dot, dot));
    }
    return image;
}

void MenuBarTray::refresh() {
    QIcon icon;
    // Drawn anew at each size rather than scaled from one picture, so the font and the badge are
    // fitted to the pixels there are.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(renderLabel(count(), hasUnread(), size, QApplication::palette())));
    m_icon->setIcon(icon);
    m_icon->setToolTip(toolTip());
}

void MenuBarTray::activated(QSystemTrayIcon::ActivationReason reason) {
    // Trigger is the plain click. The context menu opens by itself through setContextMenu().
    if (reason != QSystemTrayIcon::Trigger) return;
    if (!m_actions.makePanel) {
        if (m_actions.openMain) m_actions.openMain();
        return;
    }
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    // A fresh panel each time, like a window-style menu-bar extra.
    delete m_panel;
    m_panel = m_actions.makePanel();
    // The maker may return null, and then the click shows nothing. A panel it does return belongs
    // to this object, which deletes it before the next one is made or in the destructor.
    if (!m_panel) return;
    m_panel->setWindowFlags(Qt::Popup);
    // Sized before it is shown, because the placing below reads its width and height.
    m_panel->adjustSize();
    QPoint at = QCursor::pos();
    if (const auto *screen = QGuiApplication::screenAt(at)) {
        const QRect area = screen->availableGeometry();
        // Centred on the pointer, then kept within the screen. On an area from 0 to 1919, a click
        // at 1900 with a panel 300 wide asks for 1750 and gets 1619.
        at.setX(std::clamp(at.x() - m_panel->width() / 2, area.left(), area.right() - m_panel->width()));
        // In the lower half of the screen the panel opens upwards from the pointer, otherwise
        // downwards, which suits a tray at either edge.
        at.setY(at.y() > area.center().y() ? at.y() - m_panel->height() : at.y());
    }
    m_panel->move(at);
    m_panel->show();
}
