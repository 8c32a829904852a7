#pragma once
// The failure dialog as assistive technology sees it: an alert named by its title,
// described by its message.
#include <QAccessibleWidget>

namespace zepral {

class informationPanel;

class informationAccessible : public QAccessibleWidget {
  public:
    explicit informationAccessible(informationPanel* panel);
    QString text(QAccessible::Text t) const override;

  private:
    informationPanel* panel() const;
};

} // namespace zepral
