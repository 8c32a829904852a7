/*
 * Maps a class name the toolkit asks about to one of the accessible interfaces made for our
 * widgets, and installs that mapping as the toolkit's factory. Matching is by exact class name, so
 * each widget class here gets its interface only when the toolkit passes that class's own name.
 */
#include "accessibility/accessible_factory.h"

#include "accessibility/button_accessible.h"
#include "accessibility/information_accessible.h"
#include "accessibility/port_list_accessible.h"
#include "accessibility/text_grid_accessible.h"
#include "context_menu_button.h"
#include "icon_button.h"
#include "information_panel.h"
#include "main_window.h"
#include "port_list.h"
#include "text_grid.h"

#include <QAccessible>
#include <QFrame>

namespace zepral {
namespace {

// The toolkit asks for each class of the object, the most derived first.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    // Compares names, not inheritance: a class derived from textGrid matches only when the toolkit
    // reaches textGrid's own name.
    auto is = [&className](const QMetaObject& type) {
        return className == QLatin1String(type.className());
    };
    if (is(textGrid::staticMetaObject))
        return new textGridAccessible(static_cast<textGrid*>(object));
    if (is(portList::staticMetaObject))
        return new portListAccessible(static_cast<portList*>(object));
    if (is(iconButton::staticMetaObject))
        return new iconButtonAccessible(static_cast<iconButton*>(object));
    if (is(contextMenuButton::staticMetaObject))
        return new menuButtonAccessible(static_cast<contextMenuButton*>(object));
    // The main window gets only the toolkit's generic widget interface, with the window role.
    if (is(mainWindow::staticMetaObject))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (is(informationPanel::staticMetaObject))
        return new informationAccessible(static_cast<informationPanel*>(object));
    // The dialog's box only groups its contents; as a frame it would read as a window.
    if (is(QFrame::staticMetaObject) && qobject_cast<informationPanel*>(object->parent()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    // Null leaves this class name to the toolkit's own interfaces.
    return nullptr;
}

} // namespace

void installAccessibleFactory() {
    // Interfaces are made on request, so widgets asked about after this call get these types.
    QAccessible::installFactory(accessibleFor);
}

} // namespace zepral
