// The window without a mouse and without sight, on the offscreen platform: what
// assistive technology reads of each control, the tooltips, and the keyboard.
#include "accessibility/text_grid_accessible.h"
#include "context_menu_button.h"
#include "icon_button.h"
#include "information_panel.h"
#include "main_window.h"
#include "port_list.h"
#include "text_grid.h"

#include "support/pty_pair.h"
#include "support/window_fixture.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QToolTip>

#include <vector>

namespace zepral {
namespace {

using zepral::testing::clickInWindow;
using zepral::testing::clickOption;
using zepral::testing::eventuallyGui;
using zepral::testing::ptyPair;

QAccessibleInterface* accessibleOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

std::string roleName(QAccessible::Role role) {
    return QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
}

// "role | name | value | description", line feeds written as \n, one row per shown object.
void describe(QAccessibleInterface* iface, int depth, std::vector<std::string>& rows) {
    auto words = [iface](QAccessible::Text t) {
        return iface->text(t).replace(QLatin1Char('\n'), QLatin1String("\\n")).toStdString();
    };
    rows.push_back(std::string(2 * depth, ' ') + roleName(iface->role()) + " | " +
                   words(QAccessible::Name) + " | " + words(QAccessible::Value) + " | " +
                   words(QAccessible::Description));
    for (int i = 0; i < iface->childCount(); ++i)
        if (!iface->child(i)->state().invisible)
            describe(iface->child(i), depth + 1, rows);
}

std::vector<std::string> tree(QWidget* top) {
    std::vector<std::string> rows;
    describe(accessibleOf(top), 0, rows);
    return rows;
}

class accessFixture : public zepral::testing::windowFixture {
  protected:
    void showActive() {
        show();
        w.myWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.myWindow));
    }
    // Keys as the window system delivers them: to the focus, or to an open pop-up.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(w.myWindow->windowHandle(), k, modifiers);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
};

TEST_F(accessFixture, EveryControlIsNamedAndTheReadingIsText) {
    build();
    show();
    const std::string twelveEmptyRows = "\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n";
    const std::vector<std::string> expected{
        "Window | Monitor ZEPRAL-6N |  | ",
        "  Button | Status |  | Has no action",
        "  ButtonMenu | Actions |  | ",
        "  ComboBox | Serial port | (Select one) | The sensor's port to connect to",
        "  Button | Rescan ports |  | Looks for sensor ports again",
        "  Button | Connect |  | Opens the chosen port",
        "  EditableText | Reading | " + twelveEmptyRows +
            " | The latest reading with its date and time",
    };
    EXPECT_EQ(tree(w.myWindow), expected);

    // What a mouse user sees: the same labels, and tooltips only on the icon buttons.
    EXPECT_EQ(w.menuBtn->text(), "+");
    EXPECT_TRUE(w.menuBtn->toolTip().isEmpty());
    for (iconButton* b : {w.btnAct, w.btnScan, w.btnConnect}) {
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_EQ(b->toolTip(), accessibleOf(b)->text(QAccessible::Name));
    }

    QAccessibleInterface* grid = accessibleOf(w.gridText);
    EXPECT_TRUE(grid->state().readOnly);
    EXPECT_TRUE(grid->state().multiLine);
    ASSERT_NE(grid->textInterface(), nullptr);
    EXPECT_EQ(grid->textInterface()->text(0, -1), QString(11, QLatin1Char('\n')));
    QAccessibleInterface* combo = accessibleOf(w.combo);
    ASSERT_NE(combo->textInterface(), nullptr);
    EXPECT_EQ(combo->textInterface()->text(0, -1), "(Select one)");
    EXPECT_TRUE(combo->state().hasPopup);
    EXPECT_TRUE(combo->state().collapsed);
    EXPECT_TRUE(accessibleOf(w.menuBtn)->state().hasPopup);
}

TEST_F(accessFixture, ConnectButtonIsNamedByWhatItWouldDo) {
    ptyPair pty;
    ports = {pty.path()};
    build();
    show();
    choose(pty.path());
    QAccessibleInterface* button = accessibleOf(w.btnConnect);
    for (const char* expected : {"Disconnect", "Connect", "Disconnect"}) {
        w.btnConnect->click();
        EXPECT_EQ(button->text(QAccessible::Name), expected);
        EXPECT_EQ(w.btnConnect->toolTip(), expected);
        EXPECT_FALSE(button->text(QAccessible::Description).isEmpty());
    }
    // The button's own action presses it as a tap does.
    ASSERT_NE(button->actionInterface(), nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(state.connected.load());
    EXPECT_EQ(button->text(QAccessible::Name), "Connect");
}

TEST(DisplayText, HoldsTheRowsWithTheirPlaces) {
    textGrid grid;
    grid.replaceText("ab\ncde\n");
    QAccessibleInterface* iface = accessibleOf(&grid);
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, -1), "ab\ncde\n");
    EXPECT_EQ(text->characterCount(), 7);
    EXPECT_EQ(text->text(3, 6), "cde");
    // "e" is the third character of the second row.
    const QSize cell = grid.cellSize();
    const QRect e = text->characterRect(5);
    EXPECT_EQ(e, QRect(grid.mapToGlobal(QPoint(2 * cell.width(), cell.height())), cell));
    EXPECT_EQ(text->offsetAtPoint(e.center()), 5);
    EXPECT_EQ(text->offsetAtPoint(grid.mapToGlobal(QPoint(5 * cell.width(), 0))), -1);
}

// The display's announcement: nothing before the first reading, then a notification
// named by the newest reading, never drawn and never focused.
TEST(DisplayText, AnnouncesEachReadingAsANotification) {
    textGrid grid;
    grid.replaceText(std::string(11, '\n'));
    auto* display = dynamic_cast<textGridAccessible*>(accessibleOf(&grid));
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->childCount(), 1);
    QAccessibleInterface* note = display->child(0);
    EXPECT_EQ(note->role(), QAccessible::Notification);
    EXPECT_EQ(note->parent(), display);
    EXPECT_EQ(display->indexOfChild(note), 0);
    // What the grid calls while a screen reader listens, which the offscreen platform's
    // never does.
    display->rowsReplaced();
    EXPECT_TRUE(note->state().invisible);
    // The value first, then the time: a screen reader spends seconds on a date. The
    // display and its text keep the display's own text.
    const struct {
        const char* shown;
        const char* spoken;
    } readings[] = {
        {"16.12.2026 03:44:37:  23.5 C", "23.5 degrees Celsius, 03:44:37"},
        {"16.12.2026 03:44:38:   -1.2 C", "-1.2 degrees Celsius, 03:44:38"},
        {"01.01.2027 00:00:00: -100.0 C", "-100.0 degrees Celsius, 00:00:00"},
        {"16.12.2026 03:44:39:    Err", "Reading failed, 03:44:39"},
    };
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.shown);
        const std::string rows = reading.shown + std::string(11, '\n');
        grid.replaceText(rows);
        display->rowsReplaced();
        EXPECT_EQ(note->text(QAccessible::Name).toStdString(), reading.spoken);
        EXPECT_EQ(display->textInterface()->text(0, -1).toStdString(), rows);
        EXPECT_EQ(grid.rows().front().toStdString(), reading.shown);
        EXPECT_FALSE(note->state().invisible);
        EXPECT_FALSE(note->state().focusable);
        EXPECT_TRUE(note->rect().isEmpty());
    }
}

// The options under the combo box in a list, as the toolkit's own combo box holds them:
// never drawn, the chosen one selected, and focused while the field has the focus.
TEST_F(accessFixture, PortListHoldsItsOptionsWithTheChosenOneSelected) {
    ports = {"/dev/ttyACM0", "/dev/ttyACM1"};
    build();
    showActive();
    QAccessibleInterface* combo = accessibleOf(w.combo);
    ASSERT_EQ(combo->childCount(), 1);
    QAccessibleInterface* list = combo->child(0);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->parent(), combo);
    EXPECT_EQ(combo->indexOfChild(list), 0);
    EXPECT_TRUE(list->state().invisible);
    // "name", then " selected" and " focused" as they hold, one row per option.
    auto options = [list] {
        std::vector<std::string> rows;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* option = list->child(i);
            EXPECT_EQ(option->role(), QAccessible::ListItem);
            EXPECT_EQ(option->parent(), list);
            EXPECT_EQ(list->indexOfChild(option), i);
            EXPECT_TRUE(option->state().invisible);
            rows.push_back(option->text(QAccessible::Name).toStdString() +
                           (option->state().selected ? " selected" : "") +
                           (option->state().focused ? " focused" : ""));
        }
        return rows;
    };
    using rows = std::vector<std::string>;
    EXPECT_EQ(options(), (rows{"/dev/ttyACM0", "/dev/ttyACM1"}));
    w.combo->setFocus();
    key(Qt::Key_Left);
    EXPECT_EQ(options(), (rows{"/dev/ttyACM0", "/dev/ttyACM1 selected focused"}));

    // A rescan's options are new objects, the old ones gone; the chosen port stays selected.
    const QAccessible::Id old = QAccessible::uniqueId(list->child(1));
    w.btnScan->setFocus();
    ports = {"/dev/ttyACM1", "/dev/ttyUSB0"};
    key(Qt::Key_Space);
    EXPECT_EQ(options(), (rows{"/dev/ttyACM1 selected", "/dev/ttyUSB0"}));
    EXPECT_EQ(QAccessible::accessibleInterface(old), nullptr);
    ports = {"/dev/ttyUSB0"};
    key(Qt::Key_Space);
    EXPECT_EQ(options(), (rows{"/dev/ttyUSB0"}));
}

TEST_F(accessFixture, PortListValueIsWhatItShowsAndItsPopupNamesItsRows) {
    ports = {"/dev/ttyACM0", "/dev/ttyACM1"};
    build();
    showActive();
    QAccessibleInterface* combo = accessibleOf(w.combo);
    w.combo->setPlaceholder("/dev/ttyACM9");
    EXPECT_EQ(combo->text(QAccessible::Value), "/dev/ttyACM9");
    w.combo->setFocus();
    key(Qt::Key_Right);
    EXPECT_EQ(combo->text(QAccessible::Value), "/dev/ttyACM0");
    EXPECT_EQ(combo->textInterface()->text(0, -1), "/dev/ttyACM0");
    EXPECT_EQ(combo->text(QAccessible::Name), "Serial port");

    combo->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(w.combo->popupVisible());
    EXPECT_TRUE(combo->state().expanded);
    QAccessibleInterface* list = accessibleOf(w.combo->popupList());
    std::vector<QString> rows;
    for (int i = 0; i < list->childCount(); ++i)
        rows.push_back(list->child(i)->text(QAccessible::Name));
    EXPECT_EQ(rows, (std::vector<QString>{"/dev/ttyACM0", "/dev/ttyACM1"}));
    key(Qt::Key_Escape);
    EXPECT_TRUE(eventuallyGui([&] { return !w.combo->popupVisible(); }));
}

TEST_F(accessFixture, CutShortPortNameHasItAllAsTooltip) {
    const std::string longName = "/dev/serial/by-id/usb-ZEPRAL_6N_Temperature_Sensor-if00";
    ports = {"/dev/ttyS1", longName};
    build();
    showActive();
    const QPoint middle = w.combo->rect().center();
    auto hover = [&] {
        QHelpEvent help(QEvent::ToolTip, middle, w.combo->mapToGlobal(middle));
        QApplication::sendEvent(w.combo, &help);
    };
    for (const auto& [option, cut] : {std::pair{"/dev/ttyS1", false}, {longName.c_str(), true}}) {
        SCOPED_TRACE(option);
        choose(option);
        EXPECT_EQ(w.combo->textCutShort(), cut);
        hover();
        EXPECT_EQ(QToolTip::isVisible(), cut);
        if (cut) {
            EXPECT_EQ(QToolTip::text(), QString::fromStdString(option));
        }
        QToolTip::hideText();
    }
}

TEST_F(accessFixture, FailureDialogIsAnAlertThatTakesAndGivesBackTheFocus) {
    ports = {home / "ttyACM9"};
    build();
    showActive();
    w.combo->setFocus();
    key(Qt::Key_Right);
    w.btnConnect->setFocus();
    key(Qt::Key_Space);
    informationPanel* dialog = w.myWindow->informationDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    QAccessibleInterface* alert = accessibleOf(dialog);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), "Information");
    EXPECT_EQ(alert->text(QAccessible::Description), "Cannot connect");
    std::vector<std::string> rows;
    describe(alert, 0, rows);
    const std::vector<std::string> expected{
        "AlertMessage | Information |  | Cannot connect",
        "  Grouping |  |  | ",
        "    StaticText | Information |  | ",
        "    Graphic |  |  | ",
        "    StaticText | Cannot connect |  | ",
        "    Button | OK |  | ",
    };
    EXPECT_EQ(rows, expected);

    // The focus is on OK and stays there: the controls under the dialog take no keys.
    EXPECT_EQ(focus(), dialog->okButton());
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), dialog->okButton());
    key(Qt::Key_Backtab);
    EXPECT_EQ(focus(), dialog->okButton());
    key(Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(focus(), w.btnConnect);

    // Space on OK closes it as well.
    key(Qt::Key_Space);
    ASSERT_TRUE(dialog->isVisible());
    key(Qt::Key_Space);
    EXPECT_TRUE(eventuallyGui([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(focus(), w.btnConnect);
}

// What an event listener hears of the focus: every change of the focus widget, which the
// accessibility bridge sends on as a focus event (the offscreen platform has no bridge).
class focusListener {
  public:
    focusListener() {
        connection_ =
            QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget*, QWidget* now) {
                if (now != nullptr)
                    objects.push_back(now->objectName().toStdString());
            });
    }
    ~focusListener() { QObject::disconnect(connection_); }
    focusListener(const focusListener&) = delete;
    focusListener& operator=(const focusListener&) = delete;
    std::vector<std::string> objects;

  private:
    QMetaObject::Connection connection_;
};

// The connect asked for from the focused button, or through the button's action while
// the focus is on the port list (as a screen reader offers it).
class failedConnect : public accessFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(failedConnect, MovesTheFocusToOkAndBackWithNoStopBetween) {
    const bool byAction = GetParam();
    ports = {home / "ttyACM9"};
    build();
    showActive();
    w.combo->setFocus();
    key(Qt::Key_Right);
    QWidget* focusedBefore = byAction ? static_cast<QWidget*>(w.combo) : w.btnConnect;
    focusedBefore->setFocus();
    QCoreApplication::processEvents();
    {
        focusListener heard;
        if (byAction)
            accessibleOf(w.btnConnect)
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
        else
            key(Qt::Key_Space);
        informationPanel* dialog = w.myWindow->informationDialog();
        ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(heard.objects, std::vector<std::string>{"okButton"});
    }
    {
        focusListener heard;
        key(Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.myWindow->informationDialog()->isVisible());
        EXPECT_EQ(heard.objects,
                  std::vector<std::string>{focusedBefore->objectName().toStdString()});
    }
}

INSTANTIATE_TEST_SUITE_P(Dialog, failedConnect, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ByTheButtonsActionFromThePortList" : "ByTheFocusedButton");
});

TEST_F(accessFixture, DisabledControlsIgnoreTheirActions) {
    ptyPair pty;
    ports = {pty.path()};
    build();
    showActive();
    w.combo->setFocus();
    key(Qt::Key_Right); // Connect would now open the pty
    const std::vector<QWidget*> controls{w.btnAct,  w.menuBtn,    w.combo,
                                         w.btnScan, w.btnConnect, w.gridText};
    // What each control offers while it can be used, tried once the dialog blocks it.
    std::vector<QStringList> offered;
    for (QWidget* control : controls) {
        QAccessibleActionInterface* actions = accessibleOf(control)->actionInterface();
        offered.push_back(actions != nullptr ? actions->actionNames() : QStringList{});
    }
    EXPECT_TRUE(offered[1].contains(QAccessibleActionInterface::showMenuAction()));
    EXPECT_TRUE(offered[2].contains(QAccessibleActionInterface::showMenuAction()));
    EXPECT_TRUE(offered[4].contains(QAccessibleActionInterface::pressAction()));

    w.myWindow->showInformation("Information", "Cannot connect");
    informationPanel* dialog = w.myWindow->informationDialog();
    ASSERT_TRUE(dialog->isVisible());
    ports = {pty.path(), "/dev/ttyACM5"}; // what a rescan would find
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QAccessibleActionInterface* actions = accessibleOf(controls[i])->actionInterface();
        if (actions == nullptr)
            continue;
        EXPECT_TRUE(actions->actionNames().isEmpty()) << i;
        for (const QString& name : offered[i] + actions->actionNames()) {
            SCOPED_TRACE(controls[i]->objectName().toStdString() + " " + name.toStdString());
            actions->doAction(name);
            QCoreApplication::processEvents();
            EXPECT_FALSE(w.actionMenu->isVisible());
            EXPECT_FALSE(w.combo->popupVisible());
            EXPECT_FALSE(state.connected.load());
            EXPECT_EQ(w.combo->options(), std::vector<std::string>{pty.path()});
            EXPECT_EQ(focus(), dialog->okButton());
            w.actionMenu->hide();
            w.combo->popupList()->window()->hide();
        }
    }
}

// With no stop between: a screen reader hears OK, then the port list, and nothing else.
TEST_F(accessFixture, DialogAtStartUpHandsTheFocusToTheFirstControl) {
    build(home / "ttyACM9");
    focusListener heard;
    showActive();
    informationPanel* dialog = w.myWindow->informationDialog();
    ASSERT_TRUE(eventuallyGui([&] { return dialog->isVisible(); }));
    EXPECT_EQ(focus(), dialog->okButton());
    EXPECT_EQ(heard.objects, std::vector<std::string>{"okButton"});
    heard.objects.clear();
    key(Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(focus(), w.combo);
    EXPECT_EQ(heard.objects, std::vector<std::string>{"combo"});
}

// Whenever the window takes the focus while the dialog is up, the focus goes straight to
// OK, where a screen reader hears the dialog with its text: also when the dialog came
// up while another window had the focus (a desktop may focus the window only after
// start-up has put the dialog up), and each time the focus comes back.
class dialogThenFocus : public accessFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(dialogThenFocus, OkTakesTheFocusEachTimeTheWindowDoes) {
    const bool whileAway = GetParam();
    ports = {home / "ttyACM9"};
    build();
    showActive();
    w.combo->setFocus();
    key(Qt::Key_Right); // a port that will not open
    QWidget other;
    other.setObjectName("otherWindow");
    other.resize(40, 40);
    auto otherTakesTheFocus = [&other] {
        other.show();
        other.activateWindow();
        return QTest::qWaitForWindowActive(&other);
    };
    auto failedConnect = [this] {
        accessibleOf(w.btnConnect)
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
    };
    if (whileAway) {
        ASSERT_TRUE(otherTakesTheFocus());
        failedConnect();
    } else {
        failedConnect();
        ASSERT_TRUE(otherTakesTheFocus());
    }
    informationPanel* dialog = w.myWindow->informationDialog();
    ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
    EXPECT_EQ(w.myWindow->focusWidget(), dialog->okButton());
    for (int comeBack = 0; comeBack < 2; ++comeBack) {
        SCOPED_TRACE(comeBack);
        focusListener heard;
        w.myWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.myWindow));
        QCoreApplication::processEvents();
        EXPECT_EQ(heard.objects, std::vector<std::string>{"okButton"});
        ASSERT_TRUE(otherTakesTheFocus());
    }
    w.myWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.myWindow));
    key(Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(focus(), w.combo);
}

INSTANTIATE_TEST_SUITE_P(Dialog, dialogThenFocus, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "UpWhileAnotherWindowHasTheFocus" : "UpBeforeTheFocusLeft");
});

// The status icon does nothing and is left out of the Tab chain; a screen reader still
// finds it in the tree, and the first focus is on the port list.
TEST_F(accessFixture, TabGoesThroughTheToolbarInOrder) {
    build();
    showActive();
    const std::vector<QWidget*> order{w.combo, w.btnScan, w.btnConnect, w.menuBtn};
    EXPECT_EQ(focus(), order.front());
    for (std::size_t i = 1; i <= order.size(); ++i) {
        key(Qt::Key_Tab);
        EXPECT_EQ(focus(), order[i % order.size()]) << "Tab " << i;
    }
    for (std::size_t i = order.size(); i > 0; --i) {
        key(Qt::Key_Backtab);
        EXPECT_EQ(focus(), order[i - 1]) << "Shift+Tab to " << i - 1;
    }
    clickInWindow(w.btnAct);
    EXPECT_EQ(focus(), order.front());
    EXPECT_EQ(accessibleOf(w.btnAct)->role(), QAccessible::Button);
    EXPECT_EQ(accessibleOf(w.btnAct)->text(QAccessible::Name), "Status");
    EXPECT_FALSE(accessibleOf(w.btnAct)->state().focusable);
}

// Opened again, the pop-up is on the port the field shows, chosen or connected to, so
// that Enter keeps it; a screen reader hears the list named as the field is.
struct reopening {
    const char* name;
    bool connectedAtStart;
    // Whether the shown port is among the options.
    bool listed;
};
void PrintTo(const reopening& r, std::ostream* os) {
    *os << r.name;
}

class popupReopened : public accessFixture, public ::testing::WithParamInterface<reopening> {};

// Enter keeps the shown port, and so does Escape; a port that is not among the options
// (a by-id path remembered in the settings) has no row to start on.
TEST_P(popupReopened, OnTheShownPort) {
    ptyPair pty;
    const auto [name, atStart, listed] = GetParam();
    const std::string shown = atStart ? pty.path() : "/dev/ttyACM1";
    ports = {"/dev/ttyACM0", listed ? shown : "/dev/ttyACM2", "/dev/ttyUSB0"};
    build(atStart ? pty.path() : std::string());
    showActive();
    if (atStart)
        ASSERT_TRUE(state.connected.load());
    else
        choose(shown);
    for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(k == Qt::Key_Return ? "Return" : "Escape");
        w.combo->setFocus();
        key(Qt::Key_Space);
        ASSERT_TRUE(w.combo->popupVisible());
        QListWidget* list = w.combo->popupList();
        EXPECT_EQ(list->currentRow(), listed ? 1 : -1);
        EXPECT_EQ(accessibleOf(list)->text(QAccessible::Name), "Serial port");
        key(k);
        EXPECT_TRUE(eventuallyGui([&] { return !w.combo->popupVisible(); }));
        EXPECT_EQ(w.combo->shownText().toStdString(), shown);
        EXPECT_EQ(state.portName, shown);
    }
}

INSTANTIATE_TEST_SUITE_P(PortList, popupReopened,
                         ::testing::Values(reopening{"Chosen", false, true},
                                           reopening{"ConnectedAtStart", true, true},
                                           reopening{"ConnectedAtStartNotListed", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct pressKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
void PrintTo(const pressKey& k, std::ostream* os) {
    *os << k.name;
}

// The keys that press a button.
const std::vector<pressKey> activateKeys{{"Space", Qt::Key_Space, Qt::NoModifier},
                                         {"Return", Qt::Key_Return, Qt::NoModifier},
                                         {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}};

class iconKeys : public accessFixture, public ::testing::WithParamInterface<pressKey> {};

TEST_P(iconKeys, PressTheButtonOnceAndKeepTheFocus) {
    ptyPair pty;
    ports = {pty.path()};
    build();
    showActive();
    const auto [name, k, modifiers] = GetParam();
    // The rescan takes the list it is given at that moment.
    w.btnScan->setFocus();
    ports = {pty.path(), "/dev/ttyACM5"};
    key(k, modifiers);
    EXPECT_EQ(w.combo->options(), ports);

    w.combo->setFocus();
    key(Qt::Key_Right);
    w.btnConnect->setFocus();
    key(k, modifiers);
    EXPECT_TRUE(state.connected.load());
    EXPECT_EQ(focus(), w.btnConnect);
    key(k, modifiers);
    EXPECT_FALSE(state.connected.load());
    EXPECT_EQ(focus(), w.btnConnect);
}

INSTANTIATE_TEST_SUITE_P(Keys, iconKeys, ::testing::ValuesIn(activateKeys),
                         [](const auto& info) { return std::string(info.param.name); });

class menuKeys : public accessFixture, public ::testing::WithParamInterface<pressKey> {};

TEST_P(menuKeys, OpenTheMenuBelowTheButtonWithTheFirstItemCurrent) {
    build();
    showActive();
    w.menuBtn->setFocus();
    QSignalSpy ran(w.actionMenu, &QMenu::triggered);
    const auto [name, k, modifiers] = GetParam();
    const QImage resting = w.menuBtn->grab().toImage();
    QTest::keyPress(w.myWindow->windowHandle(), k, modifiers);
    ASSERT_TRUE(eventuallyGui([&] { return w.actionMenu->isVisible(); }));
    // Between the key's press and its release the button neither looks nor reads pressed.
    EXPECT_FALSE(w.menuBtn->isDown());
    EXPECT_FALSE(accessibleOf(w.menuBtn)->state().pressed);
    EXPECT_EQ(w.menuBtn->grab().toImage(), resting);
    QTest::keyRelease(w.myWindow->windowHandle(), k, modifiers);
    EXPECT_FALSE(w.menuBtn->isDown());
    EXPECT_EQ(w.actionMenu->pos(), w.menuBtn->mapToGlobal(QPoint(0, w.menuBtn->height())));
    ASSERT_NE(w.actionMenu->activeAction(), nullptr);
    EXPECT_EQ(w.actionMenu->activeAction()->text(), "Temperature");

    // Down and Up move between the items; Escape closes the menu and runs nothing.
    key(Qt::Key_Down);
    EXPECT_EQ(w.actionMenu->activeAction()->text(), "Theme");
    key(Qt::Key_Up);
    EXPECT_EQ(w.actionMenu->activeAction()->text(), "Temperature");
    key(Qt::Key_Escape);
    EXPECT_TRUE(eventuallyGui([&] { return !w.actionMenu->isVisible(); }));
    EXPECT_EQ(ran.count(), 0);
    EXPECT_EQ(focus(), w.menuBtn);

    // Opened again, Enter runs the current item.
    key(k, modifiers);
    ASSERT_TRUE(eventuallyGui([&] { return w.actionMenu->isVisible(); }));
    key(Qt::Key_Return);
    EXPECT_TRUE(eventuallyGui([&] { return !w.actionMenu->isVisible(); }));
    ASSERT_EQ(ran.count(), 1);
    EXPECT_EQ(ran.at(0).at(0).value<QAction*>()->text(), "Temperature");
}

std::vector<pressKey> menuOpeningKeys() {
    std::vector<pressKey> keys = activateKeys;
    keys.push_back({"Down", Qt::Key_Down, Qt::NoModifier});
    keys.push_back({"Menu", Qt::Key_Menu, Qt::NoModifier});
    return keys;
}
INSTANTIATE_TEST_SUITE_P(Keys, menuKeys, ::testing::ValuesIn(menuOpeningKeys()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MenuButton, KeyboardMenuIsKeptInsideTheWindow) {
    QMenu menu;
    menu.addAction("Temperature");
    menu.addAction("Theme");
    QWidget top;
    top.setFixedSize(160, 60);
    auto* button = newContextMenuButton("+", menu);
    button->setParent(&top);
    button->setGeometry(120, 30, 40, 30); // at the bottom right corner
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    button->openFromKeyboard();
    ASSERT_TRUE(eventuallyGui([&] { return menu.isVisible(); }));
    // Moved left and up until it ends at the window's right and bottom edges, but never
    // past its left and top edges.
    const QSize size = menu.size();
    const QPoint corner(std::max(0, 160 - size.width()), std::max(0, 60 - size.height()));
    EXPECT_EQ(menu.pos(), top.mapToGlobal(corner));
    EXPECT_NE(menu.pos(), button->mapToGlobal(QPoint(0, button->height())));
    menu.hide();
}

} // namespace
} // namespace zepral

int main(int argc, char** argv) {
    return zepral::testing::runOffscreenWidgetTests(argc, argv);
}
