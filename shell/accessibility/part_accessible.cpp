/*
 * Gives a widgetless part a fixed parent and role, and ties its life to the toolkit's registry
 * through an identity that one registeredPart owns and passes on by move.
 */
#include "accessibility/part_accessible.h"

#include <utility>

namespace zepral {

partAccessible::partAccessible(QAccessibleInterface* parent, QAccessible::Role role)
    : parent_(parent), role_(role) {}

registeredPart::registeredPart(partAccessible* part)
    : id_(QAccessible::registerAccessibleInterface(part)) {}

registeredPart::~registeredPart() {
    // Nothing happens for an identity the toolkit has already let go of.
    if (id_ != 0)
        QAccessible::deleteAccessibleInterface(id_);
}

registeredPart::registeredPart(registeredPart&& other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

// Deletes the part already held before taking the other's, and leaves the other at 0 so its
// destructor deletes nothing.
registeredPart& registeredPart::operator=(registeredPart&& other) noexcept {
    if (this != &other) {
        if (id_ != 0)
            QAccessible::deleteAccessibleInterface(id_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

QAccessibleInterface* registeredPart::get() const {
    // Looks the part up by identity each time, so this is null once the toolkit has deleted it.
    return QAccessible::accessibleInterface(id_);
}

} // namespace zepral
