#pragma once
// The port list as assistive technology sees it: a combo box named "Serial port" whose
// value, and text, is what the field shows.
#include "read_only_text_accessible.h"

namespace zepral {

class portList;

class portListAccessible : public readOnlyTextAccessible {
  public:
    explicit portListAccessible(portList* list);

    QString text(QAccessible::Text t) const override;
    using readOnlyTextAccessible::text;
    QAccessible::State state() const override;
    QString plainText() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

  private:
    portList* list() const;
};

} // namespace zepral
