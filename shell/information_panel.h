#pragma once
// The failure dialog of the main window.
#include <QPointer>
#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace zepral {

// The information dialog, drawn over the window's content: it covers the controls
// until OK is tapped. Being part of the window, it never stands in the way of closing
// the window, as a separate modal window would. It takes the focus to OK while it is
// open and gives it back to the control that had it.
class informationPanel : public QWidget {
    Q_OBJECT
  public:
    explicit informationPanel(QWidget* window);
    void present(const std::string& title, const std::string& message);
    QString title() const;
    QString message() const;
    QPushButton* okButton() const { return ok_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

  private:
    void dismiss();
    void blockContent(bool blocked);

    QLabel* title_;
    QLabel* icon_;
    QLabel* message_;
    QPushButton* ok_;
    QPointer<QWidget> focusBefore_;
};

} // namespace zepral
