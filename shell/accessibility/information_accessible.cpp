/*
 * Presents the failure panel as an alert whose name and description are read from the panel's
 * title and message each time they are asked for.
 */
#include "accessibility/information_accessible.h"

#include "information_panel.h"

namespace zepral {

informationAccessible::informationAccessible(informationPanel* panel)
    : QAccessibleWidget(panel, QAccessible::AlertMessage) {}

informationPanel* informationAccessible::panel() const {
    return static_cast<informationPanel*>(widget());
}

QString informationAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        return panel()->title();
    case QAccessible::Description:
        return panel()->message();
    default:
        return QAccessibleWidget::text(t);
    }
}

} // namespace zepral
