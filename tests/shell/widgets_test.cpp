// The widgets and their handlers on the offscreen platform, in one application that
// is set up the way the program sets up its own.
#include "context_menu_button.h"
#include "icon_button.h"
#include "main_window.h"
#include "port_list.h"
#include "startup/monitor_app.h"
#include "text_grid.h"
#include "theme.h"
#include "themed_icons.h"
#include "window_controls.h"

#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

namespace zepral {
namespace {

using zepral::testing::clickInWindow;
using zepral::testing::clickOption;
using zepral::testing::eventually;
using zepral::testing::eventuallyGui;
using zepral::testing::ptyPair;
using zepral::testing::tempDir;
using zepral::testing::windowFixture;

// Whatever the environment asked for, the style is fusion, the screen ratio and QT_SCALE_FACTOR
// both read 1.2, and the argument list holds only the program's own entry.
TEST(Toolkit, UserPreferencesHaveNoSay) {
    // The test main set QT_STYLE_OVERRIDE, QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS
    // as a user might have, before the program's own set-up ran.
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.2);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "1.2");
    EXPECT_TRUE(QCoreApplication::arguments().size() == 1);
}

TEST(Toolkit, WindowNamesItsDesktopEntry) {
    // Wayland compositors and docks pair the window with org.zepral6n.monitor.desktop
    // by this name; X11's WM_CLASS is checked against the entry by the package test.
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "org.zepral6n.monitor");
}

// The controls sit left to right in toolbar order without overlapping and all lie above the text
// grid. The window starts at a fixed size, since its minimum equals its maximum.
TEST_F(windowFixture, FirstStartShowsTheControlsInToolbarOrder) {
    build();
    show();
    EXPECT_EQ(title(), "Monitor ZEPRAL-6N");
    const std::vector<QWidget*> order{w.btnAct, w.menuBtn, w.combo, w.btnScan, w.btnConnect};
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->geometry().right(), order[i]->geometry().left());
    for (QWidget* c : order)
        EXPECT_LT(c->geometry().bottom(), w.gridText->geometry().top());
    EXPECT_EQ(w.btnAct->shownIcon(), iconKind::radio);
    EXPECT_EQ(w.btnScan->shownIcon(), iconKind::search);
    EXPECT_EQ(w.btnConnect->shownIcon(), iconKind::confirm);
    EXPECT_TRUE(w.btnAct->text().isEmpty());
    EXPECT_EQ(w.menuBtn->text(), "+");
    EXPECT_TRUE(w.menuBtn->icon().isNull());
    EXPECT_EQ(w.combo->shownText(), "(Select one)");
    // Start-up text is 11 newlines, which splits into 12 empty rows. The longest row is then 0
    // cells wide, hence the zero width hint.
    EXPECT_EQ(w.gridText->rows().size(), 12);
    EXPECT_EQ(w.gridText->minimumSizeHint().width(), 0);
    EXPECT_EQ(state.portName, "");
    EXPECT_EQ(w.myWindow->minimumSize(), w.myWindow->maximumSize());
}

// Each widening, first from a 200-character placeholder and then from a 90-cell row, grows the
// window. Clearing the rows again leaves the window at its widest size.
TEST_F(windowFixture, WindowGrowsWithTheDisplayAndNeverShrinks) {
    build();
    show();
    // A longer placeholder (a connected port's name) widens it, up to the field's bound.
    const QSize start = w.myWindow->size();
    w.combo->setPlaceholder(std::string(200, 'x'));
    ASSERT_TRUE(eventuallyGui([&] { return w.myWindow->width() > start.width(); }));
    const QSize first = w.myWindow->size();
    // 90 cells plus 11 newlines keeps the row count at 12, so only the width changes.
    w.gridText->replaceText(std::string(90, 'M') + std::string(11, '\n'));
    ASSERT_TRUE(eventuallyGui([&] { return w.myWindow->width() > first.width(); }));
    const QSize wide = w.myWindow->size();
    EXPECT_GE(wide.width(), 90 * w.gridText->cellSize().width());
    EXPECT_EQ(w.myWindow->minimumSize(), w.myWindow->maximumSize());
    w.gridText->replaceText(std::string(11, '\n'));
    // Gives any pending layout the chance to shrink the window before the size is compared.
    QTest::qWait(50);
    EXPECT_EQ(w.myWindow->size(), wide);
}

// The hint is the longest row in cells by the number of rows. "ab\nabcd\n" splits into "ab",
// "abcd" and "", which gives 4 by 3 cells.
TEST(TextGrid, SizeIsTheLongestRowByTheRows) {
    textGrid grid;
    grid.replaceText("ab\nabcd\n");
    const QSize cell = grid.cellSize();
    EXPECT_EQ(grid.rows().size(), 3);
    EXPECT_EQ(grid.minimumSizeHint(), QSize(4 * cell.width(), 3 * cell.height()));
    EXPECT_EQ(cell.width(), grid.fontMetrics().horizontalAdvance('M'));
}

// The writer thread's text reaches the grid some time after replaceText returns, so the last of
// 2001 replacements is awaited with eventuallyGui.
TEST(TextGrid, ReplacedFromAnotherThreadTheNewestWins) {
    textGrid grid;
    std::thread writer([&] {
        for (int i = 0; i <= 2000; ++i)
            grid.replaceText("reading " + std::to_string(i) + std::string(11, '\n'));
    });
    writer.join();
    ASSERT_TRUE(eventuallyGui([&] { return grid.rows().value(0) == "reading 2000"; }));
    EXPECT_EQ(grid.rows().size(), 12);
}

// Replacements arriving in quick pairs from another thread must never leave the display with fewer
// than 12 rows or with text other than a reading. With 20000 pairs the last text is reading 39999,
// that is 2 × 19999 + 1.
TEST(TextGrid, QuickPairsFromAnotherThreadNeverBlankTheDisplay) {
    textGrid grid;
    grid.replaceText(std::string(11, '\n')); // as start-up leaves it
    const auto text = [](int i) { return "reading " + std::to_string(i) + std::string(11, '\n'); };
    constexpr int pairs = 20000;
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 0; i < pairs; ++i) {
            grid.replaceText(text(2 * i));
            grid.replaceText(text(2 * i + 1));
            // Counted only after both texts of a pair, so the loop stops once every pair has been
            // sent.
            written.store(i + 1);
            // A breath between pairs, so that the GUI thread gets to take them as they
            // come rather than after the writer has run ahead.
            std::this_thread::sleep_for(std::chrono::microseconds(10));
        }
    });
    // The GUI thread takes the texts while they keep coming, a batch of events at a time.
    int batches = 0, taken = 0;
    QString shown;
    while (written.load() < pairs) {
        // Both calls together deliver whatever the writer has posted so far, one batch per round.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        ++batches;
        const QStringList& rows = grid.rows();
        ASSERT_EQ(rows.size(), 12) << "after batch " << batches << " the display holds \""
                                   << rows.join('\n').toStdString() << '"';
        // An empty first row can only be start-up's text; anything else must be a whole reading.
        ASSERT_TRUE(rows[0].isEmpty() || rows[0].startsWith("reading ")) << rows[0].toStdString();
        // Counts the distinct texts shown, so the final check can prove the GUI thread took texts
        // while they were still coming.
        if (rows[0] != shown) {
            shown = rows[0];
            ++taken;
        }
    }
    writer.join();
    ASSERT_TRUE(eventuallyGui([&] { return grid.rows().value(0) == "reading 39999"; }));
    EXPECT_EQ(grid.rows().size(), 12);
    EXPECT_GT(taken, 1) << "the GUI thread never took a text while they came";
}

struct comboCase {
    const char* name;
    std::vector<std::string> options;
    std::function<void(portList&)> act;
    std::vector<std::string> calls; // the change handler's arguments, in order
    std::string shown;
};
void PrintTo(const comboCase& c, std::ostream* os) {
    *os << c.name;
}

class comboTable : public ::testing::TestWithParam<comboCase> {};

// A second button sits beside the field so that taps outside the popup have something to land on.
// Every case must end with the popup closed.
TEST_P(comboTable, ChoosesAsTheUserDoes) {
    QWidget top;
    std::vector<std::string> calls;
    // The layout makes top the parent of both widgets, so they are destroyed with it.
    auto* combo =
        new portList(GetParam().options, [&](const std::string& item) { calls.push_back(item); });
    auto* other = new QPushButton("other");
    auto* row = new QHBoxLayout(&top);
    row->addWidget(combo);
    row->addWidget(other);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    GetParam().act(*combo);
    // Delivers anything queued by the action before the handler calls are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, GetParam().calls);
    EXPECT_EQ(combo->shownText().toStdString(), GetParam().shown);
    EXPECT_FALSE(combo->popupVisible());
}

const std::vector<std::string> twoPorts{"/dev/ttyACM0", "/dev/ttyACM1"};

const comboCase comboCases[] = {
    {"TapAChoice",
     twoPorts,
     [](portList& c) { clickOption(c, "/dev/ttyACM1"); },
     {"/dev/ttyACM1"},
     "/dev/ttyACM1"},
    {"RepeatedChoiceCallsAgain",
     twoPorts,
     [](portList& c) {
         // Choosing the value already chosen still calls the handler again.
         clickOption(c, "/dev/ttyACM0");
         clickOption(c, "/dev/ttyACM0");
     },
     {"/dev/ttyACM0", "/dev/ttyACM0"},
     "/dev/ttyACM0"},
    {"TapOutsideChangesNothing",
     twoPorts,
     [](portList& c) {
         // The tap that closes the popup must not click the button underneath.
         c.showPopup();
         ASSERT_TRUE(c.popupVisible());
         auto* other = c.parentWidget()->findChild<QPushButton*>();
         QSignalSpy clicked(other, &QPushButton::clicked);
         clickInWindow(other);
         EXPECT_EQ(clicked.count(), 0); // the closing tap reaches nothing below
     },
     {},
     "(Select one)"},
    {"EmptyListOpensEmpty",
     {},
     [](portList& c) {
         // An empty list still opens, with no rows in it.
         QTest::mouseClick(&c, Qt::LeftButton);
         ASSERT_TRUE(c.popupVisible());
         EXPECT_EQ(c.popupList()->count(), 0);
         clickInWindow(c.parentWidget()->findChild<QPushButton*>());
     },
     {},
     "(Select one)"},
    {"RightAndLeftWrap",
     twoPorts,
     [](portList& c) {
         // From nothing chosen: Right gives ACM0, Right gives ACM1, Right wraps to ACM0, and Left
         // wraps back to ACM1. Every step calls the handler.
         c.setFocus();
         for (auto key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left})
             QTest::keyClick(&c, key);
     },
     {"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyACM0", "/dev/ttyACM1"},
     "/dev/ttyACM1"},
    {"LeftWithNothingChosenTakesTheLast",
     twoPorts,
     [](portList& c) { QTest::keyClick(&c, Qt::Key_Left); },
     {"/dev/ttyACM1"},
     "/dev/ttyACM1"},
    {"SpaceUpDownOpenThePopup",
     twoPorts,
     [](portList& c) {
         // Each of these keys only opens the popup and chooses nothing.
         for (auto key : {Qt::Key_Space, Qt::Key_Up, Qt::Key_Down}) {
             QTest::keyClick(&c, key);
             EXPECT_TRUE(c.popupVisible());
             clickInWindow(c.parentWidget()->findChild<QPushButton*>());
             EXPECT_FALSE(c.popupVisible());
         }
     },
     {},
     "(Select one)"},
    {"RescanKeepsTheChosenTextShown",
     twoPorts,
     [](portList& c) {
         clickOption(c, "/dev/ttyACM1");
         // New options replace the list without calling the handler, and the chosen text stays
         // shown although it is no longer listed.
         c.setOptions({"/dev/ttyACM5"});
         c.showPopup();
         EXPECT_EQ(c.popupList()->count(), 1);
         EXPECT_EQ(c.popupList()->item(0)->text(), "/dev/ttyACM5");
         clickInWindow(c.parentWidget()->findChild<QPushButton*>());
     },
     {"/dev/ttyACM1"},
     "/dev/ttyACM1"},
    {"EmptyPlaceholderShowsSelectOne",
     twoPorts,
     [](portList& c) { c.setPlaceholder(""); },
     {},
     "(Select one)"},
    {"PlaceholderShownWhileNothingChosen",
     twoPorts,
     [](portList& c) { c.setPlaceholder("/dev/ttyACM9"); },
     {},
     "/dev/ttyACM9"},
};

INSTANTIATE_TEST_SUITE_P(Combo, comboTable, ::testing::ValuesIn(comboCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The popup is as wide as the field and opens at its bottom-left corner, within 4 pixels to allow
// for rounding at scale 1.2.
TEST(Combo, PopupOpensBelowTheFieldAsWideAsIt) {
    QWidget top;
    auto* combo = new portList(twoPorts, {});
    (new QHBoxLayout(&top))->addWidget(combo);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    combo->showPopup();
    QWidget* popup = combo->popupList()->window();
    EXPECT_EQ(popup->width(), combo->width());
    // Within the rounding of fractional scaling.
    EXPECT_LE((popup->pos() - combo->mapToGlobal(QPoint(0, combo->height()))).manhattanLength(), 4);
    EXPECT_EQ(combo->popupList()->count(), 2);
    // Hidden so that the popup does not reach into the next test.
    popup->hide();
}

// For 1, 2 and 4 options, the viewport is exactly as tall as its rows and the list has no scroll
// range.
TEST(Combo, PopupIsAsTallAsItsRows) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"/dev/ttyACM0"}, twoPorts,
          std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyACM2",
                                   "/dev/ttyUSB0"}}) {
        SCOPED_TRACE(options.size());
        QWidget top;
        auto* combo = new portList(options, {});
        (new QHBoxLayout(&top))->addWidget(combo);
        top.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        combo->showPopup();
        QListWidget* list = combo->popupList();
        ASSERT_TRUE(eventuallyGui([&] { return list->isVisible(); }));
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        // QRect::bottom is top + height - 1, so adding 1 gives the height the rows need.
        EXPECT_EQ(list->viewport()->height(), last.bottom() + 1);
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
        list->window()->hide();
    }
}

// A short name for a pseudo-terminal, as a sensor's port has, removed at the end.
class portLink {
  public:
    // Removes any entry left at the path first, since create_symlink throws if the name exists.
    portLink(const std::string& target, std::string name) : path(std::move(name)) {
        std::filesystem::remove(path);
        std::filesystem::create_symlink(target, path);
    }
    ~portLink() {
        // Uses the error_code overload, so the destructor never throws, even during unwinding.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    // Copying is deleted so that only one object ever removes the link.
    portLink(const portLink&) = delete;
    portLink& operator=(const portLink&) = delete;
    const std::string path;
};

// The short names live in /tmp with the process id in them, so that parallel runs do not collide.
// The chosen name must show whole, and connecting must move neither the window's size nor the
// button.
TEST_F(windowFixture, ChosenPortIsShownWholeAndConnectKeepsTheWindowsSize) {
    ptyPair a, b;
    const std::string base = "/tmp/ttyZ" + std::to_string(::getpid());
    const portLink first(a.path(), base + "ACM0"), second(b.path(), base + "ACM1");
    ports = {first.path, second.path};
    build();
    show();
    choose(second.path);
    EXPECT_FALSE(w.combo->textCutShort());
    EXPECT_EQ(w.combo->fieldText(), QString::fromStdString(second.path));
    // Runs pending layout requests so that the sizes measured are settled ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QSize window = w.myWindow->size();
    const QRect connectButton = w.btnConnect->geometry();

    w.btnConnect->click();
    ASSERT_TRUE(state.connected.load());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(w.myWindow->size(), window);
    EXPECT_EQ(w.btnConnect->geometry(), connectButton);
    EXPECT_EQ(w.combo->fieldText(), QString::fromStdString(second.path));
}

// Longer names than the field holds, remembered or listed: cut in the middle, so that
// the end where two ports differ stays in sight; the field stops growing at its bound.
TEST(Combo, NameLongerThanTheFieldIsCutInTheMiddle) {
    const std::string byId = "/dev/serial/by-id/usb-ZEPRAL_ZEPRAL-6N_5D8A3F21-if00";
    portList shortOnly({"/dev/ttyACM0"}, {});
    for (const char* how : {"connected", "listed"}) {
        SCOPED_TRACE(how);
        portList combo(std::string(how) == "listed" ? std::vector<std::string>{byId}
                                                    : std::vector<std::string>{},
                       {});
        if (std::string(how) == "connected")
            combo.setPlaceholder(byId);
        else
            clickOption(combo, byId);
        combo.resize(combo.sizeHint());
        const QString shown = combo.fieldText();
        EXPECT_TRUE(combo.textCutShort());
        EXPECT_TRUE(shown.startsWith("/dev/")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("-if00")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_GT(combo.sizeHint().width(), shortOnly.sizeHint().width());
        EXPECT_LT(combo.sizeHint().width(),
                  combo.fontMetrics().horizontalAdvance(QString::fromStdString(byId)));
        combo.popupList()->window()->hide();
    }
}

// The menu button shows text rather than an icon, yet must match the icon buttons' size.
TEST_F(windowFixture, MenuButtonIsAsLargeAsTheIconButtons) {
    build();
    show();
    EXPECT_EQ(w.menuBtn->text(), "+");
    EXPECT_EQ(w.menuBtn->size(), w.btnScan->size());
    EXPECT_EQ(w.menuBtn->size(), w.btnAct->size());
}

// Choosing only sets portName. There is no connection and no title change, and Port is not stored;
// the toggle cases show it is stored on connect.
TEST_F(windowFixture, ChoosingAPortChangesPortNameOnly) {
    ports = twoPorts;
    build();
    show();
    choose("/dev/ttyACM1");
    EXPECT_EQ(state.portName, "/dev/ttyACM1");
    EXPECT_EQ(title(), "Monitor ZEPRAL-6N");
    EXPECT_FALSE(state.connected.load());
    app->settings().flush();
    EXPECT_EQ(app->text("Port"), "");
}

// A rescan that drops the open port from the list leaves the same serial object open and keeps the
// title, the shown name and the cancel icon.
TEST_F(windowFixture, RescanWhileConnectedLeavesTheConnectionAlone) {
    ptyPair pty;
    ports = {pty.path()};
    build();
    show();
    choose(pty.path());
    w.btnConnect->click();
    ASSERT_TRUE(state.connected.load());
    // Keeps the pointer so that identity, not just state, can be compared after the rescan.
    const auto port = state.ser.load();
    ports = {"/dev/ttyACM7"}; // the open port is no longer listed
    w.btnScan->click();
    EXPECT_EQ(w.combo->options(), ports);
    EXPECT_TRUE(state.connected.load());
    EXPECT_EQ(state.ser.load(), port);
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(title(), "Monitor ZEPRAL-6N (connected)");
    EXPECT_EQ(state.portName, pty.path());
    EXPECT_EQ(w.combo->shownText().toStdString(), pty.path());
    EXPECT_EQ(w.btnConnect->shownIcon(), iconKind::cancel);
}

// Outside a connection a rescan replaces the list but keeps the chosen text and portName.
TEST_F(windowFixture, RescanReplacesTheOptionsOnly) {
    ports = twoPorts;
    build();
    show();
    choose("/dev/ttyACM1");
    ports = {"/dev/ttyACM7"};
    w.btnScan->click();
    EXPECT_EQ(w.combo->options(), ports);
    EXPECT_EQ(w.combo->shownText(), "/dev/ttyACM1");
    EXPECT_EQ(state.portName, "/dev/ttyACM1");
}

// The connect toggle over real pseudo-terminals, as sequences of user actions.
struct toggleStep {
    const char* action; // "choose" a port (by alias) or "tap" btnConnect
    const char* port;   // alias: "a", "b", "missing"
    const char* title;
    iconKind icon;
    bool connected;
    const char* stored; // "Port" in the store afterwards, by alias ("" for none)
};
struct toggleCase {
    const char* name;
    std::vector<toggleStep> steps;
};
void PrintTo(const toggleCase& c, std::ostream* os) {
    *os << c.name;
}

class toggleTable : public windowFixture, public ::testing::WithParamInterface<toggleCase> {};

// After every step the title, the connect icon, the connection flag and the stored Port must match
// the row. A connected row also needs an open serial object.
TEST_P(toggleTable, TitleIconStateAndStoreFollowEachTap) {
    ptyPair a, b;
    // "" maps to "" so that taps and rows with nothing stored can be looked up with at() without
    // throwing. "missing" points to a name that does not exist in HOME, so opening it fails.
    const std::map<std::string, std::string> alias{
        {"a", a.path()}, {"b", b.path()}, {"missing", home / "ttyACM9"}, {"", ""}};
    ports = {a.path(), b.path(), home / "ttyACM9"};
    build();
    show();
    int step = 0;
    for (const auto& s : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++step) + ": " + s.action + " " + s.port);
        if (std::string(s.action) == "choose")
            choose(alias.at(s.port));
        else
            w.btnConnect->click();
        EXPECT_EQ(title(), s.title);
        EXPECT_EQ(w.btnConnect->shownIcon(), s.icon);
        EXPECT_EQ(state.connected.load(), s.connected);
        EXPECT_EQ(app->text("Port"), alias.at(s.stored));
        if (s.connected) {
            EXPECT_TRUE(state.ser.load() && state.ser.load()->isOpen());
        }
    }
}

// The plain title appears only before any connect; after one, the title always says on or off.
const char* const plain = "Monitor ZEPRAL-6N";
const char* const on = "Monitor ZEPRAL-6N (connected)";
const char* const off = "Monitor ZEPRAL-6N (not connected)";

// A failed connect after a disconnect keeps the off title and the stored port. Choosing b while
// connected changes nothing until the next taps disconnect and then connect b, which also stores
// b.
const toggleCase toggleCases[] = {
    {"NothingChosenDoesNothing", {{"tap", "", plain, iconKind::confirm, false, ""}}},
    {"ConnectThenDisconnect",
     {{"choose", "a", plain, iconKind::confirm, false, ""},
      {"tap", "", on, iconKind::cancel, true, "a"},
      {"tap", "", off, iconKind::confirm, false, "a"}}},
    {"FailedConnectAfterDisconnect",
     {{"choose", "a", plain, iconKind::confirm, false, ""},
      {"tap", "", on, iconKind::cancel, true, "a"},
      {"tap", "", off, iconKind::confirm, false, "a"},
      {"choose", "missing", off, iconKind::confirm, false, "a"},
      {"tap", "", off, iconKind::confirm, false, "a"}}},
    {"OtherOptionWhileConnected",
     {{"choose", "a", plain, iconKind::confirm, false, ""},
      {"tap", "", on, iconKind::cancel, true, "a"},
      {"choose", "b", on, iconKind::cancel, true, "a"},
      {"tap", "", off, iconKind::confirm, false, "a"},
      {"tap", "", on, iconKind::cancel, true, "b"}}},
};

INSTANTIATE_TEST_SUITE_P(Toggle, toggleTable, ::testing::ValuesIn(toggleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed connect shows the dialog at once, covering the whole window, so a tap on a control
// beneath it is swallowed. After OK, the button works again, and tapping retries the same port and
// shows the dialog once more.
TEST_F(windowFixture, FailedConnectShowsTheDialogAndKeepsEverything) {
    ports = {home / "ttyACM9"};
    build();
    show();
    choose(home / "ttyACM9");
    w.btnConnect->click();
    informationPanel* dialog = w.myWindow->informationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible()); // at once: connect did not wait for the user
    EXPECT_EQ(dialog->title(), "Information");
    EXPECT_EQ(dialog->message(), "Cannot connect");
    EXPECT_EQ(dialog->okButton()->text(), "OK");
    // The dialog covers the whole window, which is why taps cannot reach the controls beneath it.
    EXPECT_EQ(dialog->geometry(), w.myWindow->rect()); // it covers the controls
    EXPECT_EQ(title(), plain);
    EXPECT_EQ(state.ser.load(), nullptr);

    // While it is up, a tap on a control reaches nothing.
    QSignalSpy clicked(w.btnConnect, &QPushButton::clicked);
    clickInWindow(w.btnConnect);
    EXPECT_EQ(clicked.count(), 0);
    clickInWindow(dialog->okButton());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(w.btnConnect->isEnabled());
    clickInWindow(w.btnConnect); // the same port is tried again
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(dialog->isVisible());
}

// A remembered port passed to build is opened there, before show, so no dialog is created.
TEST_F(windowFixture, RememberedPortIsOpenedBeforeTheWindowShows) {
    ptyPair pty;
    build(pty.path());
    EXPECT_TRUE(state.connected.load());
    EXPECT_EQ(title(), on);
    EXPECT_EQ(w.combo->shownText().toStdString(), pty.path());
    EXPECT_EQ(w.btnConnect->shownIcon(), iconKind::cancel);
    show();
    EXPECT_EQ(w.myWindow->informationDialog(), nullptr);
}

// The failure dialog is made during build but shown only after the window is. portName keeps the
// remembered name while the field shows (Select one).
TEST_F(windowFixture, MissingRememberedPortPutsTheDialogOverTheFirstShow) {
    build(home / "ttyACM9");
    EXPECT_FALSE(state.connected.load());
    informationPanel* dialog = w.myWindow->informationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible()); // not before the window
    show();
    ASSERT_TRUE(eventuallyGui([&] { return dialog->isVisible(); }));
    EXPECT_EQ(title(), plain);
    EXPECT_EQ(state.portName, home / "ttyACM9");
    EXPECT_EQ(w.combo->shownText(), "(Select one)");
}

// With nothing chosen in the field, connect falls back to portName, so a remembered port that
// appears later connects on the first tap and is stored again.
TEST_F(windowFixture, RememberedPortPluggedInLaterConnectsWithoutAChoice) {
    const std::string remembered = home / "ttyACM0";
    build(remembered); // not there yet: the dialog
    show();
    informationPanel* dialog = w.myWindow->informationDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(eventuallyGui([&] { return dialog->isVisible(); }));
    clickInWindow(dialog->okButton());
    ASSERT_FALSE(dialog->isVisible());

    ptyPair pty; // the sensor is plugged in, at the remembered name
    // The link makes the remembered path lead to a working pseudo-terminal.
    std::filesystem::create_symlink(pty.path(), remembered);
    EXPECT_EQ(w.combo->chosen(), "");
    clickInWindow(w.btnConnect);
    EXPECT_TRUE(state.connected.load());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(title(), on);
    EXPECT_EQ(w.combo->shownText().toStdString(), remembered);
    EXPECT_EQ(app->text("Port"), remembered);
}

// The menu's corner is clamped into the window. A tap at 250,10 with a 100-wide menu in a 300-wide
// window gives x = 200, and a tap at 10,180 with a 60-high menu gives y = 200 - 60 = 140.
TEST(MenuButton, CornerStaysInsideTheWindow) {
    const QSize window(300, 200), menu(100, 60);
    struct row {
        QPoint tap, corner;
    } rows[] = {{{10, 10}, {10, 10}},
                {{250, 10}, {200, 10}},
                {{10, 180}, {10, 140}},
                {{290, 190}, {200, 140}}};
    for (const auto& r : rows)
        EXPECT_EQ(contextMenuButton::menuCorner(r.tap, menu, window), r.corner) << r.tap.x();
    // A menu larger than the window stops at the left and top edges.
    EXPECT_EQ(contextMenuButton::menuCorner({50, 50}, {400, 300}, window), QPoint(0, 0));
}

// The menu opens with its corner at the tap and holds exactly Temperature and Theme, without
// icons, shortcuts or separators.
TEST_F(windowFixture, MenuOpensAtTheTapWithBothItems) {
    build();
    show();
    const QPoint tap(5, 6);
    clickInWindow(w.menuBtn, tap);
    ASSERT_TRUE(eventuallyGui([&] { return w.actionMenu->isVisible(); }));
    // The tap is mapped from button to window coordinates and then to global ones, where the
    // menu's position is given.
    EXPECT_EQ(w.actionMenu->pos(), w.myWindow->mapToGlobal(w.menuBtn->mapTo(w.myWindow, tap)));
    ASSERT_EQ(w.actionMenu->actions().size(), 2);
    EXPECT_EQ(w.actionMenu->actions()[0]->text(), "Temperature");
    EXPECT_EQ(w.actionMenu->actions()[1]->text(), "Theme");
    for (QAction* a : w.actionMenu->actions()) {
        EXPECT_TRUE(a->icon().isNull());
        EXPECT_TRUE(a->shortcut().isEmpty());
        EXPECT_FALSE(a->isSeparator());
    }
    w.actionMenu->hide();
}

// A menu without a transient parent is tied to the focused window, and on Wayland, with
// none focused (a click that comes back from another application), it opens as a window
// of its own instead of a pop-up. Here another window has the focus: the offscreen
// platform always gives it to some window.
TEST_F(windowFixture, MenuIsAPopupOfItsOwnWindowWhateverHasTheFocus) {
    build();
    show();
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Both ways of opening must give a popup whose transient parent is the main window, while
    // another window holds the focus.
    const std::pair<const char*, std::function<void()>> opens[] = {
        {"tap", [&] { clickInWindow(w.menuBtn); }},
        {"keyboard", [&] { w.menuBtn->openFromKeyboard(); }}};
    for (const auto& [how, open] : opens) {
        SCOPED_TRACE(how);
        ASSERT_EQ(QGuiApplication::focusWindow(), other.windowHandle());
        open();
        ASSERT_TRUE(eventuallyGui([&] { return w.actionMenu->isVisible(); }));
        ASSERT_NE(w.actionMenu->windowHandle(), nullptr);
        EXPECT_EQ(w.actionMenu->windowHandle()->type(), Qt::Popup);
        EXPECT_EQ(w.actionMenu->windowHandle()->transientParent(), w.myWindow->windowHandle());
        w.actionMenu->hide();
        ASSERT_TRUE(eventuallyGui([&] { return !w.actionMenu->isVisible(); }));
        // Gives the focus back to the other window so that the next way starts from the same
        // state.
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }
}

// Pressing changes neither the down state nor the drawing, and the menu opens only on release.
TEST_F(windowFixture, MenuButtonShowsNoTapHighlightWhilePressed) {
    build();
    show();
    QWindow* window = w.myWindow->windowHandle();
    const QPoint centre = w.menuBtn->mapTo(w.myWindow, w.menuBtn->rect().center());
    // From outside the button: a test before may have left the pointer on its centre.
    QTest::mouseMove(window, w.btnConnect->mapTo(w.myWindow, w.btnConnect->rect().center()));
    QTest::mouseMove(window, centre);
    ASSERT_TRUE(eventuallyGui([&] { return w.menuBtn->underMouse(); }));
    // The hovered image is what the pressed button must still look like.
    const QImage hovered = w.menuBtn->grab().toImage();
    QTest::mousePress(window, Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
    // Between press and release: not down, and drawn as it was before the press.
    EXPECT_FALSE(w.menuBtn->isDown());
    EXPECT_EQ(w.menuBtn->grab().toImage(), hovered);
    EXPECT_FALSE(w.actionMenu->isVisible()); // the tap is the release
    QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(eventuallyGui([&] { return w.actionMenu->isVisible(); }));
    w.actionMenu->hide();
}

// A tap outside the open menu closes it but clicks nothing, so the port stays unconnected.
TEST_F(windowFixture, TapOutsideTheMenuClosesItAndReachesNothing) {
    ptyPair pty;
    ports = {pty.path()};
    build();
    show();
    choose(pty.path());
    QSignalSpy clicked(w.btnConnect, &QPushButton::clicked);
    clickInWindow(w.menuBtn);
    ASSERT_TRUE(eventuallyGui([&] { return w.actionMenu->isVisible(); }));
    clickInWindow(w.btnConnect);
    EXPECT_TRUE(eventuallyGui([&] { return !w.actionMenu->isVisible(); }));
    // Leaves time for a late click to arrive before the count is checked.
    QTest::qWait(20);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(state.connected.load());
    EXPECT_EQ(title(), plain);
}

// Each pick of the Theme item swaps the window palette and redraws the icons in the new ButtonText
// colour. The store ends with the last choice, Dark, and nothing else.
TEST_F(windowFixture, ThemeItemSwitchesTheOpenWindowAndStoresTheChoice) {
    build();
    show();
    const QColor lightWindow = w.myWindow->palette().color(QPalette::Window);
    const QColor lightText = QGuiApplication::palette().color(QPalette::ButtonText);
    for (const char* expected : {"Dark", "Light", "Dark"}) {
        SCOPED_TRACE(expected);
        clickInWindow(w.menuBtn);
        ASSERT_TRUE(eventuallyGui([&] { return w.actionMenu->isVisible(); }));
        // Index 1 is Theme, in the order MenuOpensAtTheTapWithBothItems checks.
        QAction* theme = w.actionMenu->actions()[1];
        QTest::mouseClick(w.actionMenu, Qt::LeftButton, {},
                          w.actionMenu->actionGeometry(theme).center());
        ASSERT_TRUE(eventuallyGui([&] { return !w.actionMenu->isVisible(); }));
        EXPECT_EQ(app->text("Theme"), expected);
        const bool dark = std::string(expected) == "Dark";
        EXPECT_EQ(w.myWindow->palette().color(QPalette::Window) == lightWindow, !dark);
        // The icons are drawn in the new foreground colour.
        const QColor fg = QGuiApplication::palette().color(QPalette::ButtonText);
        EXPECT_EQ(fg == lightText, !dark);
        const QImage img = w.btnConnect->icon().pixmap(48, 48).toImage();
        bool found = false;
        // Looks for a fully opaque pixel of the foreground colour, so the check passes only if the
        // icon is drawn in that colour.
        for (int y = 0; y < img.height() && !found; ++y)
            for (int x = 0; x < img.width() && !found; ++x)
                found =
                    img.pixelColor(x, y).alpha() == 255 && img.pixelColor(x, y).rgb() == fg.rgb();
        EXPECT_TRUE(found);
    }
    app->settings().flush();
    EXPECT_EQ(zepral::testing::readFile(settingsFile()), "{\"Theme\":\"Dark\"}\n");
}

// Only an exact "Dark" toggles to light. Any other stored text, including case and spacing
// variants, toggles to dark. Either way the stored value is rewritten as Dark or Light.
TEST_F(windowFixture, ToggleDecidesByTheStoredValue) {
    build();
    struct row {
        std::string stored; // "Theme" before the toggle
        themeKind applied;
        std::string after;
    } rows[] = {{"", themeKind::dark, "Dark"},     {"Dark", themeKind::light, "Light"},
                {"dark", themeKind::dark, "Dark"}, {"Dark ", themeKind::dark, "Dark"},
                {"DARK", themeKind::dark, "Dark"}, {"Light", themeKind::dark, "Dark"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.stored);
        app->storeText("Theme", r.stored);
        toggleTheme(*app);
        EXPECT_EQ(themeInForce(), r.applied);
        EXPECT_EQ(app->text("Theme"), r.after);
    }
}

// At start-up only the exact text Dark gives the dark theme; case, spacing, empty and Light all
// give light.
TEST_F(windowFixture, StartupThemeIsDarkOnlyForExactlyDark) {
    for (const auto& [stored, expected] :
         std::vector<std::pair<std::string, themeKind>>{{"Dark", themeKind::dark},
                                                        {"dark", themeKind::light},
                                                        {" Dark", themeKind::light},
                                                        {"", themeKind::light},
                                                        {"Light", themeKind::light}}) {
        SCOPED_TRACE(stored);
        // Each probe has a file of its own, named after its stored value, so the rows share no
        // state.
        monitorApp probe("org.zepral6n.test", home / ("theme-" + stored + ".json"));
        probe.storeText("Theme", stored);
        applyThemeAtStartup(probe);
        EXPECT_EQ(themeInForce(), expected);
        // Waits for the probe's write before the next probe is built.
        probe.settings().flush();
    }
}

} // namespace
} // namespace zepral

int main(int argc, char** argv) {
    return zepral::testing::runOffscreenWidgetTests(argc, argv);
}
