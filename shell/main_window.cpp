#include "main_window.h"

#include "themed_icons.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QStyle>

namespace zepral {

iconButton::iconButton(iconKind icon, tapHandler onTap, QWidget* parent)
    : QPushButton(parent), icon_(icon) {
    QPushButton::setIcon(themedIcon(icon));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);
    if (onTap)
        QObject::connect(this, &QPushButton::clicked, this,
                         [this, tap = std::move(onTap)] { tap(*this); });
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

informationPanel::informationPanel(QWidget* window) : QWidget(window) {
    setObjectName("informationDialog");
    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::StyledPanel);
    box->setAutoFillBackground(true);
    title_ = new QLabel(box);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setAlignment(Qt::AlignCenter);
    icon_ = new QLabel(box);
    message_ = new QLabel(box);
    message_->setAlignment(Qt::AlignCenter);
    ok_ = new QPushButton(QStringLiteral("OK"), box);
    ok_->setDefault(true);
    QObject::connect(ok_, &QPushButton::clicked, this, [this] { dismiss(); });

    auto* row = new QHBoxLayout;
    row->addWidget(icon_);
    row->addWidget(message_, 1);
    auto* column = new QVBoxLayout(box);
    column->addWidget(title_);
    column->addLayout(row);
    column->addWidget(ok_, 0, Qt::AlignHCenter);
    auto* centre = new QGridLayout(this);
    centre->addWidget(box, 0, 0, Qt::AlignCenter);
    hide();
}

void informationPanel::present(const std::string& title, const std::string& message) {
    title_->setText(QString::fromStdString(title));
    message_->setText(QString::fromStdString(message));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(themedIcon(iconKind::information).pixmap(side, side));
    setGeometry(parentWidget()->rect());
    blockContent(true);
    show();
    raise();
    ok_->setFocus();
}

QString informationPanel::title() const { return title_->text(); }
QString informationPanel::message() const { return message_->text(); }

void informationPanel::dismiss() {
    hide();
    blockContent(false);
}

// The controls under the panel take no taps (the panel covers them) and no keys.
void informationPanel::blockContent(bool blocked) {
    for (QWidget* w : parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != this)
            w->setEnabled(!blocked);
}

bool informationPanel::event(QEvent* e) {
    if (e->type() == QEvent::PaletteChange) {
        // The icon is a picture of the theme's colour; draw it again in the new one.
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_->setPixmap(themedIcon(iconKind::information).pixmap(side, side));
    }
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            dismiss();
            return true;
        }
    }
    return QWidget::event(e);
}

void informationPanel::paintEvent(QPaintEvent*) {
    // A veil over the content, so that the dialog reads as being in front of it.
    QPainter p(this);
    QColor veil = palette().color(QPalette::Window);
    veil.setAlpha(200);
    p.fillRect(rect(), veil);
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
