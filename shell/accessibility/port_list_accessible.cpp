#include "accessibility/port_list_accessible.h"

#include "port_list.h"

namespace zepral {
namespace {

class portOptionAccessible : public partAccessible {
  public:
    portOptionAccessible(portOptionsAccessible* options, portList* list, std::string option)
        : partAccessible(options, QAccessible::ListItem), list_(list), option_(std::move(option)) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QString::fromStdString(option_) : QString();
    }

    // The chosen option is the selected one, and has the focus while the list has it.
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = true;
        s.selectable = true;
        s.focusable = true;
        s.selected = !option_.empty() && list_->chosen() == option_;
        s.focused = s.selected && list_->hasFocus();
        s.disabled = !list_->isEnabled();
        return s;
    }

  private:
    portList* list_;
    std::string option_;
};

} // namespace

portListAccessible::portListAccessible(portList* list)
    : readOnlyTextAccessible(list, QAccessible::ComboBox),
      options_(new portOptionsAccessible(this, list)) {}

portList* portListAccessible::list() const {
    return static_cast<portList*>(widget());
}

QString portListAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        return QStringLiteral("Serial port");
    case QAccessible::Description:
        return QStringLiteral("The sensor's port to connect to");
    case QAccessible::Value:
        return plainText();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State portListAccessible::state() const {
    QAccessible::State s = readOnlyTextAccessible::state();
    s.hasPopup = true;
    s.expandable = true;
    s.expanded = list()->popupVisible();
    s.collapsed = !s.expanded;
    return s;
}

QString portListAccessible::plainText() const {
    return list()->shownText();
}

QAccessibleInterface* portListAccessible::child(int index) const {
    return index == 0 ? options_.get() : nullptr;
}

int portListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return child != nullptr && child == options_.get() ? 0 : -1;
}

QAccessibleInterface* portListAccessible::chosenOption() const {
    QAccessibleInterface* options = options_.get();
    for (int i = 0; options != nullptr && i < options->childCount(); ++i)
        if (options->child(i)->state().selected)
            return options->child(i);
    return nullptr;
}

// Disabled, the list offers nothing and does nothing, as a tap would.
QStringList portListAccessible::actionNames() const {
    if (!widget()->isEnabled())
        return {};
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
}

void portListAccessible::doAction(const QString& actionName) {
    if (!widget()->isEnabled())
        return;
    if (actionName == showMenuAction())
        list()->showPopup();
    else
        QAccessibleWidget::doAction(actionName);
}

portOptionsAccessible::portOptionsAccessible(portListAccessible* combo, portList* list)
    : partAccessible(combo, QAccessible::List), list_(list) {}

QAccessible::State portOptionsAccessible::state() const {
    QAccessible::State s;
    s.invisible = true;
    return s;
}

void portOptionsAccessible::follow() const {
    if (madeFor_ == list_->options())
        return;
    // New options are new objects: a listener's copy of an old one cannot take a new name.
    items_.clear();
    madeFor_ = list_->options();
    auto* self = const_cast<portOptionsAccessible*>(this);
    for (const std::string& option : madeFor_)
        items_.emplace_back(new portOptionAccessible(self, list_, option));
}

int portOptionsAccessible::childCount() const {
    follow();
    return static_cast<int>(items_.size());
}

QAccessibleInterface* portOptionsAccessible::child(int index) const {
    follow();
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

int portOptionsAccessible::indexOfChild(const QAccessibleInterface* child) const {
    follow();
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (child != nullptr && items_[i].get() == child)
            return static_cast<int>(i);
    return -1;
}

void announceShownText(portList& list) {
    if (!QAccessible::isActive())
        return;
    // As a combo box tells of a new current text; the bridge to the bus makes a name
    // change and a selection change of it.
    QAccessibleValueChangeEvent event(&list, list.shownText());
    QAccessible::updateAccessibility(&event);
    // A screen reader that cannot ask the toolkit for the selection (Orca 43 of Qt 6.4)
    // still presents a choice made from the keyboard when the chosen option takes the
    // focus, as it does the selected child of another toolkit's combo box.
    if (!list.hasFocus())
        return;
    auto* combo = dynamic_cast<portListAccessible*>(QAccessible::queryAccessibleInterface(&list));
    if (QAccessibleInterface* option = combo != nullptr ? combo->chosenOption() : nullptr) {
        QAccessibleEvent focus(option, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace zepral
