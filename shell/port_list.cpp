#include "port_list.h"

#include "accessibility/port_list_accessible.h"

#include <QApplication>
#include <QFrame>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>
#include <QVBoxLayout>

namespace zepral {

portList::portList(std::vector<std::string> options, changeHandler onChange, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), onChange_(std::move(onChange)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    popup_ = new QFrame(this, Qt::Popup);
    popup_->setFrameShape(QFrame::StyledPanel);
    // The tap that closes the pop-up from outside must not reach what lies below it.
    popup_->setAttribute(Qt::WA_NoMouseReplay);
    auto* box = new QVBoxLayout(popup_);
    box->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(popup_);
    list_->setObjectName("portListPopup");
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->addWidget(list_);
    QObject::connect(list_, &QListWidget::itemEntered, list_,
                     [this](QListWidgetItem* item) { list_->setCurrentItem(item); });
    auto pick = [this](QListWidgetItem* item) {
        std::string text = item->text().toStdString();
        popup_->hide();
        choose(text);
    };
    QObject::connect(list_, &QListWidget::itemClicked, this, pick);
    QObject::connect(list_, &QListWidget::itemActivated, this, pick);
}

void portList::setOptions(std::vector<std::string> options) {
    options_ = std::move(options);
}

void portList::setPlaceholder(const std::string& text) {
    placeholder_ = text;
    // The width follows the placeholder; the field is redrawn at its next repaint.
    updateGeometry();
    if (chosen_.empty())
        shownTextChanged();
}

void portList::shownTextChanged() {
    announceShownText(*this);
}

QString portList::shownText() const {
    if (!chosen_.empty())
        return QString::fromStdString(chosen_);
    return QString::fromStdString(placeholder_.empty() ? selectOnePlaceholder : placeholder_);
}

QSize portList::minimumSizeHint() const {
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    const QString text =
        QString::fromStdString(placeholder_.empty() ? selectOnePlaceholder : placeholder_);
    const QFontMetrics fm = fontMetrics();
    QSize content(fm.horizontalAdvance(text), fm.height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, this);
}

QSize portList::sizeHint() const {
    return minimumSizeHint();
}

bool portList::popupVisible() const {
    return popup_->isVisible();
}

QRect portList::fieldRect() const {
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    opt.editable = false;
    opt.frame = true;
    return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
}

bool portList::textCutShort() const {
    return fontMetrics().horizontalAdvance(shownText()) > fieldRect().width();
}

bool portList::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        if (textCutShort())
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), shownText(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void portList::showPopup() {
    // The options are read at each opening, so a rescan shows from the next one on.
    list_->clear();
    for (const auto& option : options_)
        list_->addItem(QString::fromStdString(option));
    const int rowHeight = std::max(list_->sizeHintForRow(0), fontMetrics().height() + 4);
    const int rows = std::max<int>(1, static_cast<int>(options_.size()));
    popup_->setFixedSize(width(), rowHeight * rows + 2 * popup_->frameWidth() + 2);
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    list_->setFocus();
}

void portList::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    opt.editable = false;
    opt.frame = true;
    opt.subControls = QStyle::SC_All;
    if (popupVisible())
        opt.state |= QStyle::State_On;
    // A chosen text longer than the field is cut at its end.
    opt.currentText = fontMetrics().elidedText(shownText(), Qt::ElideRight, fieldRect().width());
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void portList::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    showPopup();
}

void portList::keyPressEvent(QKeyEvent* e) {
    const int count = static_cast<int>(options_.size());
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (options_[static_cast<std::size_t>(i)] == chosen_ && !chosen_.empty())
            current = i;
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down:
        showPopup();
        return;
    case Qt::Key_Right:
        if (count > 0)
            chooseIndex(current < 0 ? 0 : (current + 1) % count);
        return;
    case Qt::Key_Left:
        if (count > 0)
            chooseIndex(current < 0 ? count - 1 : (current + count - 1) % count);
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void portList::chooseIndex(int index) {
    choose(options_[static_cast<std::size_t>(index)]);
}

void portList::choose(const std::string& item) {
    chosen_ = item;
    update();
    shownTextChanged();
    if (onChange_)
        onChange_(item);
}

} // namespace zepral
