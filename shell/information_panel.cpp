#include "information_panel.h"

#include "themed_icons.h"

#include <QAccessible>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zepral {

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
    ok_->setObjectName("okButton");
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
    if (!isVisible())
        focusBefore_ = parentWidget()->focusWidget();
    show();
    raise();
    // OK takes the focus before the controls are blocked: a focused control that is
    // disabled hands the focus on to the next one, and a screen reader speaks each. A
    // window without the focus keeps OK as the control that gets it when the window
    // does: a screen reader reads the dialog with its text as the focus enters it.
    ok_->setFocus();
    blockContent(true);
    if (QAccessible::isActive()) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

QString informationPanel::title() const {
    return title_->text();
}
QString informationPanel::message() const {
    return message_->text();
}

void informationPanel::dismiss() {
    // The controls take keys again before OK goes, so that the focus can move to them,
    // and it moves back before the panel hides: hiding the focused OK would pass the
    // focus on to the next control first.
    blockContent(false);
    if (focusBefore_ != nullptr && focusBefore_->isEnabled() && focusBefore_->isVisible())
        focusBefore_->setFocus(Qt::OtherFocusReason);
    hide();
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

} // namespace zepral
