#include "action_menu.h"

#include "sensor/exchange.h"
#include "theme.h"

#include <QMenu>

namespace zepral {

QMenu* buildActionMenu(QWidget* window, portSlot& ser, monitorApp& myApp) {
    auto* menu = new QMenu(window);
    menu->setObjectName("actionMenu");
    // The tap that closes the menu from outside must not reach the control below it.
    menu->setAttribute(Qt::WA_NoMouseReplay);
    QObject::connect(menu->addAction(QStringLiteral("Temperature")), &QAction::triggered, menu,
                     [&ser] { requestTemp(ser); });
    QObject::connect(menu->addAction(QStringLiteral("Theme")), &QAction::triggered, menu,
                     [&myApp] { toggleTheme(myApp); });
    return menu;
}

} // namespace zepral
