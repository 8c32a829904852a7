#pragma once
// The main window. It has no size of its own: it is exactly as large as its content's
// minimum, locked there, grows with it and never shrinks.
#include "information_panel.h"
#include "sensor/connection.h"

#include <QWidget>

namespace zepral {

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
