#include "context_menu_button.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyleOptionButton>

namespace zepral {

contextMenuButton::contextMenuButton(const QString& label, QMenu& menu)
    : QPushButton(label), menu_(menu) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

contextMenuButton* newContextMenuButton(const QString& label, QMenu& menu) {
    return new contextMenuButton(label, menu);
}

// Sized as the toolkit sizes a push button with an icon and no text.
QSize contextMenuButton::sizeHint() const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    opt.icon = QIcon(QPixmap(opt.iconSize));
    const QSize content(opt.iconSize.width() + 4, opt.iconSize.height());
    return style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, this);
}

QSize contextMenuButton::minimumSizeHint() const {
    return sizeHint();
}

QPoint contextMenuButton::menuCorner(QPoint tapPoint, QSize menuSize, QSize windowSize) {
    const int x = std::max(0, std::min(tapPoint.x(), windowSize.width() - menuSize.width()));
    const int y = std::max(0, std::min(tapPoint.y(), windowSize.height() - menuSize.height()));
    return {x, y};
}

// The button's own press handling is left out: it would draw the pressed look and
// start the button's click, which this button does not have.
void contextMenuButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        e->accept();
        return;
    }
    QPushButton::mousePressEvent(e);
}

void contextMenuButton::mouseMoveEvent(QMouseEvent* e) {
    if (pressed_) {
        e->accept();
        return;
    }
    QPushButton::mouseMoveEvent(e);
}

void contextMenuButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        e->accept();
        if (rect().contains(e->position().toPoint()))
            Tapped(e);
        return;
    }
    QPushButton::mouseReleaseEvent(e);
}

// The button's own key handling would show the pressed look on Space and click on its
// release; the keys that open the menu do only that.
void contextMenuButton::keyPressEvent(QKeyEvent* e) {
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
    case Qt::Key_Menu:
        if (plain) {
            e->accept();
            if (!e->isAutoRepeat())
                openFromKeyboard();
            return;
        }
        break;
    default:
        break;
    }
    QPushButton::keyPressEvent(e);
}

void contextMenuButton::Tapped(QMouseEvent* e) {
    popUpAt(window()->mapFromGlobal(e->globalPosition().toPoint()));
}

void contextMenuButton::openFromKeyboard() {
    popUpAt(mapTo(window(), QPoint(0, height())));
    if (!menu_.actions().isEmpty())
        menu_.setActiveAction(menu_.actions().first());
}

void contextMenuButton::popUpAt(QPoint inWindow) {
    QWidget* area = window();
    const QPoint corner = menuCorner(inWindow, menu_.sizeHint(), area->size());
    menu_.popup(area->mapToGlobal(corner));
}

} // namespace zepral
