// The toolbar settings dialog on a real frame opened by a login, opened from the frame's menu item
// "工具栏设置(&B)" and driven from inside its modal loop.
#include "app/w_pwd.h"
#include "app/window_classes.h"
#include "kit/toolbar_state.h"
#include "runtime/application.h"
#include "runtime/fonts.h"
#include "runtime/registry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHelpEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <functional>

namespace {

// The class name the window registry reports for the dialog; withDialog matches it in windowShown
// to pick the dialog out of every window shown, and looks it up by it to tell whether the dialog
// is still open.
const QString kDialog = QStringLiteral("w_genapp_toolbars");
// The caption cb_visible carries while the toolbar shows; pressing the button hides the toolbar
// and swaps the caption to kShow, and back again.
const QString kHide = QStringLiteral("隐藏(&H)");
const QString kShow = QStringLiteral("显示(&D)");

// Indexed by the alignment values the data rows use: 0 left, 1 top, 2 right, 3 bottom, 4 floating.
// kRadios[alignment] is therefore the button for a row's value, and thenArea in alignments follows
// the same order.
const char *const kRadios[] = {"rb_left", "rb_top", "rb_right", "rb_bottom", "rb_floating"};

// What a user sees of the frame toolbar and the application's toolbar settings.
struct ToolbarLook {
    // The value the frame's toolbar state reports, compared against kit::kAlignTop and
    // kit::kAlignRight.
    int alignment;
    // While floating, whether the tool window is hidden; when docked, whether the toolbar itself
    // is hidden. This is because hiding a floating toolbar hides its window.
    bool visible;
    Qt::ToolButtonStyle style;
    // tips and text are the application's settings, not the frame's, so they outlive a frame (see
    // newFrameAfterReloginStartsDockedAndVisible).
    bool tips;
    bool text;
    // The defaulted comparison lets QCOMPARE check a whole look at once, field by field.
    bool operator==(const ToolbarLook &) const = default;
};

} // namespace

// Each case starts from a fresh login made in init and closes the frame and login window in
// cleanup. Every case therefore sees a new frame and toolbar; only the application's settings
// carry over, and cleanup resets the tips.
class TestToolbarSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogAsDefined();
    void alignments_data();
    void alignments();
    void visibilityByItsCaption();
    void tipsOffSuppressesToolTips();
    void textBoxSwitchesTheLabels();
    void openingChangesNothingClosingUndoesNothing();
    void newFrameAfterReloginStartsDockedAndVisible();

private:
    void login();
    // Opens the dialog from the frame's menu and runs `drive` inside its modal loop; then closes it.
    void withDialog(const std::function<void(QDialog *)> &drive);
    QToolBar *toolbar() const { return kit::FrameToolbarState::of(frame)->toolbar(); }
    ToolbarLook look() const;
    bool toolTipShown();

    QMainWindow *frame = nullptr;
};

void TestToolbarSettings::initTestCase()
{
    // Without this, closing the last window in cleanup could end the application between cases.
    QApplication::setQuitOnLastWindowClosed(false);
    rt::installFontSubstitutions();
    registerWindowClasses();
}

void TestToolbarSettings::init() { login(); }

void TestToolbarSettings::cleanup()
{
    // Cases may leave tips off, and the setting belongs to the application, so the next frame
    // would inherit it.
    rt::application().setToolbarTips(true);
    for (const char *name : {"w_main1", "w_pwd"}) {
        if (QWidget *w = rt::windows().window(QString::fromLatin1(name)))
            w->close();
    }
    // Closing may remove the frame later; polling until the registry no longer lists w_main1 keeps
    // the next login from finding the old frame.
    QTRY_VERIFY(!rt::windows().window(QStringLiteral("w_main1")));
    frame = nullptr;
}

void TestToolbarSettings::login()
{
    // The registry's open must return 1 before the password window is looked up.
    QCOMPARE(rt::windows().open(QStringLiteral("w_pwd")), 1);
    auto *start = qobject_cast<w_pwd *>(rt::windows().window(QStringLiteral("w_pwd")));
    QVERIFY(start);
    // Logging in from the password window is what opens the frame w_main1, which is then found by
    // its class name.
    start->login();
    frame = qobject_cast<QMainWindow *>(rt::windows().window(QStringLiteral("w_main1")));
    QVERIFY(frame);
    // toolbar() and look() use the frame's toolbar state without checking it, so its presence is
    // asserted here.
    QVERIFY(kit::FrameToolbarState::of(frame));
}

// trigger() runs the dialog's modal loop and only returns once the dialog has closed. The checks
// therefore run from the windowShown handler, inside that loop. The handler disconnects itself on
// the first match, so drive runs once per call.
void TestToolbarSettings::withDialog(const std::function<void(QDialog *)> &drive)
{
    bool shown = false;
    QMetaObject::Connection connection;
    connection = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this,
                         [&](QWidget *window, const QString &className) {
                             if (className != kDialog)
                                 return;
                             disconnect(connection);
                             shown = true;
                             auto *dialog = qobject_cast<QDialog *>(window);
                             // The dialog is made active so key clicks reach it; if it never
                             // becomes active, only a warning is printed and the checks go on.
                             QApplication::setActiveWindow(dialog);
                             if (!QTest::qWaitForWindowActive(dialog))
                                 qWarning("dialog not active");
                             drive(dialog);
                             // drive may already have closed the dialog (dialogAsDefined clicks
                             // cb_done), so it is closed here only if the registry still lists it;
                             // otherwise trigger() would not return.
                             if (rt::windows().window(kDialog))
                                 dialog->close();
                         });
    QAction *item = frame->findChild<QAction *>(QStringLiteral("m_工具栏设置b"));
    QVERIFY(item);
    item->trigger(); // returns when the dialog has closed
    // This second disconnect covers a dialog that never showed, whose handler never disconnected
    // itself.
    disconnect(connection);
    // False means the handler never ran, so none of drive's checks happened.
    QVERIFY(shown);
    QVERIFY(!rt::windows().window(kDialog));
}

ToolbarLook TestToolbarSettings::look() const
{
    const auto *state = kit::FrameToolbarState::of(frame);
    const bool floating = state->floatingWindow() != nullptr;
    const bool visible = floating ? !state->floatingWindow()->isHidden() : !toolbar()->isHidden();
    return {state->alignment(), visible, toolbar()->toolButtonStyle(), rt::application().toolbarTips(),
            rt::application().toolbarText()};
}

bool TestToolbarSettings::toolTipShown()
{
    // Hiding first keeps a tip still showing from an earlier call from counting as shown.
    QToolTip::hideText();
    QToolButton *button = nullptr;
    for (QToolButton *b : toolbar()->findChildren<QToolButton *>()) {
        if (b->defaultAction() && !b->defaultAction()->toolTip().isEmpty()) {
            button = b;
            break;
        }
    }
    // No case can check tips without such a button, so the whole run is aborted.
    if (!button)
        qFatal("no toolbar button with a tip");
    // A tooltip help event at (2,2) in the button, sent synchronously. Whether a tip appeared is
    // read right after, then the tip is hidden again.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &help);
    const bool shown = QToolTip::isVisible();
    QToolTip::hideText();
    return shown;
}

void TestToolbarSettings::dialogAsDefined()
{
    withDialog([&](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("工具栏设置"));
        QVERIFY(dialog->isModal());
        auto *visible = dialog->findChild<QPushButton *>(QStringLiteral("cb_visible"));
        QVERIFY(visible->isDefault());
        QCOMPARE(dialog->focusWidget(), visible);
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("cb_done"))->text(), QStringLiteral("关闭(&X)"));
        // The radio buttons stand like the frame's edges.
        auto at = [&](const char *name) {
            return dialog->findChild<QRadioButton *>(QLatin1String(name))->geometry().center();
        };
        // Top is above floating, which is above bottom; left, floating and right run left to
        // right, with left and right on one row.
        QVERIFY(at("rb_top").y() < at("rb_floating").y() && at("rb_floating").y() < at("rb_bottom").y());
        QVERIFY(at("rb_left").x() < at("rb_floating").x() && at("rb_floating").x() < at("rb_right").x());
        QCOMPARE(at("rb_left").y(), at("rb_right").y());
        // One exclusive group: ticking one unticks the others.
        QTest::mouseClick(dialog->findChild<QRadioButton *>(QStringLiteral("rb_left")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QRadioButton *>(QStringLiteral("rb_top")), Qt::LeftButton);
        int ticked = 0;
        for (const char *name : kRadios)
            ticked += dialog->findChild<QRadioButton *>(QLatin1String(name))->isChecked() ? 1 : 0;
        QCOMPARE(ticked, 1);
        // Esc does not close it; "关闭(&X)" does.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(rt::windows().window(kDialog));
        dialog->findChild<QPushButton *>(QStringLiteral("cb_done"))->click();
        QTRY_VERIFY(!rt::windows().window(kDialog));
    });
}

void TestToolbarSettings::alignments_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("then");
    // Each row gives the alignment to click, the dock area expected, and the alignment to switch
    // to next. For example, row 3 clicks rb_bottom, expects BottomToolBarArea, then clicks
    // kRadios[2] (rb_right) and expects thenArea[2], RightToolBarArea.
    QTest::newRow("左边 docks left, then top") << 0 << int(Qt::LeftToolBarArea) << 1;
    QTest::newRow("顶部 docks top, then bottom") << 1 << int(Qt::TopToolBarArea) << 3;
    QTest::newRow("右边 docks right, then floating") << 2 << int(Qt::RightToolBarArea) << 4;
    QTest::newRow("底部 docks bottom, then right") << 3 << int(Qt::BottomToolBarArea) << 2;
    QTest::newRow("浮动 floats beside the frame, then left") << 4 << int(Qt::NoToolBarArea) << 0;
}

void TestToolbarSettings::alignments()
{
    QFETCH(int, alignment);
    QFETCH(int, area);
    QFETCH(int, then);

    // When floating, the toolbar must sit, horizontal and visible, in a separate top-level window
    // of the state's. When docked, no such window exists and the toolbar's parent is the frame
    // again, in the expected area.
    auto checkDocked = [&](int value, Qt::ToolBarArea expected) {
        const auto *state = kit::FrameToolbarState::of(frame);
        if (value == kit::kFloating) {
            QWidget *window = state->floatingWindow();
            QVERIFY(window);
            QVERIFY(window->isWindow() && window->isVisible());
            QCOMPARE(toolbar()->window(), window);
            QVERIFY(toolbar()->isVisible());
            QCOMPARE(toolbar()->orientation(), Qt::Horizontal);
        } else {
            QVERIFY(!state->floatingWindow());
            QCOMPARE(toolbar()->parentWidget(), frame);
            QCOMPARE(frame->toolBarArea(toolbar()), expected);
            QVERIFY(toolbar()->isVisible());
        }
    };

    withDialog([&](QDialog *dialog) {
        // A fresh login starts docked at the top.
        QVERIFY(dialog->findChild<QRadioButton *>(QStringLiteral("rb_top"))->isChecked());
        QTest::mouseClick(dialog->findChild<QRadioButton *>(QLatin1String(kRadios[alignment])), Qt::LeftButton);
        checkDocked(alignment, Qt::ToolBarArea(area)); // at once, while the dialog is open
    });
    // A failed QVERIFY inside the lambda returns only from the lambda, so the failure is read here
    // to stop the case.
    if (QTest::currentTestFailed())
        return;
    // Checked again after the dialog has closed, to show that closing does not undo the move.
    checkDocked(alignment, Qt::ToolBarArea(area));

    const Qt::ToolBarArea thenArea[] = {Qt::LeftToolBarArea, Qt::TopToolBarArea, Qt::RightToolBarArea,
                                        Qt::BottomToolBarArea, Qt::NoToolBarArea};
    withDialog([&](QDialog *dialog) {
        // On reopening, the dialog must show the current alignment alone as ticked.
        for (const char *name : kRadios) {
            const bool expected = QLatin1String(name) == QLatin1String(kRadios[alignment]);
            QCOMPARE(dialog->findChild<QRadioButton *>(QLatin1String(name))->isChecked(), expected);
        }
        dialog->findChild<QRadioButton *>(QLatin1String(kRadios[then]))->click();
        checkDocked(then, thenArea[then]);
    });
    if (QTest::currentTestFailed())
        return;
    checkDocked(then, thenArea[then]);
    // Moving twice must leave one toolbar, not a second one made for the new place.
    QCOMPARE(frame->findChildren<QToolBar *>().size(), 1);
}

void TestToolbarSettings::visibilityByItsCaption()
{
    withDialog([&](QDialog *dialog) {
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("cb_visible"));
        QCOMPARE(button->text(), kHide);
        // Enter with the focus on a check box presses the default button.
        auto *tips = dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtips"));
        tips->setFocus();
        QTest::keyClick(tips, Qt::Key_Return);
        QVERIFY(toolbar()->isHidden());
        QCOMPARE(button->text(), kShow);
        QVERIFY(rt::application().toolbarTips()); // the box was not clicked
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(toolbar()->isHidden());

    withDialog([&](QDialog *dialog) {
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("cb_visible"));
        QCOMPARE(button->text(), kShow);
        QTest::keyClick(button, Qt::Key_Return);
        QVERIFY(!toolbar()->isHidden());
        QCOMPARE(button->text(), kHide);
        QTest::keyClick(button, Qt::Key_Return);
        QVERIFY(toolbar()->isHidden());
        QCOMPARE(button->text(), kShow);
        // Hidden while floating: the tool window stays hidden until shown again.
        dialog->findChild<QRadioButton *>(QStringLiteral("rb_floating"))->click();
        QWidget *floating = kit::FrameToolbarState::of(frame)->floatingWindow();
        QVERIFY(floating && floating->isHidden());
        button->click();
        QVERIFY(floating->isVisible());
        QCOMPARE(button->text(), kHide);
    });
}

void TestToolbarSettings::tipsOffSuppressesToolTips()
{
    // The baseline: with tips on, a toolbar button shows its tip.
    QVERIFY(toolTipShown());
    withDialog([&](QDialog *dialog) {
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtips"));
        QVERIFY(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!rt::application().toolbarTips());
        QVERIFY(!toolTipShown());
    });
    if (QTest::currentTestFailed())
        return;
    // Tips stay suppressed after the dialog has closed, not only while it is open.
    QVERIFY(!toolTipShown());
    withDialog([&](QDialog *dialog) {
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtips"));
        QVERIFY(!box->isChecked());
        box->click();
        QVERIFY(rt::application().toolbarTips());
    });
    QVERIFY(toolTipShown());
}

void TestToolbarSettings::textBoxSwitchesTheLabels()
{
    // The login switched the labels on.
    QCOMPARE(toolbar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    withDialog([&](QDialog *dialog) {
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtext"));
        QVERIFY(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(toolbar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(!rt::application().toolbarText());
    });
    if (QTest::currentTestFailed())
        return;
    withDialog([&](QDialog *dialog) {
        auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtext"));
        QVERIFY(!box->isChecked());
        box->click();
        QCOMPARE(toolbar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(rt::application().toolbarText());
    });
    if (QTest::currentTestFailed())
        return;
    // Reopening after the labels were switched back shows the box ticked again.
    withDialog(
        [&](QDialog *dialog) { QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtext"))->isChecked()); });
}

void TestToolbarSettings::openingChangesNothingClosingUndoesNothing()
{
    const ToolbarLook before = look();
    // Top, visible, labels under icons, tips on, text on.
    QCOMPARE(before, (ToolbarLook{kit::kAlignTop, true, Qt::ToolButtonTextUnderIcon, true, true}));
    withDialog([&](QDialog *) { QCOMPARE(look(), before); });
    QCOMPARE(look(), before);

    // Each of the four controls clicked below changes exactly one field of the look.
    const ToolbarLook changed{kit::kAlignRight, false, Qt::ToolButtonIconOnly, false, false};
    withDialog([&](QDialog *dialog) {
        dialog->findChild<QRadioButton *>(QStringLiteral("rb_right"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("cb_visible"))->click();
        dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtips"))->click();
        dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtext"))->click();
        QCOMPARE(look(), changed);
    });
    QCOMPARE(look(), changed);
    // Neither opening nor closing the dialog reverts any of the changes.
    withDialog([&](QDialog *) { QCOMPARE(look(), changed); });
    QCOMPARE(look(), changed);
}

void TestToolbarSettings::newFrameAfterReloginStartsDockedAndVisible()
{
    withDialog([&](QDialog *dialog) {
        dialog->findChild<QRadioButton *>(QStringLiteral("rb_floating"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("cb_visible"))->click();
        dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtips"))->click();
    });
    QPointer<QMainWindow> first = frame;
    // Relogin closes the first frame; the QPointer becomes null once that frame is deleted, which
    // QTRY_VERIFY waits for before logging in again.
    frame->findChild<QAction *>(QStringLiteral("m_重新登录"))->trigger();
    QTRY_VERIFY(!first);
    login();
    QVERIFY(frame);
    // The new frame starts docked at the top and visible, with no floating window, while the tips
    // setting stays off because it is the application's.
    QCOMPARE(look(), (ToolbarLook{kit::kAlignTop, true, Qt::ToolButtonTextUnderIcon, false, true}));
    QVERIFY(!kit::FrameToolbarState::of(frame)->floatingWindow());
    withDialog([&](QDialog *dialog) {
        QVERIFY(dialog->findChild<QRadioButton *>(QStringLiteral("rb_top"))->isChecked());
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("cb_visible"))->text(), kHide);
        QVERIFY(!dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtips"))->isChecked()); // lasts the run
        QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("cbx_showtext"))->isChecked());
    });
}

QTEST_MAIN(TestToolbarSettings)
#include "tst_w_genapp_toolbars.moc"
