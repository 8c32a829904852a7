/*
 * A window sized only by its content's layout, which also shows the information panel over itself.
 * showInformation creates the panel on first use and stores the text, presenting it at once if the
 * window is visible, otherwise on the next Show event. setContent installs the layout, and each
 * later LayoutRequest grows the fixed size.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QStyle>

namespace zepral {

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
    // A style that gives no positive spacing, such as -1, leaves the layout's own spacing as the
    // margin.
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
    // An unlocked window (minimum differs from maximum) starts from zero. Locked at 300x200 with
    // 280x240 wanted, the result is 300x240, so neither side shrinks.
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
    // The base class handles the event first; the window's own steps follow, and the base's result
    // is returned.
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
