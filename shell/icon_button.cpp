/*
 * Maps each icon kind to the words that tooltips and assistive technology use, and builds the icon
 * button on them. The button remembers the kind it shows, so setIcon changes picture, tooltip and
 * accessible words together and tells listeners of the new name.
 */
#include "icon_button.h"

#include "accessibility/button_accessible.h"
#include "themed_icons.h"

#include <QKeyEvent>

namespace zepral {

QString iconName(iconKind icon) {
    switch (icon) {
    case iconKind::radio:
        return QStringLiteral("Status");
    case iconKind::search:
        return QStringLiteral("Rescan ports");
    case iconKind::confirm:
        return QStringLiteral("Connect");
    case iconKind::cancel:
        return QStringLiteral("Disconnect");
    case iconKind::information:
        return QStringLiteral("Information");
    }
    // Reached only for a value outside the listed kinds, giving an empty name.
    return {};
}

QString iconDescription(iconKind icon) {
    switch (icon) {
    case iconKind::radio:
        return QStringLiteral("Has no action");
    case iconKind::search:
        return QStringLiteral("Looks for sensor ports again");
    case iconKind::confirm:
        return QStringLiteral("Opens the chosen port");
    case iconKind::cancel:
        return QStringLiteral("Closes the sensor's port");
    case iconKind::information:
        // The information icon has no description and falls through to the empty string.
        break;
    }
    return {};
}

iconButton::iconButton(iconKind icon, tapHandler onTap, QWidget* parent)
    : QPushButton(parent), icon_(icon) {
    QPushButton::setIcon(themedIcon(icon));
    setToolTip(iconName(icon));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);
    // Without a handler the button still clicks but runs nothing; the handler is moved into the
    // connected lambda.
    if (onTap)
        QObject::connect(this, &QPushButton::clicked, this,
                         [this, tap = std::move(onTap)] { tap(*this); });
}

void iconButton::setIcon(iconKind icon) {
    icon_ = icon;
    QPushButton::setIcon(themedIcon(icon));
    setToolTip(iconName(icon));
    update();
    // The accessible name and description are read from the icon.
    announceNewName(*this);
}

// Outside a dialog a push button takes no Enter; ours do, once for each press.
void iconButton::keyPressEvent(QKeyEvent* e) {
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain) {
        // Auto-repeats are accepted but not clicked, so holding Enter clicks once.
        if (!e->isAutoRepeat())
            click();
        e->accept();
        return;
    }
    QPushButton::keyPressEvent(e);
}

} // namespace zepral
