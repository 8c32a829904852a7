#pragma once
// The port list: a drop-down field that keeps its options, the chosen text and the
// placeholder apart, so that a rescan that drops the chosen port still shows it.
#include "sensor/connection.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QFrame;

namespace zepral {

inline constexpr const char* selectOnePlaceholder = "(Select one)";
// The field grows with the names it may show up to this many characters' width.
inline constexpr int widestNameInCharacters = 24;

class portList : public QWidget, public placeholderView {
    Q_OBJECT
  public:
    using changeHandler = std::function<void(const std::string& item)>;

    portList(std::vector<std::string> options, changeHandler onChange, QWidget* parent = nullptr);

    void setOptions(std::vector<std::string> options);
    const std::vector<std::string>& options() const { return options_; }
    void setPlaceholder(const std::string& text) override;
    const std::string& chosen() const { return chosen_; }
    // What the field shows: the chosen text, else the placeholder.
    QString shownText() const;
    // Whether the field shows shownText() cut short; its tooltip then holds all of it.
    bool textCutShort() const;
    // What the field draws of shownText().
    QString fieldText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool popupVisible() const;
    QListWidget* popupList() const { return list_; }

    void showPopup();

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

  private:
    void choose(const std::string& item);
    void chooseIndex(int index);
    QRect fieldRect() const;
    void shownTextChanged();

    std::vector<std::string> options_;
    std::string chosen_;
    std::string placeholder_ = selectOnePlaceholder;
    changeHandler onChange_;
    QFrame* popup_ = nullptr;
    QListWidget* list_ = nullptr;
};

} // namespace zepral
