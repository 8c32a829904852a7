#pragma once
// A push button in every respect but the tap, which pops up the menu it holds at the
// point of the tap, kept inside the window's drawing area. From the keyboard (Space,
// Enter, Down, the Menu key) the menu opens at the button's lower left corner instead.
// The button never shows itself pressed.
#include <QPushButton>

class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace zepral {

class contextMenuButton : public QPushButton {
    Q_OBJECT
  public:
    contextMenuButton(const QString& label, QMenu& menu);
    QMenu& menu() const { return menu_; }

    // Shows the menu with its top-left corner at the tap point of e.
    void Tapped(QMouseEvent* e);
    // Shows the menu below the button, its first item current.
    void openFromKeyboard();

    // The size of the toolbar's icon buttons, whatever the label: a text button's
    // minimum width would make it three times as wide as they are.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where a menu of menuSize opens for a tap at tapPoint (window coordinates).
    static QPoint menuCorner(QPoint tapPoint, QSize menuSize, QSize windowSize);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void popUpAt(QPoint inWindow);

    QMenu& menu_;
    bool pressed_ = false;
};

contextMenuButton* newContextMenuButton(const QString& label, QMenu& menu);

} // namespace zepral
