#pragma once
// The display as assistive technology sees it: a read-only, multi-line text holding the
// rows, which tells its listeners of every new text. A screen reader speaks new text only
// of the object with the focus, which the display never has; so the display also holds
// an announcement, a notification named by the newest reading, spoken value first, that
// shows up with it.
#include "accessibility/part_accessible.h"
#include "accessibility/read_only_text_accessible.h"

namespace zepral {

class textGrid;

// A display line as it is announced: the value first, then the time ("23.5 degrees
// Celsius, 03:44:37", "Reading failed, 03:44:38"); any other text as it is.
QString spokenReading(const QString& shown);

class readingAnnouncement : public partAccessible {
  public:
    explicit readingAnnouncement(QAccessibleInterface* display);

    QString text(QAccessible::Text t) const override;
    // Hidden until the first reading; never drawn, never focused.
    QAccessible::State state() const override;

    // Hides the last announcement and shows this one.
    void announce(const QString& reading);

  private:
    QString reading_;
    bool shown_ = false;
};

class textGridAccessible : public readOnlyTextAccessible {
  public:
    explicit textGridAccessible(textGrid* grid);

    QString text(QAccessible::Text t) const override;
    using readOnlyTextAccessible::text;
    QAccessible::State state() const override;
    QString plainText() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    // The rows have been replaced: listeners hear the old text go and the new one come,
    // and the announcement of a reading.
    void rowsReplaced();

  private:
    textGrid* grid() const;

    QString announced_;
    registeredPart announcement_;
};

// Called on the GUI thread whenever the grid has taken new rows. Costs nothing while no
// assistive technology is listening.
void announceNewRows(textGrid& grid);

} // namespace zepral
