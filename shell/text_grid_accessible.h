#pragma once
// The display as assistive technology sees it: a read-only, multi-line text holding the
// rows, which tells its listeners of every new text, so that a new reading is spoken.
#include "read_only_text_accessible.h"

namespace zepral {

class textGrid;

class textGridAccessible : public readOnlyTextAccessible {
  public:
    explicit textGridAccessible(textGrid* grid);

    QString text(QAccessible::Text t) const override;
    using readOnlyTextAccessible::text;
    QAccessible::State state() const override;
    QString plainText() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;

    // The rows have been replaced: listeners hear the old text go and the new one come.
    void rowsReplaced();

  private:
    textGrid* grid() const;

    QString announced_;
};

// Called on the GUI thread whenever the grid has taken new rows. Costs nothing while no
// assistive technology is listening.
void announceNewRows(textGrid& grid);

} // namespace zepral
