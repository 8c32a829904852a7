#include "context_menu_button.h"

#include <QMenu>
#include <QMouseEvent>

namespace zepral {

contextMenuButton::contextMenuButton(const QString& label, QMenu& menu)
    : QPushButton(label), menu_(menu) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

contextMenuButton* newContextMenuButton(const QString& label, QMenu& menu) {
    return new contextMenuButton(label, menu);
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

void contextMenuButton::Tapped(QMouseEvent* e) {
    QWidget* area = window();
    const QPoint tap = area->mapFromGlobal(e->globalPosition().toPoint());
    const QPoint corner = menuCorner(tap, menu_.sizeHint(), area->size());
    menu_.popup(area->mapToGlobal(corner));
}

} // namespace zepral
