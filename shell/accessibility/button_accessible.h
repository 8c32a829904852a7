#pragma once
// The toolbar's buttons as assistive technology sees them. An icon button is named by
// what its icon stands for, so that its name follows the icon (Connect, Disconnect);
// the menu button is a button with a pop-up that "Press" opens.
#include <QAccessibleWidget>

namespace zepral {

class contextMenuButton;
class iconButton;

// A button whose own actions all do one thing; a disabled one offers nothing and does
// nothing, as the toolkit's own buttons.
class pressableAccessible : public QAccessibleWidget {
  public:
    using QAccessibleWidget::QAccessibleWidget;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

  private:
    virtual QStringList ownActions() const = 0;
    virtual void press() = 0;
};

class iconButtonAccessible : public pressableAccessible {
  public:
    explicit iconButtonAccessible(iconButton* button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

  private:
    QStringList ownActions() const override;
    void press() override;
    iconButton* button() const;
};

class menuButtonAccessible : public pressableAccessible {
  public:
    explicit menuButtonAccessible(contextMenuButton* button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

  private:
    QStringList ownActions() const override;
    void press() override;
    contextMenuButton* button() const;
};

// Called on the GUI thread once the button shows another icon, and so has another name.
// Costs nothing while no assistive technology is listening.
void announceNewName(iconButton& button);

} // namespace zepral
