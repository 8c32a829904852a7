/*
 * Exposes a portList to assistive technology as a combo box. It has a fixed name and description,
 * the field's shown text as its value, and expanded or collapsed taken from the popup. Its one
 * extra action, show menu, opens the popup only while the widget is enabled.
 */
#include "port_list_accessible.h"

#include "port_list.h"

namespace zepral {

portListAccessible::portListAccessible(portList* list)
    : readOnlyTextAccessible(list, QAccessible::ComboBox) {}

portList* portListAccessible::list() const {
    // The cast holds because the constructor hands the base only a portList.
    return static_cast<portList*>(widget());
}

QString portListAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        return QStringLiteral("Serial port");
    case QAccessible::Description:
        return QStringLiteral("The sensor's port to connect to");
    case QAccessible::Value:
        return plainText();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State portListAccessible::state() const {
    QAccessible::State s = readOnlyTextAccessible::state();
    s.hasPopup = true;
    s.expandable = true;
    // Read when the state is asked for, so it tracks the popup opening and closing.
    s.expanded = list()->popupVisible();
    s.collapsed = !s.expanded;
    return s;
}

QString portListAccessible::plainText() const {
    return list()->shownText();
}

// Disabled, the list offers nothing and does nothing, as a tap would.
QStringList portListAccessible::actionNames() const {
    if (!widget()->isEnabled())
        return {};
    // Show menu comes first, ahead of the actions the base widget offers.
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
}

void portListAccessible::doAction(const QString& actionName) {
    if (!widget()->isEnabled())
        return;
    if (actionName == showMenuAction())
        list()->showPopup();
    else
        QAccessibleWidget::doAction(actionName);
}

} // namespace zepral
