#pragma once
// A push button in every respect but the tap, which pops up the menu it holds at the
// point of the tap, kept inside the window's drawing area.
#include <QPushButton>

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

    // Where a menu of menuSize opens for a tap at tapPoint (window coordinates).
    static QPoint menuCorner(QPoint tapPoint, QSize menuSize, QSize windowSize);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

  private:
    QMenu& menu_;
    bool pressed_ = false;
};

contextMenuButton* newContextMenuButton(const QString& label, QMenu& menu);

} // namespace zepral
