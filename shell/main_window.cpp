#include "main_window.h"

#include "accessibility/button_accessible.h"
#include "themed_icons.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QStyle>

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
        if (!e->isAutoRepeat())
            click();
        e->accept();
        return;
    }
    QPushButton::keyPressEvent(e);
}

mainWindow::mainWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8(monitorTitle));
}

void mainWindow::setTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

void mainWindow::showInformation(const std::string& title, const std::string& message) {
    if (dialog_ == nullptr)
        dialog_ = new informationPanel(this);
    pendingTitle_ = title;
    pendingMessage_ = message;
    if (isVisible())
        dialog_->present(title, message);
    else
        dialogPending_ = true; // shown over the window as soon as it appears
}

void mainWindow::openPendingDialog() {
    if (dialogPending_ && dialog_ != nullptr) {
        dialogPending_ = false;
        dialog_->present(pendingTitle_, pendingMessage_);
    }
}

void mainWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (dialog_ != nullptr)
        dialog_->setGeometry(rect());
}

void mainWindow::setContent(QLayout* content) {
    const int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
    const int inset = spacing > 0 ? spacing : content->spacing();
    content->setContentsMargins(inset, inset, inset, inset);
    // We size the window ourselves (grow, never shrink), not the layout.
    content->setSizeConstraint(QLayout::SetNoConstraint);
    setLayout(content);
    growToContent();
}

void mainWindow::growToContent() {
    if (layout() == nullptr)
        return;
    const QSize wanted = layout()->minimumSize();
    const QSize current = minimumSize() == maximumSize() ? minimumSize() : QSize(0, 0);
    const QSize next = current.expandedTo(wanted);
    if (next != current)
        setFixedSize(next);
}

void mainWindow::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    if (e->isAccepted())
        QCoreApplication::quit();
}

bool mainWindow::event(QEvent* e) {
    const bool handled = QWidget::event(e);
    switch (e->type()) {
    case QEvent::LayoutRequest:
        growToContent();
        break;
    case QEvent::Show:
        if (dialogPending_)
            openPendingDialog();
        break;
    default:
        break;
    }
    return handled;
}

} // namespace zepral
