/*
 * Presents the reading display as a read-only multi-line text whose offsets map to the grid's
 * cells, with one child: a notification that speaks each new reading. When the rows are replaced,
 * announceNewRows passes the change on as a text update, then shows the notification again with
 * the reading reordered so its value comes first.
 */
#include "accessibility/text_grid_accessible.h"

#include "text_grid.h"

#include <QRegularExpression>

namespace zepral {

// The display shows "16.12.2026 03:44:37:  23.5 C"; spoken in that order, the date and
// time take seconds before the value. The time stays, to tell one reading from the next.
QString spokenReading(const QString& shown) {
    // Group 1 is the time, group 2 a value with one decimal, group 3 the Err marker; any other
    // text is returned unchanged.
    static const QRegularExpression line(
        QStringLiteral(R"(^\d{2}\.\d{2}\.\d{4} (\d{2}:\d{2}:\d{2}):\s+(?:(-?\d+\.\d) C|(Err))$)"));
    const QRegularExpressionMatch m = line.match(shown);
    if (!m.hasMatch())
        return shown;
    const QString value = m.captured(3).isEmpty()
                              ? m.captured(2) + QStringLiteral(" degrees Celsius")
                              : QStringLiteral("Reading failed");
    // Example: "16.12.2026 03:44:37:  23.5 C" becomes "23.5 degrees Celsius, 03:44:37".
    return value + QStringLiteral(", ") + m.captured(1);
}

readingAnnouncement::readingAnnouncement(QAccessibleInterface* display)
    : partAccessible(display, QAccessible::Notification) {}

QString readingAnnouncement::text(QAccessible::Text t) const {
    return t == QAccessible::Name ? reading_ : QString();
}

QAccessible::State readingAnnouncement::state() const {
    QAccessible::State s;
    s.invisible = !shown_;
    s.readOnly = true;
    return s;
}

void readingAnnouncement::announce(const QString& reading) {
    // Hiding first makes the next show a new appearance, so a screen reader speaks a reading even
    // while the previous one is still shown.
    if (shown_) {
        shown_ = false;
        QAccessibleEvent hidden(this, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
    }
    reading_ = reading;
    shown_ = true;
    // A screen reader speaks a notification as it shows up.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

// announced_ starts as the current text, so the first update's old text is what a listener already
// has.
textGridAccessible::textGridAccessible(textGrid* grid)
    : readOnlyTextAccessible(grid, QAccessible::EditableText), announced_(plainText()),
      announcement_(new readingAnnouncement(this)) {}

textGrid* textGridAccessible::grid() const {
    return static_cast<textGrid*>(widget());
}

QString textGridAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        return QStringLiteral("Reading");
    case QAccessible::Description:
        return QStringLiteral("The latest reading with its date and time");
    case QAccessible::Value:
        return plainText();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State textGridAccessible::state() const {
    QAccessible::State s = readOnlyTextAccessible::state();
    s.multiLine = true;
    return s;
}

QString textGridAccessible::plainText() const {
    return grid()->rows().join(QLatin1Char('\n'));
}

// Offsets count the characters of the rows and one line feed after each row but the last.
QRect textGridAccessible::characterRect(int offset) const {
    const QStringList& rows = grid()->rows();
    const QSize cell = grid()->cellSize();
    int start = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const int length = static_cast<int>(rows[r].size());
        // The end is inclusive, so the place just past a row's last character, where its line feed
        // counts, still gets a cell. Example: rows "ab" and "cd" with 10 by 20 pixel cells; offset
        // 4 falls in row 1 from start 3, column 1, at 10,20 in the grid.
        if (offset >= start && offset <= start + length) {
            const QPoint topLeft(static_cast<int>(offset - start) * cell.width(),
                                 r * cell.height());
            return QRect(grid()->mapToGlobal(topLeft), cell);
        }
        start += length + 1;
    }
    return {};
}

int textGridAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = grid()->mapFromGlobal(point);
    const QSize cell = grid()->cellSize();
    const QStringList& rows = grid()->rows();
    // An empty cell size would divide by zero below.
    if (local.x() < 0 || local.y() < 0 || cell.isEmpty())
        return -1;
    const int row = local.y() / cell.height();
    const int column = local.x() / cell.width();
    if (row >= rows.size() || column >= rows[row].size())
        return -1;
    int offset = 0;
    for (int r = 0; r < row; ++r)
        offset += static_cast<int>(rows[r].size()) + 1;
    // The inverse of characterRect: for rows "ab" and "cd", row 1 column 1 gives 3 + 1 = 4.
    return offset + column;
}

QAccessibleInterface* textGridAccessible::child(int index) const {
    return index == 0 ? announcement_.get() : nullptr;
}

int textGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return child != nullptr && child == announcement_.get() ? 0 : -1;
}

void textGridAccessible::rowsReplaced() {
    QString now = plainText();
    // The whole old and new texts go as one replacement from offset 0.
    QAccessibleTextUpdateEvent event(grid(), 0, announced_, now);
    announced_ = std::move(now);
    QAccessible::updateAccessibility(&event);
    // The reading is the display's one line with text; the empty display says nothing.
    QStringList lines = grid()->rows();
    lines.removeAll(QString());
    auto* announcement = static_cast<readingAnnouncement*>(announcement_.get());
    // The rows with text are joined by spaces into one line for spokenReading; the announcement is
    // null once the toolkit has deleted the part.
    if (!lines.isEmpty() && announcement != nullptr)
        announcement->announce(spokenReading(lines.join(QLatin1Char(' '))));
}

void announceNewRows(textGrid& grid) {
    if (!QAccessible::isActive())
        return;
    // The query makes the grid's interface if none exists yet; the cast is null when the interface
    // is not ours.
    if (auto* iface =
            dynamic_cast<textGridAccessible*>(QAccessible::queryAccessibleInterface(&grid)))
        iface->rowsReplaced();
}

} // namespace zepral
