#pragma once
// The main window and its buttons. The window has no size of its own: it is exactly
// as large as its content's minimum, locked there, grows with it and never shrinks.
#include "connection.h"

#include <QPushButton>
#include <QWidget>

#include <functional>

class QMessageBox;

namespace zepral {

// A button with one of our themed icons and no text.
class iconButton : public QPushButton, public iconView {
    Q_OBJECT
  public:
    iconButton(iconKind icon, std::function<void()> onTap, QWidget* parent = nullptr);
    void setIcon(iconKind icon) override;
    iconKind icon() const { return icon_; }

  private:
    iconKind icon_;
};

class mainWindow : public QWidget, public windowView {
    Q_OBJECT
  public:
    explicit mainWindow(QWidget* parent = nullptr);

    void setTitle(const std::string& title) override;
    // Window-modal and not waiting; before the window is first shown it waits for that.
    void showInformation(const std::string& title, const std::string& message) override;
    // Places the content; the window takes its size from it from now on.
    void setContent(QLayout* content);
    QMessageBox* informationDialog() const { return dialog_; }

  protected:
    bool event(QEvent* e) override;

  private:
    void growToContent();
    void openPendingDialog();

    QMessageBox* dialog_ = nullptr;
    bool dialogPending_ = false;
};

} // namespace zepral
