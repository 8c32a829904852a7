#pragma once
// The port list as assistive technology sees it: a combo box named "Serial port" whose
// value, and text, is what the field shows, holding a list of its options with the
// chosen one selected, as the toolkit's own combo box does.
#include "accessibility/part_accessible.h"
#include "accessibility/read_only_text_accessible.h"

#include <string>
#include <vector>

namespace zepral {

class portList;

class portListAccessible : public readOnlyTextAccessible {
  public:
    explicit portListAccessible(portList* list);

    QString text(QAccessible::Text t) const override;
    using readOnlyTextAccessible::text;
    QAccessible::State state() const override;
    QString plainText() const override;

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // The option that is chosen, when it is among the options.
    QAccessibleInterface* chosenOption() const;

  private:
    portList* list() const;

    registeredPart options_;
};

// The options' list: never drawn as such (the pop-up shows a list of its own while it is
// open). Its items are made afresh whenever the options differ from those they stand for.
class portOptionsAccessible : public partAccessible {
  public:
    portOptionsAccessible(portListAccessible* combo, portList* list);

    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

  private:
    void follow() const;

    portList* list_;
    mutable std::vector<std::string> madeFor_;
    mutable std::vector<registeredPart> items_;
};

// Called on the GUI thread whenever the field shows another text. Costs nothing while no
// assistive technology is listening.
void announceShownText(portList& list);

} // namespace zepral
