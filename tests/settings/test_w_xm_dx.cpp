// The settings windows w_xm_dx1 to w_xm_dx4 as the operator meets them: their layout, the keys and
// clicks that choose the items, the year's row loaded or started when they open, and a Save that
// stores the choice.
#include "runtime/registry.h"
#include "runtime/units.h"
#include "settings_window_fixture.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QGroupBox>
#include <QtTest>
#include <optional>

using namespace settings;
using namespace settings_test;
using Status = d_xmsz::RowStatus;

namespace {

// The second line of a failed Save in a window that could not read its year's settings.
const QString kReopen = QStringLiteral("本窗口的项目设置未能读取，请关闭后重新打开。");

// Turns a column name into its radio's name by putting "rb_" in place of the first three
// characters: "xm_t_m" gives mid(3) = "t_m", so "rb_t_m". The stored-row check uses it to turn
// seeded columns into the radios expected checked.
QString radioOf(const QString &column) { return QStringLiteral("rb_") + column.mid(3); }

// A form whose insertion always fails.
class NoInsertForm : public d_xmsz {
public:
    // Ignores the row asked for and returns -1 on every call. Handed to openWindow, it makes the
    // window's start of a new row fail, so the box at opening and the failing Save can be checked.
    long insertRow(long) override { return -1; }
};

// A radio counts as selectable only when its object name equals the radio name of some entry in
// kItemRadios. Any other radio, including one with an empty name, gives false, and radioGroups
// then expects it to be checked, disabled and outside any button group.
bool isSelectable(const QRadioButton *rb)
{
    for (const ItemRadio &item : kItemRadios)
        if (rb->objectName() == QLatin1String(item.radio))
            return true;
    return false;
}

} // namespace

// Qt Test runs each private slot as one test function. initTestCase runs once; init runs before
// each function and cleanup after it, so every function starts from the fixture's fresh state with
// window, boxes and source set up anew.
class TestSettingsWindow : public QObject, public SettingsWindowFixture {
    Q_OBJECT
private slots:
    void initTestCase() { startTestCase(); }
    void init() { startTest(); }
    void cleanup() { endTest(); }

    void fourClassesAreModal();
    // Each "_data" slot fills a table whose rows Qt Test feeds to the slot of the same name, one
    // run per row. QFETCH then reads the columns by the names given here.
    void layout_data();
    void layout();
    void tabVisitsOnlyTheTwoButtons();
    void clickedRadioTakesTheFocusFromClose();
    void tabFromARadioVisitsOnlyTheButtons_data();
    void tabFromARadioVisitsOnlyTheButtons();
    void clickTabEnterSavesTheChoice_data();
    void clickTabEnterSavesTheChoice();
    void radioGroups();
    void clicksStayInTheirBox();
    void storedRowChecksExactlyItsOnes_data();
    void storedRowChecksExactlyItsOnes();
    void noRowStartsANewRow_data();
    void noRowStartsANewRow();
    void failedInsertIsReportedOnce();
    void readFailureIsReportedAndOffersNoSave();
    void saveAfterALockedReadSaysToReopen();
    void anyRadioClickSwitchesSaveOn();
    void screenReaderToggleSwitchesSaveOn_data();
    void screenReaderToggleSwitchesSaveOn();
    void saveWritesTheChosenFlags_data();
    void saveWritesTheChosenFlags();
    void secondSaveUpdatesAndKeepsCarriedColumns();
    void escEnterAndCloseThroughTheRegistry();
};

// Every one of the four class names must be registered, and each must be of type Response. The
// class name is passed as the failure message, so a failure shows which class is missing.
void TestSettingsWindow::fourClassesAreModal()
{
    for (const char *name : {"w_xm_dx1", "w_xm_dx2", "w_xm_dx3", "w_xm_dx4"}) {
        QVERIFY2(rt::windows().hasClass(QLatin1String(name)), name);
        QCOMPARE(rt::windows().typeOf(QLatin1String(name)), rt::WindowType::Response);
    }
}

// The rectangles are given in the units rt::unitRect takes, not in pixels. Three leading blanks in
// a caption mark a button whose picture is shown, and layout checks exactly that.
void TestSettingsWindow::layout_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("height");
    QTest::addColumn<QRect>("save");
    QTest::addColumn<QRect>("close");
    QTest::addColumn<QString>("saveCaption");
    QTest::addColumn<QString>("closeCaption");
    const QString savePic = QStringLiteral("   保存（&S)"), save = QStringLiteral("保存（&S)");
    const QString closePic = QStringLiteral("   关闭(&X)"), close = QStringLiteral("关闭(&X)");
    // Only Save carries the blanks in this row, so cb_1's picture is expected visible and cb_2's
    // hidden.
    QTest::newRow("year 1: Save with picture")
        << "w_xm_dx1"
        << "大学一年级项目" << 1424 << QRect(978, 1164, 360, 100) << QRect(1435, 1164, 360, 100) << savePic << close;
    QTest::newRow("year 2: no pictures") << "w_xm_dx2"
                                         << "大学二年级项目" << 1428 << QRect(983, 1168, 361, 100)
                                         << QRect(1440, 1168, 361, 100) << save << close;
    QTest::newRow("year 3: both pictures")
        << "w_xm_dx3"
        << "大学三年级项目" << 1420 << QRect(987, 1168, 360, 100) << QRect(1440, 1168, 360, 100) << savePic << closePic;
    QTest::newRow("year 4: both pictures")
        << "w_xm_dx4"
        << "大学四年级项目" << 1408 << QRect(987, 1164, 361, 100) << QRect(1445, 1164, 361, 100) << savePic << closePic;
}

void TestSettingsWindow::layout()
{
    QFETCH(QString, className);
    QFETCH(QString, title);
    QFETCH(int, height);
    QFETCH(QRect, save);
    QFETCH(QRect, close);
    QFETCH(QString, saveCaption);
    QFETCH(QString, closeCaption);
    // Seeding the year's row with no flags set gives the window a stored row to load. That is why
    // Save must still be off further down; a year with no row opens with Save on.
    seed(QString::fromLatin1(variantOf(className)->code), {});
    w_xm_dx *w = openWindow(qPrintable(className));
    QCOMPARE(w->windowTitle(), title);
    // Equal minimum and maximum sizes mean the window cannot be resized from the size compared
    // here.
    QCOMPARE(w->size(), rt::clientSizeForOuter(1897, height));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    const Qt::WindowFlags f = w->windowFlags();
    QVERIFY(f & Qt::WindowTitleHint);
    // None of the close, minimize, maximize or system-menu hints may be set, so the title bar
    // offers no way to close the window past the Close button.
    QVERIFY(!(f
              & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                 | Qt::WindowSystemMenuHint)));
    QCOMPARE(w->cb_1()->geometry(), rt::unitRect(save.x(), save.y(), save.width(), save.height()));
    QCOMPARE(w->cb_2()->geometry(), rt::unitRect(close.x(), close.y(), close.width(), close.height()));
    QCOMPARE(w->cb_1()->command_button()->text(), saveCaption);
    QCOMPARE(w->cb_2()->command_button()->text(), closeCaption);
    // The picture is visible exactly when the caption begins with a blank. In the year-2 row
    // neither caption does, so both pictures must be hidden.
    QCOMPARE(w->cb_1()->uo_bitmap()->isVisible(), saveCaption.startsWith(QLatin1Char(' ')));
    QCOMPARE(w->cb_2()->uo_bitmap()->isVisible(), closeCaption.startsWith(QLatin1Char(' ')));
    QVERIFY(!w->saveEnabled());
    QVERIFY(w->cb_2()->command_button()->isEnabled());

    // No push button answers Enter on the window's behalf, and Tab visits only the two buttons.
    for (QPushButton *b : w->findChildren<QPushButton *>()) {
        QVERIFY(!b->autoDefault());
        QVERIFY(!b->isDefault());
    }
    // With ClickFocus, Tab passes over the radios while a click still gives them focus. The Tab
    // tests further down depend on both halves of this.
    for (QRadioButton *r : w->findChildren<QRadioButton *>())
        QCOMPARE(r->focusPolicy(), Qt::ClickFocus);

    // The form's control is there and never shown.
    auto *dw = w->findChild<QWidget *>(QStringLiteral("dw_1"), Qt::FindDirectChildrenOnly);
    QVERIFY(dw);
    QVERIFY(!dw->isVisible());
    QCOMPARE(dw->focusPolicy(), Qt::NoFocus);
}

void TestSettingsWindow::tabVisitsOnlyTheTwoButtons()
{
    openWindow("w_xm_dx1"); // no row: Save is on
    auto *save = window->cb_1()->command_button();
    auto *close = window->cb_2()->command_button();
    // QTRY_VERIFY polls while events are processed, because the focus lands only after the window
    // has been shown and activated.
    QTRY_VERIFY(close->hasFocus());
    QTest::keyClick(close, Qt::Key_Tab);
    QTRY_VERIFY(save->hasFocus());
    QTest::keyClick(save, Qt::Key_Tab);
    QTRY_VERIFY(close->hasFocus());
    QTest::keyClick(close, Qt::Key_Down); // the arrow keys move as Tab does
    QTRY_VERIFY(save->hasFocus());
}

void TestSettingsWindow::clickedRadioTakesTheFocusFromClose()
{
    // Seeding rb_t_m's flag opens the window with Save off. Clicking rb_1_m, in the same box, is
    // then the only change made.
    seed(QStringLiteral("41"), {"xm_t_m"});
    openWindow("w_xm_dx1");
    QPointer<w_xm_dx> guard(window);
    auto *close = window->cb_2()->command_button();
    QTRY_VERIFY(close->hasFocus());
    clickRadio(QStringLiteral("rb_1_m"));
    // Enter and Space after the click keep the window and the choice: nothing closes it unsaved.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The short wait lets a close that was only queued run before the guard is read. The QPointer
    // becomes null if the window was deleted.
    QTest::qWait(50);
    QVERIFY(guard);
    QVERIFY(rb("rb_1_m")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::qWait(50);
    QVERIFY(guard);
    QVERIFY(window->isVisible());
    QVERIFY(rb("rb_1_m")->isChecked());
    QVERIFY(!rb("rb_t_m")->isChecked());
    QVERIFY(window->saveEnabled());
    // Tab from there still goes to one of the two buttons only.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(close->hasFocus() || window->cb_1()->command_button()->hasFocus());
    // The stored row still holds only xm_t_m: neither the click nor the keys pressed after it
    // wrote anything.
    verifyStored(QStringLiteral("41"), {"xm_t_m"});
}

// Each character of keys is one key press, and focus lists, in order, the name of the widget
// holding focus after each press. The row "TBB" from rb_z_m, for example, expects Tab to reach
// cb_1, then Shift+Tab cb_2, then cb_1 again.
void TestSettingsWindow::tabFromARadioVisitsOnlyTheButtons_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<bool>("clicked"); // false: pressed, then let go outside it, so Save stays off
    QTest::addColumn<QString>("keys"); // T Tab, B Shift+Tab
    QTest::addColumn<QStringList>("focus");
    const QString save = QStringLiteral("cb_1"), close = QStringLiteral("cb_2");
    QTest::newRow("year 1: Tab from a clicked radio goes to Save, then Close")
        << "w_xm_dx1"
        << "rb_1_m" << true << "TTT" << QStringList{save, close, save};
    QTest::newRow("year 1: Shift+Tab from a clicked radio goes to Close, then Save")
        << "w_xm_dx1"
        << "rb_w_w" << true << "BBB" << QStringList{close, save, close};
    QTest::newRow("year 1: Shift+Tab after Tab goes on to Close, not back to the radio")
        << "w_xm_dx1"
        << "rb_z_m" << true << "TBB" << QStringList{save, close, save};
    // Save stays disabled here, so it cannot take focus. Every key, forward or back, must
    // therefore leave focus on Close.
    QTest::newRow("year 1: a pressed radio with Save off: Tab and Shift+Tab stay on Close")
        << "w_xm_dx1"
        << "rb_l_w" << false << "TTB" << QStringList{close, close, close};
    QTest::newRow("year 3: Tab from a clicked radio goes to Save, then Close")
        << "w_xm_dx3"
        << "rb_y_w" << true << "TTT" << QStringList{save, close, save};
    QTest::newRow("year 3: Shift+Tab from a clicked radio goes to Close, then Save")
        << "w_xm_dx3"
        << "rb_t_m" << true << "BBB" << QStringList{close, save, close};
    QTest::newRow("year 3: Tab, then Shift+Tab twice") << "w_xm_dx3"
                                                       << "rb_5_w" << true << "TBB" << QStringList{save, close, save};
    QTest::newRow("year 3: a pressed radio with Save off: Shift+Tab and Tab stay on Close")
        << "w_xm_dx3"
        << "rb_1_m" << false << "BTB" << QStringList{close, close, close};
}

void TestSettingsWindow::tabFromARadioVisitsOnlyTheButtons()
{
    QFETCH(QString, className);
    QFETCH(QString, radio);
    QFETCH(bool, clicked);
    QFETCH(QString, keys);
    QFETCH(QStringList, focus);
    // A stored row makes Save start off, so the clicked column alone decides whether it is on
    // after the mouse step.
    seed(QString::fromLatin1(variantOf(className)->code), {"xm_t_m"}); // opens with Save off
    openWindow(qPrintable(className));
    QRadioButton *b = rb(radio);
    // The point lies 6 px in from the left edge at half the height, on the radio itself. A release
    // 20 px past the right edge is outside the button, so Qt does not count the press as a click,
    // and Save stays off.
    const QPoint onIt(6, b->height() / 2);
    if (clicked) {
        QTest::mouseClick(b, Qt::LeftButton, {}, onIt);
    } else {
        QTest::mousePress(b, Qt::LeftButton, {}, onIt);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(b->width() + 20, onIt.y()));
    }
    // Because of ClickFocus, even a press that does not become a click gives the radio focus.
    QVERIFY(b->hasFocus());
    QCOMPARE(window->saveEnabled(), clicked);
    QStringList visited;
    for (const QChar key : keys) {
        QTest::keyClick(QApplication::focusWidget(), key == u'T' ? Qt::Key_Tab : Qt::Key_Backtab,
                        key == u'T' ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget *now = QApplication::focusWidget();
        QVERIFY(now);
        // A button's focus lies on its inner button.
        visited << (qobject_cast<QRadioButton *>(now) ? now->objectName() : now->parentWidget()->objectName());
    }
    QCOMPARE(visited, focus);
}

void TestSettingsWindow::clickTabEnterSavesTheChoice_data()
{
    QTest::addColumn<QString>("className");
    QTest::newRow("year 1") << "w_xm_dx1";
    QTest::newRow("year 3") << "w_xm_dx3";
}

// After the click, Tab moves from the radio to Save (as the Tab table above shows), and Return
// presses Save. The poll ends once Save has turned off or the window is gone; the next line then
// rules out the window having gone.
void TestSettingsWindow::clickTabEnterSavesTheChoice()
{
    QFETCH(QString, className);
    const QString nj = QString::fromLatin1(variantOf(className)->code);
    seed(nj, {"xm_t_m"});
    openWindow(qPrintable(className));
    QPointer<w_xm_dx> guard(window);
    clickRadio(QStringLiteral("rb_1_m"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Enter on Save, not on Close: the window stays, the choice is stored.
    QTRY_VERIFY(!guard || !window->saveEnabled());
    QVERIFY(guard && window->isVisible());
    QCOMPARE(boxes->count(), 0);
    // rb_1_m shares its box with rb_t_m, so the stored row ends with xm_1_m set and xm_t_m
    // cleared.
    verifyStored(nj, {"xm_1_m"});
}

void TestSettingsWindow::radioGroups()
{
    openWindow("w_xm_dx1");
    const QList<QRadioButton *> radios = window->findChildren<QRadioButton *>();
    // Year 1's window is expected to hold 17 radio buttons, selectable and fixed together.
    QCOMPARE(radios.size(), 17);
    const QHash<QString, QString> groupOf = {
        {"rb_t_m", "gb_1"}, {"rb_1_m", "gb_1"}, {"rb_5_m", "gb_2"}, {"rb_l_m", "gb_2"}, {"rb_z_m", "gb_3"},
        {"rb_w_m", "gb_3"}, {"rb_t_w", "gb_6"}, {"rb_8_w", "gb_6"}, {"rb_5_w", "gb_7"}, {"rb_l_w", "gb_7"},
        {"rb_z_w", "gb_8"}, {"rb_y_w", "gb_8"}, {"rb_w_w", "gb_8"},
    };
    for (QRadioButton *r : radios) {
        if (isSelectable(r)) {
            QVERIFY2(r->group(), qPrintable(r->objectName()));
            // groupOf.value gives an empty string for a name it does not hold, so a selectable
            // radio missing from the map fails here unless its group has an empty name. gb_8 holds
            // three radios; every other group holds two.
            QCOMPARE(r->group()->objectName(), groupOf.value(r->objectName()));
            QVERIFY(r->group()->exclusive());
            QVERIFY(r->isEnabled());
            QVERIFY(!r->isChecked());
        } else {
            QVERIFY2(!r->group(), qPrintable(r->objectName()));
            QVERIFY(r->isChecked());
            QVERIFY(!r->isEnabled());
            // A fixed item has no group, is not auto-exclusive and is disabled, so no click can
            // uncheck it. clicksStayInTheirBox relies on this for rb_8 and rb_9.
            QVERIFY(!r->autoExclusive());
            // Greyed out, not drawn in the style's blue.
            QCOMPARE(r->palette().color(QPalette::Disabled, QPalette::WindowText),
                     QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
            // The disabled text colour must be the application's own, and never pure blue.
            QCOMPARE_NE(r->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(0, 0, 255));
        }
    }
    QCOMPARE(rb("rb_8")->text(), QStringLiteral("身高标准体重（15分）"));
    QCOMPARE(rb("rb_2")->text(), QStringLiteral("肺活量体重指数（15分）"));
    QCOMPARE(rb("rb_1_m")->text(), QStringLiteral("1000米跑（男）（20分）"));
    QCOMPARE(window->findChild<QGroupBox *>(QStringLiteral("gb_4"))->title(), QStringLiteral("男"));
    QCOMPARE(window->findChild<QGroupBox *>(QStringLiteral("gb_5"))->title(), QStringLiteral("女"));
    // Eight group boxes are expected in all, counting gb_4 and gb_5, whose titles are checked
    // above.
    QCOMPARE(window->findChildren<QGroupBox *>().size(), 8);
}

void TestSettingsWindow::clicksStayInTheirBox()
{
    openWindow("w_xm_dx1");
    for (const char *name : {"rb_t_m", "rb_5_m", "rb_z_m", "rb_t_w", "rb_5_w", "rb_z_w"})
        clickRadio(QLatin1String(name));
    // rb_1_m replaces rb_t_m only within gb_1; the five other boxes keep what the loop chose.
    clickRadio(QStringLiteral("rb_1_m"));
    QCOMPARE(checkedItems(), QStringList({"rb_1_m", "rb_5_m", "rb_z_m", "rb_t_w", "rb_5_w", "rb_z_w"}));
    clickRadio(QStringLiteral("rb_y_w"));
    clickRadio(QStringLiteral("rb_w_w"));
    // rb_y_w and then rb_w_w both fall in gb_8, so only the later click, rb_w_w, remains checked
    // there.
    QCOMPARE(checkedItems(), QStringList({"rb_1_m", "rb_5_m", "rb_z_m", "rb_t_w", "rb_5_w", "rb_w_w"}));
    // A click anywhere on a radio button's rectangle counts, also right of its caption.
    QRadioButton *grip = rb(QStringLiteral("rb_w_m"));
    // The click lands 2 px inside the bottom-right corner, far to the right of the caption text.
    QTest::mouseClick(grip, Qt::LeftButton, {}, QPoint(grip->width() - 2, grip->height() - 2));
    QVERIFY(grip->isChecked());
    QVERIFY(!rb(QStringLiteral("rb_z_m"))->isChecked());
    // A fixed item stays checked whatever is clicked.
    clickRadio(QStringLiteral("rb_8"));
    QVERIFY(rb("rb_8")->isChecked());
    QVERIFY(rb("rb_9")->isChecked());
}

void TestSettingsWindow::storedRowChecksExactlyItsOnes_data()
{
    QTest::addColumn<QString>("className");
    // One row per study-year variant, each named by its class name, so every window is covered.
    for (const auto &v : kStudyYearVariants)
        QTest::newRow(v.className) << QString::fromLatin1(v.className);
}

void TestSettingsWindow::storedRowChecksExactlyItsOnes()
{
    QFETCH(QString, className);
    const QString nj = QString::fromLatin1(variantOf(className)->code);
    const QStringList on = {"xm_t_m", "xm_5_m", "xm_z_m", "xm_8_w", "xm_l_w", "xm_w_w"};
    seed(nj, on);
    // "1" with a blank and NULL read as not chosen; other years' rows are not looked at.
    QVERIFY(source->exec(QStringLiteral("UPDATE xmsz SET xm_1_m = NULL, xm_t_w = '1 ' WHERE nj = ?"), {nj}));
    // A different year's row with every flag set must not leak into this window: 41 is used unless
    // this window's year is 41 itself, in which case 42 is used.
    seed(nj == QLatin1String("41") ? QStringLiteral("42") : QStringLiteral("41"), kAllFlags);
    openWindow(qPrintable(className));
    QStringList expected;
    for (const QString &c : on)
        expected << radioOf(c);
    QStringList got = checkedItems();
    // Both lists are sorted because only the set of checked radios matters here, not the order
    // checkedItems returns them in.
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
    QVERIFY(!window->saveEnabled());
    // Loading a stored row does not mark it as changed; its status stays NotModified.
    QCOMPARE(window->dw_1().rowStatus(1), Status::NotModified);
    QCOMPARE(boxes->count(), 0);
}

void TestSettingsWindow::noRowStartsANewRow_data() { storedRowChecksExactlyItsOnes_data(); }

void TestSettingsWindow::noRowStartsANewRow()
{
    QFETCH(QString, className);
    // Only a row under nj 45 exists. The window must not pick it up, so it opens with no radio
    // checked and a new row started.
    seed(QStringLiteral("45"), kAllFlags);
    openWindow(qPrintable(className));
    QVERIFY(checkedItems().isEmpty());
    QVERIFY(window->saveEnabled());
    QCOMPARE(window->dw_1().getRow(), 1L);
    // The new row is inserted but not yet edited, so its status is New, and Save is on so that it
    // can be written.
    QCOMPARE(window->dw_1().rowStatus(1), Status::New);
    QCOMPARE(boxes->count(), 0);
    // Closing without saving writes nothing.
    QSignalSpy closed(window->cb_2(), &pfc_picture_command_button::clicked);
    QTest::mouseClick(window->cb_2()->command_button(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    // The single row left is the seeded 45 row, so closing added nothing to the table.
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
}

void TestSettingsWindow::failedInsertIsReportedOnce()
{
    // The window is built on NoInsertForm, so starting the year's new row fails and the one box
    // appears during opening.
    openWindow("w_xm_dx2", std::make_unique<NoInsertForm>());
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QStringLiteral("注意"));
    QCOMPARE(boxes->last().text, QStringLiteral("新建设置不能执行！"));
    QCOMPARE(boxes->last().icon, rt::Icon::Information);
    QVERIFY(!window->saveEnabled());

    // A click still offers Save; with no row to write it fails and writes nothing.
    clickRadio(QStringLiteral("rb_5_m"));
    QVERIFY(window->saveEnabled());
    clickSave();
    // With no row to write into, the Save fails and raises a second box. Save stays on so that the
    // operator may try again.
    verifySaveFailedBox(2);
    QVERIFY(window->saveEnabled());
    QCOMPARE(source->count(QStringLiteral("xmsz")), 0);
}

void TestSettingsWindow::readFailureIsReportedAndOffersNoSave()
{
    // Without the xmsz table the read at opening fails; the box carries the database's error text,
    // which names the table.
    QVERIFY(source->exec(QStringLiteral("DROP TABLE xmsz")));
    openWindow("w_xm_dx3");
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->last().title, QStringLiteral("注意"));
    QVERIFY(boxes->last().text.startsWith(QStringLiteral("项目设置不能读取！\n")));
    QVERIFY2(boxes->last().text.contains(QLatin1String("xmsz")), qPrintable(boxes->last().text));
    QVERIFY(!window->saveEnabled());
    // No row was read, so the form holds none, and a later Save has nothing to write into; its box
    // ends with kReopen.
    QCOMPARE(window->dw_1().rowCount(), 0L);

    clickRadio(QStringLiteral("rb_l_w"));
    clickSave();
    verifySaveFailedBox(2, kReopen);
}

void TestSettingsWindow::saveAfterALockedReadSaysToReopen()
{
    // std::optional built in place lets the other session be destroyed mid-test by reset(), after
    // its lock is released.
    std::optional<OtherSession> other(std::in_place);
    QVERIFY2(other->lockOutReaders(), qPrintable(other->error()));
    openWindow("w_xm_dx1");
    QCOMPARE(boxes->count(), 1);
    QVERIFY2(boxes->last().text.startsWith(QStringLiteral("项目设置不能读取！\n")), qPrintable(boxes->last().text));
    QVERIFY(!window->saveEnabled());

    // The lock is gone, but this window holds no row: its Save says why it fails, every time.
    QVERIFY(other->release());
    other.reset();
    clickRadio(QStringLiteral("rb_5_m"));
    clickSave();
    verifySaveFailedBox(2, kReopen);
    clickSave();
    // Each failing Save adds its own box, which is why the count rises from 2 to 3.
    verifySaveFailedBox(3, kReopen);
    QCOMPARE(source->count(QStringLiteral("xmsz")), 0);

    // Opened again, the window reads the year afresh and saves.
    window->cb_2()->command_button()->click();
    QTRY_VERIFY(!window);
    openWindow("w_xm_dx1");
    // Reopened with the lock gone, the window finds no row for year 41 and starts one, so Save is
    // on at once.
    QVERIFY(window->saveEnabled());
    clickRadio(QStringLiteral("rb_5_m"));
    clickSave();
    // A successful Save raises no box; the count stays at the three from before.
    QCOMPARE(boxes->count(), 3);
    verifyStored(QStringLiteral("41"), {"xm_5_m"});
}

void TestSettingsWindow::anyRadioClickSwitchesSaveOn()
{
    seed(QStringLiteral("41"), {"xm_t_m"});
    openWindow("w_xm_dx1");
    QVERIFY(!window->saveEnabled());
    // A change made by code is no click.
    rb("rb_5_m")->setChecked(true);
    QVERIFY(!window->saveEnabled());
    // A click on the button already checked is.
    clickRadio(QStringLiteral("rb_t_m"));
    QVERIFY(window->saveEnabled());
    QVERIFY(rb("rb_t_m")->isChecked());
}

void TestSettingsWindow::screenReaderToggleSwitchesSaveOn_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QStringList>("stored");
    // rb_1_m moves gb_1's choice from xm_t_m to xm_1_m, while xm_5_m in gb_2 is kept as seeded.
    QTest::newRow("another item of the box") << "rb_1_m" << QStringList{"xm_1_m", "xm_5_m"};
    QTest::newRow("the item already chosen") << "rb_t_m" << QStringList{"xm_t_m", "xm_5_m"};
}

void TestSettingsWindow::screenReaderToggleSwitchesSaveOn()
{
    QFETCH(QString, radio);
    QFETCH(QStringList, stored);
    seed(QStringLiteral("41"), {"xm_t_m", "xm_5_m"});
    openWindow("w_xm_dx1");
    QVERIFY(!window->saveEnabled());
    // The action a screen reader calls: a click, so Save comes on and the choice stays in its box.
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(rb(radio));
    QVERIFY(button && button->actionInterface());
    // The toggle action goes through the accessibility interface, not through a mouse event, and
    // must still count as a click.
    button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(rb(radio)->isChecked());
    QVERIFY(window->saveEnabled());
    // Announced as the radio button it is, checked.
    QCOMPARE(button->role(), QAccessible::RadioButton);
    QVERIFY(button->state().checked);
    clickSave();
    QCOMPARE(boxes->count(), 0);
    verifyStored(QStringLiteral("41"), stored);
}

void TestSettingsWindow::saveWritesTheChosenFlags_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("flags");
    // Nothing is seeded, so the window starts a new row with Save already on. Saving with no
    // clicks must store a row with no flags set.
    QTest::newRow("year 1, nothing chosen") << "w_xm_dx1" << QStringList() << QStringList();
    QTest::newRow("year 2, rb_5_m only") << "w_xm_dx2" << QStringList{"rb_5_m"} << QStringList{"xm_5_m"};
    QTest::newRow("year 3, one per box") << "w_xm_dx3"
                                         << QStringList{"rb_1_m", "rb_l_m", "rb_w_m", "rb_t_w", "rb_5_w", "rb_y_w"}
                                         << QStringList{"xm_1_m", "xm_l_m", "xm_w_m", "xm_t_w", "xm_5_w", "xm_y_w"};
    // Trace: rb_t_m, then rb_1_m, leaves rb_1_m in gb_1; rb_z_w, then rb_w_w, leaves rb_w_w in
    // gb_8; rb_8_w sets gb_6. Hence xm_1_m, xm_w_w and xm_8_w.
    QTest::newRow("year 4, changed minds")
        << "w_xm_dx4" << QStringList{"rb_t_m", "rb_1_m", "rb_z_w", "rb_w_w", "rb_8_w"}
        << QStringList{"xm_1_m", "xm_w_w", "xm_8_w"};
}

void TestSettingsWindow::saveWritesTheChosenFlags()
{
    QFETCH(QString, className);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, flags);
    const QString nj = QString::fromLatin1(variantOf(className)->code);
    openWindow(qPrintable(className));
    for (const QString &name : clicks)
        clickRadio(name);
    clickSave();
    QCOMPARE(boxes->count(), 0);
    QVERIFY(!window->saveEnabled());
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
    verifyStored(nj, flags);
    // In a newly written row, xm_58_m, which no radio sets, must read back from stored() as
    // "<null>".
    QCOMPARE(stored(nj, QStringLiteral("xm_58_m")), QStringLiteral("<null>"));
    QCOMPARE(window->dw_1().rowStatus(1), Status::NotModified);
}

void TestSettingsWindow::secondSaveUpdatesAndKeepsCarriedColumns()
{
    // The extra column list and values store 'p' and 'q' in xm_58_m and xm_58_w, which no radio
    // covers.
    seed(QStringLiteral("44"), {"xm_t_m"}, QStringLiteral(", xm_58_m, xm_58_w"), QStringLiteral(", 'p', 'q'"));
    openWindow("w_xm_dx4");
    clickRadio(QStringLiteral("rb_1_m"));
    clickSave();
    verifyStored(QStringLiteral("44"), {"xm_1_m"});
    clickRadio(QStringLiteral("rb_1_m")); // already checked: Save comes on again
    clickRadio(QStringLiteral("rb_5_w"));
    clickSave();
    QCOMPARE(boxes->count(), 0);
    // The second Save updates the row the first one wrote instead of adding another, so the count
    // stays 1 and 'p' and 'q' survive.
    QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
    verifyStored(QStringLiteral("44"), {"xm_1_m", "xm_5_w"});
    QCOMPARE(stored(QStringLiteral("44"), QStringLiteral("xm_58_m")), QStringLiteral("p"));
    QCOMPARE(stored(QStringLiteral("44"), QStringLiteral("xm_58_w")), QStringLiteral("q"));
}

void TestSettingsWindow::escEnterAndCloseThroughTheRegistry()
{
    bool checkedInside = false;
    // The checks run inside the windowShown slot, while the window is on screen; open is expected
    // to return 1 only after the window has closed. If a QVERIFY fails in the lambda, the lambda
    // returns early and checkedInside stays false, which the check after open catches.
    auto conn = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this, [&](QWidget *w, const QString &cls) {
        if (cls != QLatin1String("w_xm_dx1"))
            return;
        auto *win = qobject_cast<w_xm_dx *>(w);
        QPointer<w_xm_dx> guard(win);
        QApplication::setActiveWindow(win);
        // The window must be active before key clicks sent to it are taken as the operator's keys.
        QVERIFY(QTest::qWaitForWindowActive(win));
        QVERIFY(win->isModal());
        auto *save = win->cb_1()->command_button();
        // Escape must not close the window; the guard stays set after the wait.
        QTest::keyClick(win, Qt::Key_Escape);
        QTest::qWait(20);
        QVERIFY(guard);
        // Enter on Save saves once and closes nothing.
        auto *radio = win->findChild<QRadioButton *>(QStringLiteral("rb_z_w"));
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        save->setFocus();
        QTRY_VERIFY(save->hasFocus());
        QTest::keyClick(save, Qt::Key_Return);
        // Once the Save has stored, Save turns off. This poll waits for that before Escape is
        // tried again.
        QTRY_VERIFY(!win->saveEnabled());
        QTest::keyClick(win, Qt::Key_Escape);
        QTest::qWait(20);
        QVERIFY(guard);
        checkedInside = true;
        // Closed by the window manager: closes at once, like the Close button.
        win->close();
    });
    QCOMPARE(rt::windows().open(QStringLiteral("w_xm_dx1")), 1);
    // Disconnecting keeps this lambda from running for windows opened by later test functions.
    disconnect(conn);
    QVERIFY(checkedInside);
    QVERIFY(!rt::windows().window(QStringLiteral("w_xm_dx1")));
    QCOMPARE(boxes->count(), 0);
    // No row was seeded, so the Save pressed inside the lambda stored a new row for year 41
    // holding only xm_z_w.
    verifyStored(QStringLiteral("41"), {"xm_z_w"});
}

// QTEST_MAIN creates the application object and runs the class's slots. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSettingsWindow)
#include "test_w_xm_dx.moc"
