#pragma once
// The toolbar's icon buttons: one of our themed icons and no text, named by what the
// icon does.
#include "sensor/connection.h"

#include <QPushButton>

#include <functional>

namespace zepral {

// What a button showing this icon does, in words: its accessible name and its tooltip.
QString iconName(iconKind icon);
// A few more words on it for assistive technology.
QString iconDescription(iconKind icon);

// A button with one of our themed icons and no text. Its tap handler is given the
// button itself, so that a handler can change the button it belongs to. Space and
// Enter press it as a tap does.
class iconButton : public QPushButton, public iconView {
    Q_OBJECT
  public:
    using tapHandler = std::function<void(iconButton& self)>;
    iconButton(iconKind icon, tapHandler onTap, QWidget* parent = nullptr);
    void setIcon(iconKind icon) override;
    iconKind shownIcon() const { return icon_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    iconKind icon_;
};

} // namespace zepral
