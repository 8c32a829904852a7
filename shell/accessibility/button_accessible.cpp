#include "accessibility/button_accessible.h"

#include "context_menu_button.h"
#include "icon_button.h"

#include <QMetaObject>

namespace zepral {

QStringList pressableAccessible::actionNames() const {
    if (!widget()->isEnabled())
        return {};
    return ownActions() + QAccessibleWidget::actionNames();
}

void pressableAccessible::doAction(const QString& actionName) {
    if (!widget()->isEnabled())
        return;
    if (ownActions().contains(actionName))
        press();
    else
        QAccessibleWidget::doAction(actionName);
}

iconButtonAccessible::iconButtonAccessible(iconButton* button)
    : pressableAccessible(button, QAccessible::PushButton) {}

iconButton* iconButtonAccessible::button() const {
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
    s.pressed = button()->isDown();
    return s;
}

QStringList iconButtonAccessible::ownActions() const {
    return {pressAction()};
}

void iconButtonAccessible::press() {
    button()->click();
}

menuButtonAccessible::menuButtonAccessible(contextMenuButton* button)
    : pressableAccessible(button, QAccessible::ButtonMenu) {}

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

QStringList menuButtonAccessible::ownActions() const {
    return {pressAction(), showMenuAction()};
}

void menuButtonAccessible::press() {
    button()->openFromKeyboard();
}

namespace {

void tellNewName(iconButton& button) {
    QAccessibleEvent named(&button, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent described(&button, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

} // namespace

// The bridge to the accessibility bus (Qt 6.4) sends a name change with the object where
// the new name belongs, and Orca 43 fails on it for the control it presents: the button
// with the focus. That button is presented again instead, as a new object taking the
// focus, which a screen reader announces with its name as it does any focused control.
// A button without the focus gets the name change, which a screen reader only notes.
void announceNewName(iconButton& button) {
    if (!QAccessible::isActive())
        return;
    // Later, on its own: the old object may be the one whose action pressed the button.
    // The call goes with the button, should that go first.
    QMetaObject::invokeMethod(
        &button,
        [b = &button] {
            if (!QAccessible::isActive())
                return;
            if (!b->hasFocus()) {
                tellNewName(*b);
                return;
            }
            if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(b))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
            QAccessibleEvent focus(b, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
}

} // namespace zepral
