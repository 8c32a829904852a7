/*
 * Gives assistive technology its view of the toolbar's two button kinds. An icon button's name and
 * description come from the icon it shows at that moment, so a swapped icon changes them. A menu
 * button reports a pop-up and opens its menu as the keyboard would. Both offer actions only while
 * enabled and pass any action they do not know to the toolkit's widget interface.
 */
#include "button_accessible.h"

#include "context_menu_button.h"
#include "main_window.h"

namespace zepral {

iconButtonAccessible::iconButtonAccessible(iconButton* button)
    : QAccessibleWidget(button, QAccessible::PushButton) {}

iconButton* iconButtonAccessible::button() const {
    // The cast holds because the constructor is only handed an iconButton.
    return static_cast<iconButton*>(widget());
}

QString iconButtonAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        return iconName(button()->shownIcon());
    case QAccessible::Description:
        return iconDescription(button()->shownIcon());
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State iconButtonAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    // Pressed follows the button's down state, so a held tap reads as pressed.
    s.pressed = button()->isDown();
    return s;
}

// A disabled control offers nothing and does nothing, as the toolkit's own buttons.
QStringList iconButtonAccessible::actionNames() const {
    if (!widget()->isEnabled())
        return {};
    // The press action comes first, ahead of the widget interface's own.
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void iconButtonAccessible::doAction(const QString& actionName) {
    if (!widget()->isEnabled())
        return;
    if (actionName == pressAction())
        button()->click();
    else
        QAccessibleWidget::doAction(actionName);
}

menuButtonAccessible::menuButtonAccessible(contextMenuButton* button)
    : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

contextMenuButton* menuButtonAccessible::button() const {
    return static_cast<contextMenuButton*>(widget());
}

// The name given to the button, else its label.
QString menuButtonAccessible::text(QAccessible::Text t) const {
    QString words = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && words.isEmpty())
        words = button()->text();
    return words;
}

QAccessible::State menuButtonAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.hasPopup = true;
    return s;
}

QStringList menuButtonAccessible::actionNames() const {
    if (!widget()->isEnabled())
        return {};
    return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
}

void menuButtonAccessible::doAction(const QString& actionName) {
    if (!widget()->isEnabled())
        return;
    // Both actions open the menu as the keyboard does, with its first item current.
    if (actionName == pressAction() || actionName == showMenuAction())
        button()->openFromKeyboard();
    else
        QAccessibleWidget::doAction(actionName);
}

} // namespace zepral
