#include "text_grid.h"

#include "accessibility/text_grid_accessible.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QThread>

namespace zepral {
namespace {

const QEvent::Type newTextEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

textGrid::textGrid(QWidget* parent)
    : textGrid(QFontDatabase::systemFont(QFontDatabase::FixedFont), parent) {}

textGrid::textGrid(const QFont& cellFont, QWidget* parent) : QWidget(parent) {
    setFont(cellFont);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rows_ << QString();
}

void textGrid::replaceText(std::string text) {
    std::optional<std::string> old(std::move(text));
    bool post = false;
    {
        std::lock_guard guard(pendingLock_);
        pending_.swap(old);
        post = !updatePosted_;
        updatePosted_ = true;
    }
    if (QThread::currentThread() == thread()) {
        // On the GUI thread (at start-up) the text takes effect at once.
        takePendingText();
        return;
    }
    // One posted event carries any number of replacements: it takes the newest.
    if (post)
        QCoreApplication::postEvent(this, new QEvent(newTextEvent));
    // The replaced text is freed here, on the caller's thread, outside the lock.
}

bool textGrid::event(QEvent* e) {
    if (e->type() == newTextEvent) {
        takePendingText();
        return true;
    }
    return QWidget::event(e);
}

void textGrid::takePendingText() {
    std::optional<std::string> taken;
    {
        std::lock_guard guard(pendingLock_);
        taken.swap(pending_);
        updatePosted_ = false;
    }
    // An event whose text an earlier one already took changes nothing.
    if (!taken)
        return;
    const std::string& text = *taken;
    const QSize before = minimumSizeHint();
    rows_ = QString::fromStdString(text).split(QLatin1Char('\n'));
    longestRow_ = 0;
    for (const auto& row : rows_)
        longestRow_ = std::max<int>(longestRow_, static_cast<int>(row.size()));
    // A new size asks the window to grow; the same size only needs a repaint.
    if (minimumSizeHint() != before)
        updateGeometry();
    update();
    announceNewRows(*this);
}

QSize textGrid::cellSize() const {
    const QFontMetrics fm = fontMetrics();
    return QSize(fm.horizontalAdvance(QLatin1Char('M')), fm.height());
}

QSize textGrid::minimumSizeHint() const {
    const QSize cell = cellSize();
    return QSize(longestRow_ * cell.width(), static_cast<int>(rows_.size()) * cell.height());
}

QSize textGrid::sizeHint() const {
    return minimumSizeHint();
}

void textGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QSize cell = cellSize();
    const int ascent = fontMetrics().ascent();
    for (int r = 0; r < rows_.size(); ++r) {
        const QString& row = rows_[r];
        for (int c = 0; c < row.size(); ++c)
            p.drawText(QPoint(c * cell.width(), r * cell.height() + ascent), QString(row[c]));
    }
}

} // namespace zepral
