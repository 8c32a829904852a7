#include "main_window.h"

#include "themed_icons.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace zepral {

iconButton::iconButton(iconKind icon, std::function<void()> onTap, QWidget* parent)
    : QPushButton(parent), icon_(icon) {
    QPushButton::setIcon(themedIcon(icon));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);
    if (onTap)
        QObject::connect(this, &QPushButton::clicked, this, [tap = std::move(onTap)] { tap(); });
}

void iconButton::setIcon(iconKind icon) {
    icon_ = icon;
    QPushButton::setIcon(themedIcon(icon));
    update();
}

mainWindow::mainWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8(monitorTitle));
}

void mainWindow::setTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

void mainWindow::showInformation(const std::string& title, const std::string& message) {
    if (dialog_ == nullptr) {
        dialog_ = new QMessageBox(this);
        dialog_->setObjectName("informationDialog");
        dialog_->setStandardButtons(QMessageBox::Ok);
        // One plain "OK": the style's stock button icon would ignore the theme.
        dialog_->button(QMessageBox::Ok)->setIcon(QIcon());
        dialog_->setWindowModality(Qt::WindowModal);
    }
    dialog_->setWindowTitle(QString::fromStdString(title));
    dialog_->setText(QString::fromStdString(message));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    dialog_->setIconPixmap(themedIcon(iconKind::information).pixmap(side, side));
    if (auto* label = dialog_->findChild<QLabel*>("qt_msgbox_label"))
        label->setAlignment(Qt::AlignCenter);
    if (isVisible())
        dialog_->open();
    else
        dialogPending_ = true; // shown over the window as soon as it appears
}

void mainWindow::openPendingDialog() {
    if (dialogPending_ && dialog_ != nullptr) {
        dialogPending_ = false;
        dialog_->open();
    }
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

bool mainWindow::event(QEvent* e) {
    const bool handled = QWidget::event(e);
    switch (e->type()) {
    case QEvent::LayoutRequest:
        growToContent();
        break;
    case QEvent::Show:
        // Queued, so that the dialog's parent is on screen when the dialog maps.
        if (dialogPending_)
            QTimer::singleShot(0, this, [this] { openPendingDialog(); });
        break;
    default:
        break;
    }
    return handled;
}

} // namespace zepral
