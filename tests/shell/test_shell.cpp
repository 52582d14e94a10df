// The shell as the operator meets it: splash, start window, login, the frame's menu, toolbar and status
// bar, re-login, the navigation toggle and the about box. Work windows of other folders are stood in for
// by empty windows registered under their class names.
#include "app/d_start.h"
#include "app/globals.h"
#include "app/m_main.h"
#include "app/w_about.h"
#include "app/w_main1.h"
#include "kit/pfc_picture_command_button.h"
#include "kit/uo_toolbarutil.h"
#include "runtime/application.h"
#include "runtime/messagebox.h"
#include "runtime/registry.h"
#include "runtime/transaction.h"
#include "runtime/units.h"
#include "shell_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWidgetAction>
#include <QtTest>
#include <memory>
#include <optional>

using namespace shell_test;

namespace {

// Counts the visible top-level windows the registry reports under a class. The splash tests use it
// to show that exactly one start window exists.
int visibleWindowsOf(const QString &className)
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && rt::windows().classOf(w) == className)
            ++n;
    return n;
}

// Returns the toolbar's real buttons only. QWidgetAction entries are the gaps between buttons and
// are skipped.
QStringList toolbarButtonNames(QToolBar *toolbar)
{
    QStringList names;
    for (QAction *a : toolbar->actions())
        if (!qobject_cast<QWidgetAction *>(a))
            names << a->objectName();
    return names;
}

// Stands in for the system's web browser.
class Browser : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the handler, in the order received.
    QList<QUrl> opened;
public slots:
    // Named `open` because QDesktopServices::setUrlHandler below is given that method name to
    // invoke.
    void open(const QUrl &url) { opened << url; }
};

} // namespace

// Uses the same one-Shell approach as the launch pad tests. Several tests delete the frame to
// replay startup and log in again before they end, so init finds a frame whenever a test ends
// cleanly.
class TestShell : public QObject {
    Q_OBJECT

    std::unique_ptr<Shell> shell_;
    // A QPointer, so it becomes null if the parameter object is deleted rather than left dangling.
    QPointer<QObject> toolbarSettingsParm_;

    QList<Opened> &opened() { return shell_->opened; }
    d_start *pad() { return frame()->dw_main(); }

private slots:
    void initTestCase()
    {
        shell_ = std::make_unique<Shell>([this](const QString &name) {
            if (name == QLatin1String("w_genapp_toolbars"))
                toolbarSettingsParm_ = rt::message().powerObjectParm;
        });
        QCOMPARE(shell_->connected(), 0L);
    }

    void init()
    {
        if (!frame())
            login();
        // Each test starts with the launch pad shown.
        if (!button_flag())
            item(QStringLiteral("m_导航"))->trigger();
        opened().clear();
    }

    void cleanupTestCase() { shell_.reset(); }

    void splashGivesWayToOneStartWindowAtAClick()
    {
        // With the frame deleted, opening the splash replays startup from the beginning.
        delete frame();
        QPointer<QWidget> splash;
        std::optional<QSignalSpy> ticks;
        // This handler runs when the splash is shown, while open() below has not yet returned. It
        // clicks the splash picture before the two-second timer can fire.
        auto c = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this, [&](QWidget *w, const QString &cls) {
            if (cls != QLatin1String("w_flash"))
                return;
            splash = w;
            auto *timer = w->findChild<QTimer *>();
            QVERIFY(timer);
            // The spy on the splash timer shows afterwards that it never timed out.
            ticks.emplace(timer, &QTimer::timeout);
            // No start window may exist yet, because it must come from the splash ending.
            QCOMPARE(visibleWindowsOf(QStringLiteral("w_pwd")), 0);
            QTest::mouseClick(w->findChild<QLabel *>(QStringLiteral("p_1")), Qt::LeftButton);
        });
        // open() does not return until the splash has ended, so the checks below see its outcome.
        QCOMPARE(rt::windows().open(QStringLiteral("w_flash")), 1);
        disconnect(c);
        // The click ended the splash, not its two seconds, however slowly the machine got to the click.
        QVERIFY(ticks && ticks->isEmpty());
        // The QPointer is null, so the splash was deleted, not just hidden.
        QVERIFY(!splash);
        QCOMPARE(visibleWindowsOf(QStringLiteral("w_pwd")), 1);
        // Nothing of the splash is left to open a second start window.
        QTest::qWait(2300);
        QCOMPARE(visibleWindowsOf(QStringLiteral("w_pwd")), 1);
        // Leaves a logged-in frame for the tests that follow.
        login();
    }

    void splashGivesWayToOneStartWindowAfterTwoSeconds()
    {
        delete frame();
        // A coarse timer may end the splash up to a tenth early or late: its timer keeps to the millisecond.
        Qt::TimerType timerType = Qt::CoarseTimer;
        auto c = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this, [&](QWidget *w, const QString &cls) {
            if (cls == QLatin1String("w_flash"))
                timerType = w->findChild<QTimer *>()->timerType();
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rt::windows().open(QStringLiteral("w_flash")), 1);
        disconnect(c);
        QCOMPARE(timerType, Qt::PreciseTimer);
        // With no click, open() blocks for the splash's full two seconds. On failure the message
        // shows the time that actually elapsed.
        QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(visibleWindowsOf(QStringLiteral("w_pwd")), 1);
        QCOMPARE(startWindow()->windowTitle(), QStringLiteral("登录管理系统....."));
        login();
    }

    void startWindowExitClosesItWithoutAFrame()
    {
        delete frame();
        QCOMPARE(rt::windows().open(QStringLiteral("w_pwd")), 1);
        // The window is made active, with a wait, so that focus and the Alt access keys reach it.
        QApplication::setActiveWindow(startWindow());
        QVERIFY(QTest::qWaitForWindowActive(startWindow()));
        // The login button first in the Tab order, then the exit button.
        auto *loginButton = startWindow()->findChild<pfc_picture_command_button *>(QStringLiteral("uo_3"));
        auto *exitButton = startWindow()->findChild<pfc_picture_command_button *>(QStringLiteral("uo_4"));
        // QTRY is used because the start window sets its first focus after it has been shown.
        QTRY_COMPARE(QApplication::focusWidget(), loginButton->command_button());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), exitButton->command_button());
        // Alt+X presses the exit button. The start window closes and no frame is created.
        QTest::keyClick(startWindow(), Qt::Key_X, Qt::AltModifier);
        QTRY_VERIFY(!startWindow());
        QVERIFY(!frame());
    }

    void startWindowLogsInByItsAccessKey()
    {
        delete frame();
        QCOMPARE(rt::windows().open(QStringLiteral("w_pwd")), 1);
        QApplication::setActiveWindow(startWindow());
        QVERIFY(QTest::qWaitForWindowActive(startWindow()));
        // Alt+L presses the login button, the same path login() takes by mouse.
        QTest::keyClick(startWindow(), Qt::Key_L, Qt::AltModifier);
        QTRY_VERIFY(frame() && !startWindow());
        // A login by key still gets the toolbar styled, with text under the icons.
        QCOMPARE(frame()->frameToolbar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }

    void loginLeavesAToolbarPlainWhenTheUtilityCannotAttach()
    {
        delete frame();
        // The frame's toolbar is no toolbar of the runtime's class: the attach fails.
        auto c = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this, [](QWidget *w, const QString &cls) {
            // Runs while the frame is shown during login. Giving the toolbar another window class
            // property makes the utility's attach fail.
            if (cls == QLatin1String("w_main1"))
                static_cast<w_main1 *>(w)->frameToolbar()->setProperty(uo_toolbarutil::kWindowClassProperty,
                                                                       QStringLiteral("OtherBar"));
        });
        login();
        disconnect(c);
        QToolBar *toolbar = frame()->frameToolbar();
        // A failed attach leaves icon-only buttons in their default font, with none of the Courier
        // New styling the attached utility applies.
        QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        for (QAction *a : toolbar->actions())
            if (auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(a)))
                QVERIFY(button->font().family() != QLatin1String("Courier New"));
        QVERIFY(!startWindow());
        // The next test logs in afresh.
        delete frame();
    }

    void loginOpensTheFrameWithElevenLabelledButtonsInOrder()
    {
        // Relies on the frame a normal login made, with the toolbar utility attached.
        QToolBar *toolbar = frame()->frameToolbar();
        QCOMPARE(toolbarButtonNames(toolbar),
                 QStringList({"m_大一", "m_1", "m_大二", "m_2", "m_大三", "m_3", "m_大四", "m_4", "m_毕业成绩",
                              "m_重新登录", "m_退出系统"}));
        // A gap stands before each button whose item asks for space.
        QStringList afterGap;
        const QList<QAction *> actions = toolbar->actions();
        // The loop starts at 1 because a button follows a gap when the action before it is a
        // QWidgetAction.
        for (int i = 1; i < actions.size(); ++i)
            if (qobject_cast<QWidgetAction *>(actions[i - 1]))
                afterGap << actions[i]->objectName();
        QCOMPARE(afterGap, QStringList({"m_大二", "m_大三", "m_大四", "m_毕业成绩", "m_重新登录", "m_退出系统"}));

        QStringList labels;
        for (QAction *a : actions)
            if (!qobject_cast<QWidgetAction *>(a)) {
                labels << a->iconText();
                // Every button's tooltip equals its label.
                QCOMPARE(a->toolTip(), a->iconText());
                QVERIFY(!a->icon().isNull());
            }
        QCOMPARE(labels,
                 QStringList({"大一项目", "大一成绩", "大二项目", "大二成绩", "大三项目", "大三成绩", "大四项目",
                              "大四成绩", "毕业成绩", "重新登录", "退出系统"}));
        QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        for (QAction *a : actions) {
            if (auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(a))) {
                // Courier New at 11 points is the styling the attached utility gives; the
                // failed-attach test checks that it is absent.
                QCOMPARE(button->font().family(), QStringLiteral("Courier New"));
                QCOMPARE(button->font().pointSize(), 11);
            }
        }
        QVERIFY(frame()->isMaximized());
        QCOMPARE(frame()->windowTitle(), QStringLiteral("CorvanelFitmarkel（大学） "));
        // The global utility must be attached to this frame's toolbar.
        QCOMPARE(guo_toolbarutil()->attachedToolbar(), toolbar);
        // Without user control the toolbar offers no pop-up menu.
        QVERIFY(!frame()->createPopupMenu());
    }

    void toolTipsFollowTheApplicationSetting()
    {
        QWidget *button = frame()->frameToolbar()->widgetForAction(item(QStringLiteral("m_1")));
        // The ToolTip help event is sent directly, so the test does not depend on hover delays.
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)));
        // With tips off the same event shows nothing; with them on it shows the button's label.
        rt::application().setToolbarTips(false);
        QApplication::sendEvent(button, &help);
        QVERIFY(!QToolTip::isVisible());
        rt::application().setToolbarTips(true);
        QApplication::sendEvent(button, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("大一成绩"));
        // Hidden so the tip does not stay up into later tests.
        QToolTip::hideText();
    }

    void statusBarHasItsFontAndHeight()
    {
        QStatusBar *bar = frame()->statusBar();
        QCOMPARE(bar->font().family(), QStringLiteral("宋体"));
        QCOMPARE(bar->font().pixelSize(), 16);
        QCOMPARE(bar->height(), 23);
    }

    void reloginKeepsTheUtilityAndRestylesTheNewFrame()
    {
        // The utility pointer is kept to show that re-login reuses the same object rather than
        // making a new one.
        uo_toolbarutil *const util = guo_toolbarutil();
        QVERIFY(util);
        QPointer<w_main1> old = frame();
        // Re-login must leave the sqlca connection as it was.
        const bool wasConnected = rt::sqlca().isConnected();
        QApplication::setActiveWindow(frame());
        QTest::keyClick(frame(), Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY(!old);
        QVERIFY(startWindow() && startWindow()->isVisible());
        QCOMPARE(rt::sqlca().isConnected(), wasConnected);
        login();
        QCOMPARE(guo_toolbarutil(), util);
        QCOMPARE(util->attachedToolbar(), frame()->frameToolbar());
        QCOMPARE(frame()->frameToolbar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // The new frame starts with the launch pad shown.
        QVERIFY(button_flag());
    }

    // Each row gives an item's parent menu by object name, its caption and its status-bar micro
    // help. An empty micro help checks an item that sets none.
    void menuTree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("microHelp");
        QTest::newRow("m_工具栏设置b") << "m_工具栏设置b"
                                       << "m_file"
                                       << "工具栏设置(&B)"
                                       << "工具栏设置(&B)";
        QTest::newRow("m_重新登录") << "m_重新登录"
                                    << "m_file"
                                    << "重新登录\tAlt+I"
                                    << "重新登录[Alt+I]";
        QTest::newRow("m_退出系统") << "m_退出系统"
                                    << "m_file"
                                    << "退出系统\tAlt+X"
                                    << "退出系统[Alt+X]";
        QTest::newRow("m_大学0") << "m_大学0"
                                 << "m_项目设置"
                                 << "大学"
                                 << "";
        QTest::newRow("m_大一") << "m_大一"
                                << "m_大学0"
                                << "大一项目"
                                << "大一项目设置";
        QTest::newRow("m_大二") << "m_大二"
                                << "m_大学0"
                                << "大二项目"
                                << "大二项目设置";
        QTest::newRow("m_大三") << "m_大三"
                                << "m_大学0"
                                << "大三项目"
                                << "大三项目设置";
        QTest::newRow("m_大四") << "m_大四"
                                << "m_大学0"
                                << "大四项目"
                                << "大四项目设置";
        QTest::newRow("m_大学") << "m_大学"
                                << "m_成绩计算"
                                << "大学"
                                << "";
        QTest::newRow("m_1") << "m_1"
                             << "m_大学"
                             << "大一成绩计算"
                             << "大一成绩计算";
        QTest::newRow("m_2") << "m_2"
                             << "m_大学"
                             << "大二成绩计算"
                             << "大二成绩计算";
        QTest::newRow("m_3") << "m_3"
                             << "m_大学"
                             << "大三成绩计算"
                             << "大三成绩计算";
        QTest::newRow("m_4 has no MicroHelp") << "m_4"
                                              << "m_大学"
                                              << "大四成绩计算"
                                              << "";
        QTest::newRow("m_毕业成绩") << "m_毕业成绩"
                                    << "m_大学"
                                    << "毕业成绩计算"
                                    << "初中毕业成绩";
        QTest::newRow("m_计算器") << "m_计算器"
                                  << "m_工具"
                                  << "计算器"
                                  << "计算器";
        QTest::newRow("m_关于") << "m_关于"
                                << "m_帮助"
                                << "技术支持"
                                << "";
    }

    void menuTree()
    {
        QFETCH(QString, name);
        QFETCH(QString, in);
        QFETCH(QString, caption);
        QFETCH(QString, microHelp);
        // The action is looked up by name through the frame's menu.
        QAction *action = item(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->statusTip(), microHelp);
        QVERIFY(action->isEnabled());
        // The parent menu is found by object name among the frame's children, and it must hold the
        // action directly.
        auto *menu = frame()->findChild<QMenu *>(in);
        QVERIFY(menu);
        QVERIFY(menu->actions().contains(action));
    }

    void menuBarAndDropdownsInOrder()
    {
        QStringList bar;
        for (QAction *a : frame()->menuBar()->actions())
            bar << a->text();
        QCOMPARE(
            bar,
            QStringList({"系统管理(&S)", "项目设置", "成绩计算", "工具", "导航", "帮助", "Version 3.0 Build 0101"}));
        // m_0 is present but disabled.
        QVERIFY(!item(QStringLiteral("m_0"))->isEnabled());
        // The navigation item sits on the menu bar as a plain action with no drop-down, which is
        // why the tests trigger it directly.
        QVERIFY(!item(QStringLiteral("m_导航"))->menu());
        auto names = [](QMenu *menu) {
            QStringList list;
            for (QAction *a : menu->actions())
                list << a->objectName();
            return list;
        };
        // Drop-down contents are compared by object name, in order.
        QCOMPARE(names(frame()->findChild<QMenu *>(QStringLiteral("m_file"))),
                 QStringList({"m_工具栏设置b", "m_-34", "m_重新登录", "m_-2", "m_退出系统"}));
        QCOMPARE(names(frame()->findChild<QMenu *>(QStringLiteral("m_大学"))),
                 QStringList({"m_1", "m_2", "m_3", "m_4", "m_-8", "m_毕业成绩"}));
        QCOMPARE(names(frame()->findChild<QMenu *>(QStringLiteral("m_帮助"))), QStringList({"m_-4", "m_-5", "m_关于"}));
        QCOMPARE(item(QStringLiteral("m_重新登录"))->shortcut(), QKeySequence(QStringLiteral("Alt+I")));
        QCOMPARE(item(QStringLiteral("m_退出系统"))->shortcut(), QKeySequence(QStringLiteral("Alt+X")));
        // Exactly two actions in the frame carry shortcuts, the two checked above.
        int withShortcut = 0;
        for (QAction *a : frame()->findChildren<QAction *>())
            withShortcut += a->shortcut().isEmpty() ? 0 : 1;
        QCOMPARE(withShortcut, 2);
    }

    void statusBarShowsMicroHelpWhileHighlighted()
    {
        QStatusBar *bar = frame()->statusBar();
        // The default micro help label lives in the status bar and shows while no message is
        // posted.
        auto *defaultText = bar->findChild<QLabel *>(QStringLiteral("microHelpDefault"));
        QCOMPARE(defaultText->text(), rt::application().microHelpDefault);
        QVERIFY(bar->currentMessage().isEmpty());
        auto *menu = frame()->findChild<QMenu *>(QStringLiteral("m_大学"));
        // A real pop-up is opened. Highlighting an action in it sends that action's status tip to
        // the bar.
        menu->popup(frame()->mapToGlobal(QPoint(50, 50)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        menu->setActiveAction(item(QStringLiteral("m_毕业成绩")));
        QTRY_COMPARE(bar->currentMessage(), QStringLiteral("初中毕业成绩"));
        // m_4 has no micro help, so highlighting it clears the message instead of leaving the
        // previous one.
        menu->setActiveAction(item(QStringLiteral("m_4")));
        QTRY_VERIFY(bar->currentMessage().isEmpty());
        menu->hide();
        // Once the menu closes, the default label shows again.
        QTRY_VERIFY(defaultText->isVisible());
    }

    void navigationToggleSwitchesBetweenPadAndPicture()
    {
        QVERIFY(pad()->isVisible());
        QVERIFY(!frame()->p_2()->isVisible());
        // The frame picture is decoded only when it is first shown.
        QVERIFY(frame()->p_2()->pixmap().isNull());
        item(QStringLiteral("m_导航"))->trigger();
        QVERIFY(!button_flag());
        QVERIFY(!pad()->isVisible());
        QVERIFY(frame()->p_2()->isVisible());
        // The frame picture is decoded at 1016 by 712 pixels when it is first shown.
        QCOMPARE(frame()->p_2()->pixmap().size(), QSize(1016, 712));
        const QSize outer = frame()->outerSizeUnits();
        const QRect expected = rt::unitRect(0, 210, outer.width(), outer.height() - 515)
                                   .translated(0, frame()->menuBar()->height());
        QCOMPARE(frame()->p_2()->geometry(), expected);
        // Resizing leaves the picture as it is.
        frame()->showNormal();
        // Resizing to 600 by 500 pixels must leave the picture's geometry unchanged.
        frame()->resize(600, 500);
        QTRY_COMPARE(frame()->size(), QSize(600, 500));
        QCOMPARE(frame()->p_2()->geometry(), expected);
        // The hidden pad still follows the frame.
        const QSize small = frame()->outerSizeUnits();
        const QPoint at = ::launchPadPosition(small.width(), small.height());
        QCOMPARE(pad()->pos(),
                 QPoint(rt::unitsToPixelsX(at.x()), rt::unitsToPixelsY(at.y()) + frame()->menuBar()->height()));

        item(QStringLiteral("m_导航"))->trigger();
        QVERIFY(button_flag());
        QVERIFY(pad()->isVisible());
        QVERIFY(!frame()->p_2()->isVisible());
        // Maximized again so later tests find the frame as login leaves it.
        frame()->showMaximized();
        QTRY_COMPARE(frame()->frameGeometry(), frame()->screen()->availableGeometry());
    }

    void menuItemsOpenTheirWindows()
    {
        // The calculator is triggered twice but recorded once, since its window stays open and is
        // not shown anew.
        item(QStringLiteral("m_大一"))->trigger();
        item(QStringLiteral("m_毕业成绩"))->trigger();
        item(QStringLiteral("m_计算器"))->trigger();
        item(QStringLiteral("m_计算器"))->trigger();
        QCOMPARE(opened().size(), 3);
        QCOMPARE(opened()[0].className, QStringLiteral("w_xm_dx1"));
        QCOMPARE(opened()[1].className, QStringLiteral("w_jsq_by"));
        QCOMPARE(opened()[2].className, QStringLiteral("w_4"));
        QCOMPARE(opened()[2].parent, nullptr);
        delete rt::windows().window(QStringLiteral("w_4"));
    }

    void toolbarSettingsGetsTheFrameAsParameter()
    {
        // Cleared first so a value kept by an earlier test cannot make this one pass.
        toolbarSettingsParm_ = nullptr;
        item(QStringLiteral("m_工具栏设置b"))->trigger();
        QCOMPARE(opened().size(), 1);
        QCOMPARE(opened()[0].className, QStringLiteral("w_genapp_toolbars"));
        // The frame passed itself as the parameter of the toolbar settings window.
        QCOMPARE(toolbarSettingsParm_.data(), frame());
    }

    void aboutBoxLinkOpensInTheBrowserAndLeavesTheBoxOpen()
    {
        Browser browser;
        // https URLs go to Browser::open instead of the system browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        bool checked = false;
        // All checks run inside the handler while the about box is shown, and the box is closed at
        // the end so the test moves on.
        auto c = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this, [&](QWidget *w, const QString &cls) {
            if (cls != QLatin1String("w_about"))
                return;
            QApplication::setActiveWindow(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            // The button is the one control that takes the focus.
            QTRY_COMPARE(QApplication::focusWidget(), w->findChild<QWidget *>(QStringLiteral("cb_1")));
            // cb_1 is the only child whose focus policy accepts focus.
            for (QWidget *child : w->findChildren<QWidget *>())
                QCOMPARE(child->focusPolicy() != Qt::NoFocus, child->objectName() == QLatin1String("cb_1"));
            for (const auto &[name, label] : {std::pair{"st_5", "手机："}, std::pair{"st_4", "电话："},
                                              std::pair{"st_2", "E_Mail:"}, std::pair{"st_10", "软件升级："}})
                QVERIFY2(w->findChild<QLabel *>(QLatin1String(name))->text().startsWith(QString::fromUtf8(label)),
                         name);
            auto *link = w->findChild<QLabel *>(QStringLiteral("shl_1"));
            // Clicks 20 pixels in, at half the label's height, to land on the link text.
            QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(20, link->height() / 2));
            // Exactly one URL, the upgrade address, reaches the handler, and the box stays open
            // after the click.
            QTRY_COMPARE(browser.opened, QList<QUrl>{QUrl(w_about::upgradeUrl())});
            QVERIFY(w->isVisible());
            checked = true;
            w->close();
        });
        item(QStringLiteral("m_关于"))->trigger();
        disconnect(c);
        // The handler is removed so later code uses the default again.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Fails if the about box was never shown, since the checks ran only in the handler.
        QVERIFY(checked);
    }

    void aboutBoxClosesWithAltX()
    {
        bool shown = false;
        bool closedByKey = false;
        auto c = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this, [&](QWidget *w, const QString &cls) {
            if (cls != QLatin1String("w_about"))
                return;
            shown = true;
            QApplication::setActiveWindow(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            QPointer<QWidget> box = w;
            QTest::keyClick(w, Qt::Key_X, Qt::AltModifier);
            // The mnemonic clicks the button as a mouse would, after its pressed look.
            closedByKey = QTest::qWaitFor([&] { return !box || !box->isVisible(); }, 2000);
            // If Alt+X did not close the box, it is closed by hand so the test reports the failure
            // instead of hanging.
            if (box && !closedByKey)
                box->close();
        });
        item(QStringLiteral("m_关于"))->trigger();
        disconnect(c);
        QVERIFY(shown);
        QVERIFY(closedByKey);
        // Only the about box was recorded as shown.
        QCOMPARE(opened().size(), 1);
    }

    void exitClosesTheFrame()
    {
        QPointer<w_main1> old = frame();
        QApplication::setActiveWindow(frame());
        // Alt+X on the frame exits. The frame is deleted and no start window follows, so this test
        // runs last, with cleanupTestCase after it.
        QTest::keyClick(frame(), Qt::Key_X, Qt::AltModifier);
        QTRY_VERIFY(!old);
        QVERIFY(!startWindow());
    }
};

// QTEST_MAIN makes the QApplication and runs the slots in declaration order, which the splash,
// re-login and exit tests rely on.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
