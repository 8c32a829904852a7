/*
 * Supplies the text interface for read-only widgets by serving substrings of the plainText() each
 * subclass gives, with one attribute-free run over the whole text and no selection.
 */
#include "accessibility/read_only_text_accessible.h"

namespace zepral {

readOnlyTextAccessible::readOnlyTextAccessible(QWidget* w, QAccessible::Role role)
    : QAccessibleWidget(w, role) {}

// Without this the toolkit would not find the text interface, though the class inherits it.
void* readOnlyTextAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QAccessible::State readOnlyTextAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    return s;
}

QString readOnlyTextAccessible::text(int startOffset, int endOffset) const {
    const QString all = plainText();
    // -1 as the end means "to the end", as the accessibility bus asks for it.
    if (endOffset < 0 || endOffset > all.size())
        endOffset = static_cast<int>(all.size());
    // Example: for "abc", start 5 and end -1 become end 3 and start 3, giving an empty string.
    startOffset = std::clamp(startOffset, 0, endOffset);
    return all.mid(startOffset, endOffset - startOffset);
}

int readOnlyTextAccessible::characterCount() const {
    return static_cast<int>(plainText().size());
}

// One run covering the whole text, whatever offset is asked about.
QString readOnlyTextAccessible::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void readOnlyTextAccessible::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

} // namespace zepral
