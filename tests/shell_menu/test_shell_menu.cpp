// The frame's menu and toolbar as the operator uses them: every window item and toolbar button opens its
// class over the frame and waits for it, the separators are all drawn, the greyed version label does
// nothing, the access keys reach the items, re-login and exit close the frame only. Work windows of
// other folders are stood in for by empty windows registered under their class names.
#include "app/globals.h"
#include "app/m_main.h"
#include "app/pictures.h"
#include "app/register.h"
#include "app/w_main1.h"
#include "kit/pfc_picture_command_button.h"
#include "runtime/application.h"
#include "runtime/fonts.h"
#include "runtime/registry.h"
#include "runtime/style.h"
#include "runtime/transaction.h"
#include "stub_windows.h"
#include "test_data_source.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// The frame is looked up in the registry on every call, so after a re-login the helpers reach the
// new frame. The result is null while no frame is open.
w_main1 *frame() { return qobject_cast<w_main1 *>(rt::windows().window(QStringLiteral("w_main1"))); }
QWidget *startWindow() { return rt::windows().window(QStringLiteral("w_pwd")); }
// Menu items are found by object name through the frame's menu. The toolbar buttons use the same
// actions.
QAction *item(const QString &name) { return frame()->menu()->item(name); }

// QIcon has no equality, so icons are compared as 32 by 32 rendered images.
QImage imageOf(const QIcon &icon) { return icon.pixmap(QSize(32, 32)).toImage(); }

// The work windows the menu opens, with the kind each class is registered as.
const QStringList kResponseStubs = {"w_xm_dx1",  "w_xm_dx2",  "w_xm_dx3",  "w_xm_dx4", "w_jsq_dx1",
                                    "w_jsq_dx2", "w_jsq_dx3", "w_jsq_dx4", "w_jsq_by", "w_genapp_toolbars"};

// One record per window shown through the registry, appended by the handler connected in
// initTestCase.
struct Shown {
    QString className;
    QWidget *parent;
    bool openerWaiting; // the opening call had not yet returned when the window was on screen
};

} // namespace

// The slots share one logged-in frame. init logs in again whenever an earlier slot closed it, and
// shown_ collects the windows each slot causes to appear.
class TestShellMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDataSource> data_;
    // Cleared in init, so each slot sees only the windows shown while it ran.
    QList<Shown> shown_;
    // Set only around the synchronous trigger in windowItemsOpenTheirClassOverTheFrameAndWait.
    bool opening_ = false;
    // Holds the object passed as powerObjectParm when w_genapp_toolbars opens. As a QPointer it
    // reads null once that object is destroyed.
    QPointer<QObject> toolbarSettingsParm_;

    // Opens w_pwd if it is not there, clicks its uo_3 button, then polls with events processed
    // until the frame exists and the start window has gone.
    void login()
    {
        if (!startWindow())
            QCOMPARE(rt::windows().open(QStringLiteral("w_pwd")), 1);
        auto *button = startWindow()->findChild<pfc_picture_command_button *>(QStringLiteral("uo_3"));
        QVERIFY(button);
        QTest::mouseClick(button->command_button(), Qt::LeftButton);
        QTRY_VERIFY(frame() && !startWindow());
    }

    void activateFrame()
    {
        // Key clicks go to the active window, so the keyboard slots make the frame active first.
        frame()->activateWindow();
        QApplication::setActiveWindow(frame());
        QTRY_VERIFY(frame()->isActiveWindow());
    }

    QToolButton *buttonOf(const QString &name)
    {
        // The button is the widget the toolbar made for the menu item's own action. It is null if
        // that action is not on the toolbar.
        return qobject_cast<QToolButton *>(frame()->frameToolbar()->widgetForAction(item(name)));
    }

private slots:
    void initTestCase()
    {
        rt::installFontSubstitutions();
        rt::installStyle(); // as the program does
        data_ = std::make_unique<TestDataSource>();
        // connectSqlca must return 0 before any window is registered or opened.
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        rt::application().toolbarUserControl = false;
        app::registerWindows();
        // The windows registered here record the parm they are opened with, but only for
        // w_genapp_toolbars, for accessKeysReachTheToolbarSettings.
        registerStubWindows(kResponseStubs, [this](const QString &name) {
            if (name == QLatin1String("w_genapp_toolbars"))
                toolbarSettingsParm_ = rt::message().powerObjectParm;
        });
        registerStubMainWindow(QStringLiteral("w_4"));
        // Every shown window is recorded with its parent and whether an opening call was in
        // progress. The work windows and w_about are closed at once, so they do not pile up across
        // rows.
        connect(&rt::windows(), &rt::WindowRegistry::windowShown, this, [this](QWidget *w, const QString &cls) {
            shown_.append(Shown{cls, w->parentWidget(), opening_});
            if (kResponseStubs.contains(cls) || cls == QLatin1String("w_about"))
                w->close();
        });
    }

    void init()
    {
        // A slot that closed the frame leaves the next one to log in again.
        if (!frame())
            login();
        shown_.clear();
    }

    void cleanupTestCase()
    {
        deleteRegisteredWindows();
        TestDataSource::disconnectSqlca();
    }

    void dropdownsInMenuOrder_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("项目设置") << "m_项目设置" << QStringList{"m_大学0"};
        QTest::newRow("项目设置 > 大学") << "m_大学0" << QStringList{"m_大一", "m_大二", "m_大三", "m_大四"};
        QTest::newRow("成绩计算") << "m_成绩计算" << QStringList{"m_大学"};
        QTest::newRow("工具") << "m_工具" << QStringList{"m_计算器"};
    }

    void dropdownsInMenuOrder()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        auto *dropdown = frame()->findChild<QMenu *>(menu);
        QVERIFY(dropdown);
        QStringList names;
        for (QAction *a : dropdown->actions())
            names << a->objectName();
        QCOMPARE(names, items);
        // The two 大学 items are cascades.
        for (QAction *a : dropdown->actions())
            QCOMPARE(a->menu() != nullptr, a->objectName().startsWith(QStringLiteral("m_大学")));
    }

    // Each row gives a dropdown, its separators from top to bottom, and an item below them. A
    // point just inside that item's left edge gives the dropdown's background colour.
    void everySeparatorLineIsDrawn_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("separators");
        QTest::addColumn<QString>("below");
        QTest::newRow("system menu") << "m_file" << QStringList{"m_-34", "m_-2"} << "m_退出系统";
        QTest::newRow("score cascade") << "m_大学" << QStringList{"m_-8"} << "m_毕业成绩";
        QTest::newRow("help: two lines before technical support")
            << "m_帮助" << QStringList{"m_-4", "m_-5"} << "m_关于";
    }

    void everySeparatorLineIsDrawn()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, separators);
        QFETCH(QString, below);
        auto *dropdown = frame()->findChild<QMenu *>(menu);
        QVERIFY(dropdown);
        dropdown->popup(frame()->mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(dropdown));
        // Clearing the active action removes any highlight, so the background sample is not a
        // highlight colour.
        dropdown->setActiveAction(nullptr);
        const QImage shot = dropdown->grab().toImage();
        // The grab is in device pixels, so logical coordinates are scaled by the ratio before
        // reading. For example, at a ratio of 2, the point (10, 5) reads pixel (20, 10).
        const qreal dpr = shot.devicePixelRatio();
        auto pixel = [&](int x, int y) { return shot.pixel(int(x * dpr), int(y * dpr)); };
        // The dropdown's own colour, left of the caption of the item below the lines.
        const QRect belowRect = dropdown->actionGeometry(item(below));
        const QRgb background = pixel(belowRect.left() + 4, belowRect.center().y());
        // Drawn rows of a column: the popup's top border is the run of them from the top edge.
        auto drawn = [&](int x, int y) { return pixel(x, y) != background; };
        // Starts at -1, so the first separator always passes the overlap check.
        int previousBottom = -1;
        for (const QString &name : separators) {
            const QRect line = dropdown->actionGeometry(item(name));
            QVERIFY2(line.height() > 0, qPrintable(name + QStringLiteral(" has no height")));
            QVERIFY2(line.top() > previousBottom, qPrintable(name + QStringLiteral(" overlaps the line above")));
            previousBottom = line.bottom();
            // A line of its own, in its own rows, set off by the dropdown's colour from the popup's
            // border and from the line above.
            const int x = line.center().x();
            // Counts the drawn rows from the top edge in this column, which form the popup's
            // border. A separator row touching the border is then not mistaken for its own line.
            int border = 0;
            while (border < shot.height() && drawn(x, border))
                ++border;
            // Scans from the separator's top, or from below the border if the border reaches into
            // it, down to the first drawn row.
            int first = std::max(line.top(), border);
            while (first <= line.bottom() && !drawn(x, first))
                ++first;
            QVERIFY2(first <= line.bottom(), qPrintable(name + QStringLiteral(" draws no visible line")));
            // That drawn row must begin below the separator's top, or have a background row above
            // it, so it is not the tail of the line or border above.
            QVERIFY2(first > line.top() || !drawn(x, first - 1),
                     qPrintable(name + QStringLiteral(" runs into the line above")));
        }
        // The item below must start under the last separator.
        QVERIFY(belowRect.top() > previousBottom);
        dropdown->hide();
    }

    void windowItemsOpenTheirClassOverTheFrameAndWait_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::newRow("大一项目") << "m_大一"
                                  << "w_xm_dx1";
        QTest::newRow("大二项目") << "m_大二"
                                  << "w_xm_dx2";
        QTest::newRow("大三项目") << "m_大三"
                                  << "w_xm_dx3";
        QTest::newRow("大四项目") << "m_大四"
                                  << "w_xm_dx4";
        QTest::newRow("大一成绩计算") << "m_1"
                                      << "w_jsq_dx1";
        QTest::newRow("大二成绩计算") << "m_2"
                                      << "w_jsq_dx2";
        QTest::newRow("大三成绩计算") << "m_3"
                                      << "w_jsq_dx3";
        QTest::newRow("大四成绩计算") << "m_4"
                                      << "w_jsq_dx4";
        QTest::newRow("毕业成绩计算") << "m_毕业成绩"
                                      << "w_jsq_by";
        QTest::newRow("技术支持") << "m_关于"
                                  << "w_about";
        QTest::newRow("工具栏设置(&B)") << "m_工具栏设置b"
                                        << "w_genapp_toolbars";
    }

    void windowItemsOpenTheirClassOverTheFrameAndWait()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        opening_ = true;
        item(name)->trigger();
        opening_ = false;
        // Exactly one window is shown per trigger, of the item's class, with the frame as its
        // parent.
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].className, className);
        QCOMPARE(shown_[0].parent, frame());
        // openerWaiting is true only if the window was on screen before trigger returned, so the
        // item waits for the window it opens.
        QVERIFY(shown_[0].openerWaiting);
    }

    void toolbarButtonsRunTheirItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("className");
        QTest::newRow("大一项目") << "m_大一"
                                  << "FullBuild!"
                                  << "w_xm_dx1";
        QTest::newRow("大一成绩") << "m_1"
                                  << "Properties!"
                                  << "w_jsq_dx1";
        QTest::newRow("大二项目") << "m_大二"
                                  << "FullBuild!"
                                  << "w_xm_dx2";
        QTest::newRow("大二成绩") << "m_2"
                                  << "Properties!"
                                  << "w_jsq_dx2";
        QTest::newRow("大三项目") << "m_大三"
                                  << "FullBuild!"
                                  << "w_xm_dx3";
        QTest::newRow("大三成绩") << "m_3"
                                  << "Properties!"
                                  << "w_jsq_dx3";
        QTest::newRow("大四项目") << "m_大四"
                                  << "FullBuild!"
                                  << "w_xm_dx4";
        QTest::newRow("大四成绩") << "m_4"
                                  << "Properties!"
                                  << "w_jsq_dx4";
        QTest::newRow("毕业成绩") << "m_毕业成绩"
                                  << "EditObject!"
                                  << "w_jsq_by";
    }

    void toolbarButtonsRunTheirItems()
    {
        QFETCH(QString, name);
        QFETCH(QString, picture);
        QFETCH(QString, className);
        QToolButton *button = buttonOf(name);
        QVERIFY(button);
        // The button must show the picture named for it, rendered the same way as pictures::icon
        // gives it.
        QCOMPARE(imageOf(button->icon()), imageOf(pictures::icon(picture)));
        // Clicking the button must open the same class over the frame as its menu item does.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].className, className);
        QCOMPARE(shown_[0].parent, frame());
    }

    void reloginAndExitButtonsShowTheirPictures()
    {
        QCOMPARE(imageOf(buttonOf(QStringLiteral("m_重新登录"))->icon()),
                 imageOf(pictures::icon(QStringLiteral("RunSCC!"))));
        QCOMPARE(imageOf(buttonOf(QStringLiteral("m_退出系统"))->icon()),
                 imageOf(pictures::icon(QStringLiteral("Exit!"))));
    }

    void versionLabelIsGreyedAndDoesNothing()
    {
        // m_0 is the greyed label. A click at its place in the menu bar must emit no triggered,
        // open no popup and show no window.
        QAction *version = item(QStringLiteral("m_0"));
        QSignalSpy triggered(version, &QAction::triggered);
        QMenuBar *bar = frame()->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(version).center());
        QCOMPARE(triggered.count(), 0);
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(shown_.isEmpty());
    }

    void accessKeysReachTheToolbarSettings()
    {
        activateFrame();
        toolbarSettingsParm_ = nullptr;
        // Alt+S opens m_file by its access key, and B inside it picks the toolbar settings item.
        QTest::keyClick(frame(), Qt::Key_S, Qt::AltModifier);
        auto *system = frame()->findChild<QMenu *>(QStringLiteral("m_file"));
        QTRY_VERIFY(system->isVisible());
        QTest::keyClick(system, Qt::Key_B);
        QTRY_COMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].className, QStringLiteral("w_genapp_toolbars"));
        // The parm handed to w_genapp_toolbars is the frame itself.
        QCOMPARE(toolbarSettingsParm_.data(), frame());
        // The dropdown closes once the item has run.
        QTRY_VERIFY(!system->isVisible());
    }

    void keyboardHighlightShowsMicroHelp()
    {
        activateFrame();
        QStatusBar *bar = frame()->statusBar();
        QTest::keyClick(frame(), Qt::Key_S, Qt::AltModifier);
        auto *system = frame()->findChild<QMenu *>(QStringLiteral("m_file"));
        QTRY_VERIFY(system->isVisible());
        // These are the texts the status bar must show as each item of m_file is highlighted, in
        // menu order.
        const QStringList expected{"工具栏设置(&B)", "重新登录[Alt+I]", "退出系统[Alt+X]"};
        // The first item may already be active after opening by key. If it is not, Down moves to
        // it.
        if (!system->activeAction())
            QTest::keyClick(system, Qt::Key_Down);
        for (const QString &text : expected) {
            QTRY_COMPARE(bar->currentMessage(), text);
            QTest::keyClick(system, Qt::Key_Down);
        }
        QTest::keyClick(system, Qt::Key_Escape);
        QTest::keyClick(frame()->menuBar(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(shown_.isEmpty());
    }

    void reloginButtonOpensTheStartWindowBeforeTheFrameCloses()
    {
        // A w_4 window opened beforehand must survive the re-login, as it is not the frame.
        QCOMPARE(rt::windows().open(QStringLiteral("w_4")), 1);
        QPointer<QWidget> calculator = rt::windows().window(QStringLiteral("w_4"));
        QPointer<w_main1> old = frame();
        bool frameOpenAtStart = false;
        // When w_pwd is shown, records whether the old frame was still visible at that moment.
        // That is the proof that the start window opens before the frame closes.
        auto c = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this, [&](QWidget *, const QString &cls) {
            if (cls == QLatin1String("w_pwd"))
                frameOpenAtStart = old && old->isVisible();
        });
        QTest::mouseClick(buttonOf(QStringLiteral("m_重新登录")), Qt::LeftButton);
        // The handler captures locals by reference, so it is disconnected before the slot can
        // return.
        disconnect(c);
        QTRY_VERIFY(!old);
        QVERIFY(frameOpenAtStart);
        QVERIFY(startWindow() && startWindow()->isVisible());
        // The database connection stays open across the re-login.
        QVERIFY(rt::sqlca().isConnected());
        QVERIFY(calculator && calculator->isVisible());
        login();
        // button_flag() must hold after the second login.
        QVERIFY(button_flag());
        // Closing the frame leaves the w_4 window open, so the slot deletes it itself.
        delete calculator.data();
    }

    void exitButtonClosesTheFrameOnly()
    {
        QCOMPARE(rt::windows().open(QStringLiteral("w_4")), 1);
        QPointer<QWidget> calculator = rt::windows().window(QStringLiteral("w_4"));
        QPointer<w_main1> old = frame();
        QTest::mouseClick(buttonOf(QStringLiteral("m_退出系统")), Qt::LeftButton);
        QTRY_VERIFY(!old);
        // Unlike re-login, exit opens no start window. The w_4 window stays on screen.
        QVERIFY(!startWindow());
        QVERIFY(calculator && calculator->isVisible());
        delete calculator.data();
    }
};

// QTEST_MAIN builds the QApplication that the frame, its menus and the key and mouse clicks need.
QTEST_MAIN(TestShellMenu)
#include "test_shell_menu.moc"
