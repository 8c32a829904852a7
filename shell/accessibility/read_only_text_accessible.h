#pragma once
// What a read-only text of ours gives assistive technology: its whole text through the
// toolkit's text interface, with no caret and no selection.
#include <QAccessibleWidget>

namespace zepral {

class readOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    readOnlyTextAccessible(QWidget* w, QAccessible::Role role);
    // The text as the widget shows it now.
    virtual QString plainText() const = 0;

    void* interface_cast(QAccessible::InterfaceType t) override;
    QAccessible::State state() const override;
    using QAccessibleWidget::text;

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void selection(int, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}
};

} // namespace zepral
