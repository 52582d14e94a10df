// The frame's launch pad as the operator meets it: its place in the frame, the pictures raised under the
// pointer and pressed by a click, and the launcher that opens the window or program a picture's tag names,
// or says why it cannot. Work windows of other folders are stood in for by empty windows registered under
// their class names.
#include "app/d_start.h"
#include "app/globals.h"
#include "app/m_main.h"
#include "app/w_main1.h"
#include "runtime/messagebox.h"
#include "runtime/units.h"
#include "shell_fixture.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace shell_test;

// One Shell lives from initTestCase to cleanupTestCase, so the windows and the sqlca connection
// carry over from test to test. `init` logs in again if there is no frame, shows the pad, moves
// the pointer off every picture and only then clears the record of opened windows.
class TestLaunchPad : public QObject {
    Q_OBJECT

    std::unique_ptr<Shell> shell_;

    QList<Opened> &opened() { return shell_->opened; }
    // Read through frame() on every call rather than cached, so it follows whichever frame is
    // registered at the time.
    d_start *pad() { return frame()->dw_main(); }
    QPoint centreOf(const QString &name) { return pad()->objectRect(name).center(); }
    // Sends a buttonless move straight to the pad. Its hover handling runs at once, without moving
    // the real pointer or waiting on the window system.
    void moveTo(const QPoint &pos)
    {
        QMouseEvent move(QEvent::MouseMove, pos, pad()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pad(), &move);
    }
    void moveTo(const QString &name) { moveTo(centreOf(name)); }
    void clickAt(const QPoint &pos) { QTest::mouseClick(pad(), Qt::LeftButton, {}, pos); }
    // The border is read back as a string. These tests expect 6 when the picture is raised under
    // the pointer, 5 when a click has pressed it, and 0 when it is plain.
    QString border(const QString &name) { return pad()->describe(name + QStringLiteral(".border")); }

private slots:
    void initTestCase()
    {
        shell_ = std::make_unique<Shell>();
        // Every later test needs the connected data source, so the run stops here if connect
        // failed.
        QCOMPARE(shell_->connected(), 0L);
    }

    void init()
    {
        // Logs in only when no frame is registered, as on the first test.
        if (!frame())
            login();
        // Each test starts with the launch pad shown and nothing highlighted.
        if (!button_flag())
            item(QStringLiteral("m_导航"))->trigger();
        // Point (2, 2) is used as empty pad space. Moving there lowers any picture a previous test
        // left raised.
        moveTo(QPoint(2, 2));
        // Cleared last, so windows shown while restoring state do not count against the test.
        opened().clear();
    }

    void cleanupTestCase() { shell_.reset(); }

    // A picture raised or lowered is drawn again with its border, and nothing else of the pad is.
    void borderChangeRepaintsItsPicture()
    {
        // Collects the union of the regions of every paint event the pad gets while the filter is
        // installed. It returns false, so painting itself goes ahead.
        struct PaintedArea : QObject {
            QRegion region;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } painted;
        // Pending paints are flushed before the filter goes in, so earlier updates are not
        // counted.
        QApplication::processEvents();
        pad()->installEventFilter(&painted);
        // Each border in turn (raised, pressed, plain) differs from the one before, starting from
        // the plain border init leaves, so each step must cause a repaint.
        for (const char *border : {"6", "5", "0"}) {
            painted.region = QRegion();
            QCOMPARE(pad()->modify(QStringLiteral("p_8.Border='%1'").arg(QLatin1String(border))), QString());
            // QTRY is used because repaints are posted, not delivered during modify().
            QTRY_VERIFY(!painted.region.isEmpty());
            // The repainted area must be exactly the picture grown by two pixels on each side for
            // its border, which shows that nothing else on the pad was redrawn.
            QCOMPARE(painted.region.boundingRect(), pad()->objectRect(QStringLiteral("p_8")).adjusted(-2, -2, 2, 2));
        }
        pad()->removeEventFilter(&painted);
    }

    // The rows are in units. The y rows fit 220 plus half of any height beyond 2584, rounded down:
    // 2692 gives 220 + 108 / 2 = 274, and 2587 gives 220 + 3 / 2 = 221.
    void launchPadPosition_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("normal frame size") << 4018 << 2692 << QPoint(173, 274);
        QTest::newRow("narrower than the pad stays at x 0") << 3000 << 2692 << QPoint(0, 274);
        QTest::newRow("odd difference rounds down") << 3674 << 2587 << QPoint(1, 221);
        QTest::newRow("lower than 2584 stays at y 220") << 4018 << 2500 << QPoint(173, 220);
    }

    void launchPadPosition()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QPoint, expected);
        // The leading `::` calls the free function, not this test slot of the same name.
        QCOMPARE(::launchPadPosition(width, height), expected);
    }

    void launchPadFollowsTheFrame()
    {
        // The frame is taken out of maximized so the resize takes effect. It is maximized again at
        // the end, as login leaves it.
        frame()->showNormal();
        frame()->resize(rt::unitsToPixelsX(4018), rt::unitsToPixelsY(2692));
        QTRY_COMPARE(frame()->size(), QSize(rt::unitsToPixelsX(4018), rt::unitsToPixelsY(2692)));
        // The pad is placed from the frame's outer size, not the requested client size, so the
        // expected point is recomputed from that.
        const QSize outer = frame()->outerSizeUnits();
        const QPoint at = ::launchPadPosition(outer.width(), outer.height());
        // Units are turned into pixels, and the pad sits below the menu bar, so the bar's height
        // is added to y.
        QCOMPARE(pad()->pos(),
                 QPoint(rt::unitsToPixelsX(at.x()), rt::unitsToPixelsY(at.y()) + frame()->menuBar()->height()));
        frame()->showMaximized();
        // Waits until the maximized frame fills the screen's available area, so the next test sees
        // the usual layout.
        QTRY_COMPARE(frame()->frameGeometry(), frame()->screen()->availableGeometry());
    }

    void hoverRaisesOnlyLaunchPictures()
    {
        // Through the window system first, as the pointer reaches the pad.
        QTest::mouseMove(pad(), centreOf(QStringLiteral("p_1")));
        // A real mouse move raises p_1 and makes it the frame's focus picture.
        QCOMPARE(border(QStringLiteral("p_1")), QStringLiteral("6"));
        QCOMPARE(frame()->focusPicture(), QStringLiteral("p_1"));
        // A further move inside the same picture keeps it raised rather than toggling it.
        moveTo(centreOf(QStringLiteral("p_1")) + QPoint(5, 5));
        QCOMPARE(border(QStringLiteral("p_1")), QStringLiteral("6"));
        // Straight onto another picture: the first goes plain, the second is raised.
        moveTo(QStringLiteral("p_8"));
        QCOMPARE(border(QStringLiteral("p_1")), QStringLiteral("0"));
        QCOMPARE(border(QStringLiteral("p_8")), QStringLiteral("6"));
        // Caption, arrow, title and empty space highlight nothing.
        for (const QString &other : {QStringLiteral("t_5"), QStringLiteral("p_7"), QStringLiteral("t_12")}) {
            // Each pass starts from a raised p_8, so leaving it for a non-launch object must lower
            // it and clear the focus picture.
            moveTo(QStringLiteral("p_8"));
            moveTo(other);
            QCOMPARE(border(QStringLiteral("p_8")), QStringLiteral("0"));
            QCOMPARE(border(other), QStringLiteral("0"));
            QVERIFY(frame()->focusPicture().isEmpty());
        }
        moveTo(QStringLiteral("p_8"));
        moveTo(QPoint(2, 2));
        QCOMPARE(border(QStringLiteral("p_8")), QStringLiteral("0"));
        QVERIFY(frame()->focusPicture().isEmpty());
    }

    void highlightSurvivesTheNavigationToggle()
    {
        // Hiding the pad and showing it again through the menu must keep the raised border of the
        // picture under the pointer.
        moveTo(QStringLiteral("p_6"));
        item(QStringLiteral("m_导航"))->trigger();
        item(QStringLiteral("m_导航"))->trigger();
        QCOMPARE(border(QStringLiteral("p_6")), QStringLiteral("6"));
    }

    void clickOnTheHighlightedPictureLaunchesItsWindow()
    {
        moveTo(QStringLiteral("p_8"));
        clickAt(centreOf(QStringLiteral("p_8")));
        QCOMPARE(opened().size(), 1);
        QCOMPARE(opened()[0].className, QStringLiteral("w_jsq_dx1"));
        QCOMPARE(opened()[0].parent, frame());
        QCOMPARE(border(QStringLiteral("p_8")), QStringLiteral("5"));
        // Still pressed after the window has closed; a second click launches again.
        clickAt(centreOf(QStringLiteral("p_8")));
        QCOMPARE(opened().size(), 2);
        moveTo(QPoint(2, 2));
        // Moving off the picture lowers it from pressed to plain.
        QCOMPARE(border(QStringLiteral("p_8")), QStringLiteral("0"));
    }

    void clicksElsewhereDoNothing()
    {
        // Message boxes are recorded instead of shown, so any launcher error would be counted
        // here.
        rt::MessageBoxRecorder boxes;
        for (const QString &name : {QStringLiteral("t_5"), QStringLiteral("p_7"), QStringLiteral("t_12")}) {
            moveTo(name);
            clickAt(centreOf(name));
        }
        moveTo(QPoint(2, 2));
        clickAt(QPoint(2, 2));
        QVERIFY(opened().isEmpty());
        QCOMPARE(boxes.count(), 0);
    }

    void launcherMessages_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("text");
        // Each row pairs a tag with the message the launcher should give. An empty text means it
        // stays silent and still opens nothing.
        QTest::newRow("empty Run") << "Run = "
                                   << "此项功能尚未设置, 请与系统管理员联系修改";
        QTest::newRow("no such window") << "Run = w_nowhere"
                                        << "对不起, 您指定起动的窗口不存在, 请与系统管理员联系修改";
        QTest::newRow("OpenType neither Window nor Exe") << "Run = w_jsq_dx1;OpenType=Sheet"
                                                         << "";
    }

    void launcherMessages()
    {
        QFETCH(QString, tag);
        QFETCH(QString, text);
        rt::MessageBoxRecorder boxes;
        moveTo(QStringLiteral("p_1"));
        // The tag changes after the picture was highlighted, so even an empty Run reaches the launcher.
        QCOMPARE(pad()->modify(QStringLiteral("p_1.Tag='%1'").arg(tag)), QString());
        clickAt(centreOf(QStringLiteral("p_1")));
        // p_1's usual tag is put back right after the click, before the checks, so a failed check
        // cannot leave the altered tag to later tests.
        QCOMPARE(pad()->modify(QStringLiteral("p_1.Tag='Run = w_xm_dx1'")), QString());
        QCOMPARE(border(QStringLiteral("p_1")), QStringLiteral("5"));
        QVERIFY(opened().isEmpty());
        if (text.isEmpty()) {
            QCOMPARE(boxes.count(), 0);
            return;
        }
        QCOMPARE(boxes.count(), 1);
        // Each launcher error carries the frame's title and a stop-sign icon.
        QCOMPARE(boxes.last().title, frame()->windowTitle());
        QCOMPARE(boxes.last().text, text);
        QCOMPARE(boxes.last().icon, rt::Icon::StopSign);
    }

    void launcherFindsTheWindowClassWhateverItsCase()
    {
        moveTo(QStringLiteral("p_8"));
        QCOMPARE(pad()->modify(QStringLiteral("p_8.Tag='Run = W_Jsq_DX1'")), QString());
        clickAt(centreOf(QStringLiteral("p_8")));
        // The tag is restored without a check so the comparisons below decide the test.
        pad()->modify(QStringLiteral("p_8.Tag='Run = w_jsq_dx1'"));
        QCOMPARE(opened().size(), 1);
        QCOMPARE(opened()[0].className, QStringLiteral("w_jsq_dx1"));
        QCOMPARE(opened()[0].parent, frame());
    }

    void launcherStartsAProgramFromTheSystemDirectoryWithoutWaiting()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("started"));
        // The program named in the tag is looked for in the frame's window path, here /usr/bin,
        // where `touch` lives.
        QCOMPARE(frame()->of_getwindowpath(), QStringLiteral("/usr/bin"));
        moveTo(QStringLiteral("p_1"));
        // `touch` creates the marker file, which is the only sign that the program ran.
        pad()->modify(QStringLiteral("p_1.Tag='Run = touch %1;OpenType=exe'").arg(marker));
        clickAt(centreOf(QStringLiteral("p_1")));
        pad()->modify(QStringLiteral("p_1.Tag='Run = w_xm_dx1'"));
        // QTRY polls after the click has already returned, since the launcher does not wait for
        // the program to finish.
        QTRY_VERIFY(QFile::exists(marker));
        QVERIFY(opened().isEmpty());
    }

    void tagOfPadObjects()
    {
        // p_6's tag holds a Run key. p_7, which has none, and an unknown object both give the
        // default. A null object name or a null key gives a null string instead.
        QCOMPARE(frame()->of_gettagstring(QStringLiteral("p_6"), QStringLiteral("Run"), QString()),
                 QStringLiteral("w_jsq_by"));
        QCOMPARE(frame()->of_gettagstring(QStringLiteral("p_7"), QStringLiteral("Run"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QCOMPARE(frame()->of_gettagstring(QStringLiteral("no_such"), QStringLiteral("Run"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QVERIFY(frame()->of_gettagstring(QString(), QStringLiteral("Run"), QStringLiteral("d")).isNull());
        QVERIFY(frame()->of_gettagstring(QStringLiteral("p_6"), QString(), QStringLiteral("d")).isNull());
    }
};

// QTEST_MAIN makes the QApplication the window tests need and runs the slots in declaration order.
QTEST_MAIN(TestLaunchPad)
#include "test_launch_pad.moc"
