#pragma once
// The main window and its buttons. The window has no size of its own: it is exactly
// as large as its content's minimum, locked there, grows with it and never shrinks.
#include "connection.h"
#include "information_panel.h"

#include <QPushButton>
#include <QWidget>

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

class mainWindow : public QWidget, public windowView {
    Q_OBJECT
  public:
    explicit mainWindow(QWidget* parent = nullptr);

    void setTitle(const std::string& title) override;
    // Modal over the content and not waiting; before the window is first shown it
    // waits for that.
    void showInformation(const std::string& title, const std::string& message) override;
    // Places the content; the window takes its size from it from now on.
    void setContent(QLayout* content);
    informationPanel* informationDialog() const { return dialog_; }

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // The master window: closing it ends the program, whatever else is open.
    void closeEvent(QCloseEvent* e) override;

  private:
    void growToContent();
    void openPendingDialog();

    informationPanel* dialog_ = nullptr;
    bool dialogPending_ = false;
    std::string pendingTitle_;
    std::string pendingMessage_;
};

} // namespace zepral
