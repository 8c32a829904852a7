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
    list_->setAccessibleName(QStringLiteral("Serial port"));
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
    // With no row current, Enter has nothing to pick: it closes, keeping the shown port.
    list_->installEventFilter(this);
    QObject::connect(list_, &QListWidget::itemClicked, this, pick);
    QObject::connect(list_, &QListWidget::itemActivated, this, pick);
}

void portList::setOptions(std::vector<std::string> options) {
    options_ = std::move(options);
    updateGeometry();
}

void portList::setPlaceholder(const std::string& text) {
    placeholder_ = text;
    // The width takes in the placeholder; the field is redrawn at its next repaint.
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

// As wide as the widest of what the field can show: the options, the chosen text and the
// placeholder (the connected port), so that neither a choice nor a connect widens the
// window under the pointer. Names past the bound are cut in the middle when drawn.
QSize portList::minimumSizeHint() const {
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    const QFontMetrics fm = fontMetrics();
    const int bound = fm.horizontalAdvance(QString(widestNameInCharacters, QLatin1Char('x')));
    int widest = fm.horizontalAdvance(
        QString::fromStdString(placeholder_.empty() ? selectOnePlaceholder : placeholder_));
    auto widen = [&](const std::string& text) {
        widest =
            std::max(widest, std::min(bound, fm.horizontalAdvance(QString::fromStdString(text))));
    };
    for (const auto& option : options_)
        widen(option);
    widen(chosen_);
    widest = std::min(bound, widest);
    QSize content(widest, fm.height());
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

// Cut in the middle: ports differ at their ends (ttyACM0, ttyACM1; the serial number and
// interface of a by-id path), and their beginnings are alike.
QString portList::fieldText() const {
    return fontMetrics().elidedText(shownText(), Qt::ElideMiddle, fieldRect().width());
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

bool portList::eventFilter(QObject* watched, QEvent* e) {
    if (watched == list_ && e->type() == QEvent::KeyPress && list_->currentItem() == nullptr) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            popup_->hide();
            update();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void portList::showPopup() {
    // The options are read at each opening, so a rescan shows from the next one on.
    list_->clear();
    for (const auto& option : options_)
        list_->addItem(QString::fromStdString(option));
    // Opened on the port the field shows, so that Enter keeps it and a screen reader
    // starts there; a shown port that is not among the options (a remembered by-id path)
    // leaves no row current, rather than one that Enter would switch to.
    const QString shown = shownText();
    int current = -1;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->text() == shown)
            current = i;
    // Set through the view, so that taking the focus does not make the first row current.
    list_->setCurrentIndex(current < 0 ? QModelIndex() : list_->model()->index(current, 0));
    // As tall as its rows, with no strip left under the last.
    int rowsHeight = 0;
    for (int i = 0; i < list_->count(); ++i)
        rowsHeight += list_->sizeHintForRow(i);
    if (list_->count() == 0)
        rowsHeight = fontMetrics().height();
    popup_->setFixedSize(width(), rowsHeight + 2 * popup_->frameWidth());
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    if (list_->currentItem() != nullptr)
        list_->scrollToItem(list_->currentItem());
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
    opt.currentText = fieldText();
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
