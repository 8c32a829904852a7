#pragma once
// The display: a grid of monospaced character cells, one row per line of its text.
// Its text may be replaced from any thread; the caller never waits for the GUI, and
// the newest text is what the next frame shows.
#include "sensor/exchange.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <mutex>
#include <optional>
#include <string>

namespace zepral {

class textGrid : public QWidget, public textTarget {
    Q_OBJECT
  public:
    // In the toolkit's fixed-pitch system font, or in cellFont.
    explicit textGrid(QWidget* parent = nullptr);
    explicit textGrid(const QFont& cellFont, QWidget* parent = nullptr);

    // Safe from any thread.
    void replaceText(std::string text) override;
    // The rows as the GUI thread has them now.
    const QStringList& rows() const { return rows_; }
    QSize cellSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

  private:
    void takePendingText();

    // Held only to swap the pending text in or out, and to set or clear the posted
    // flag with it: a text and the event that carries it are never parted.
    std::mutex pendingLock_;
    std::optional<std::string> pending_;
    bool updatePosted_ = false;
    QStringList rows_;
    int longestRow_ = 0;
};

} // namespace zepral
