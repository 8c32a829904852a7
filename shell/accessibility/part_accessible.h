#pragma once
// A part of one of our widgets that assistive technology sees as an object of its own,
// though no widget stands behind it and nothing of it is drawn: the port list's options,
// the display's announcement of a reading. Its owner holds it through a registeredPart.
#include <QAccessibleInterface>

namespace zepral {

class partAccessible : public QAccessibleInterface {
  public:
    partAccessible(QAccessibleInterface* parent, QAccessible::Role role);

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent_->window(); }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    // Not on the screen: no place of its own.
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return role_; }

  private:
    QAccessibleInterface* parent_;
    QAccessible::Role role_;
};

// A part made for the toolkit's accessibility, which then owns it: it gets its identity
// there and is deleted there, by this holder or, at exit, by the toolkit before it. So
// only the identity is kept.
class registeredPart {
  public:
    explicit registeredPart(partAccessible* part);
    ~registeredPart();
    registeredPart(registeredPart&& other) noexcept;
    registeredPart& operator=(registeredPart&& other) noexcept;
    registeredPart(const registeredPart&) = delete;
    registeredPart& operator=(const registeredPart&) = delete;

    QAccessibleInterface* get() const;

  private:
    QAccessible::Id id_ = 0;
};

} // namespace zepral
