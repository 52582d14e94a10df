// The frame toolbar utility, its factory and the status bar styler, on stand-in frames.
#include "kit/f_create_toolbarutil.h"
#include "kit/uo_microbarutil.h"
#include "kit/uo_toolbarutil.h"
#include "runtime/fonts.h"
#include "runtime/registry.h"

#include <QAction>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// A frame whose toolbar carries the given window class, with two buttons and one gap of 2 units.
std::unique_ptr<QMainWindow> makeFrame(const QString &toolbarClass)
{
    auto frame = std::make_unique<QMainWindow>();
    auto *toolbar = new QToolBar(frame.get());
    // The utility attaches only to a toolbar whose window-class property equals its own class
    // name. This property decides which frames of_inittoolbar accepts.
    toolbar->setProperty(uo_toolbarutil::kWindowClassProperty, toolbarClass);
    toolbar->setIconSize(QSize(16, 16));
    frame->addToolBar(toolbar);
    toolbar->addAction(QStringLiteral("one"));
    auto *gap = new QWidget(toolbar);
    // The gap carries its width in units in kSpaceProperty. With labels on, the utility resizes it
    // from this count of 2, not from the 6 pixels set below.
    gap->setProperty(uo_toolbarutil::kSpaceProperty, 2);
    gap->setFixedWidth(6);
    toolbar->addWidget(gap);
    toolbar->addAction(QStringLiteral("two"));
    // Showing the frame lays out the toolbar, so its QToolButtons exist and have real sizes before
    // the tests measure them.
    frame->show();
    return frame;
}

QToolBar *toolbarOf(QMainWindow *frame) { return frame->findChild<QToolBar *>(); }

// Only buttons backed by an action are kept. Any other QToolButton child of the toolbar, which has
// no default action, is skipped.
QList<QToolButton *> buttonsOf(QToolBar *toolbar)
{
    QList<QToolButton *> buttons;
    for (QToolButton *b : toolbar->findChildren<QToolButton *>())
        if (b->defaultAction())
            buttons << b;
    return buttons;
}

// Calls the factory with its default version and takes ownership of whatever it made. The slots
// attach it to kOurClass frames, so its class has to be kOurClass.
std::unique_ptr<uo_toolbarutil> makeUtil()
{
    uo_toolbarutil *util = nullptr;
    f_create_toolbarutil(util);
    return std::unique_ptr<uo_toolbarutil>(util);
}

// Equals toolbarClassFor(8), as ourToolbarClassIsTheRuntimeVersionsName checks. Frames built with
// it are the ones the object from makeUtil accepts.
const QString kOurClass = QStringLiteral("FNFIXEDBAR80");

} // namespace

class TestToolbarUtil : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any slot, so the substitutions are in place before the utility requests its
    // first font.
    void initTestCase() { rt::installFontSubstitutions(); }

    // Versions 6, 7 and 8 each give their own toolbar class name. For version 9 the factory
    // returns false and leaves the pointer null.
    void factoryMakesTheVariantOfTheRuntime_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("toolClass");
        QTest::newRow("runtime 6") << 6 << true << "FNFIXEDBAR60";
        QTest::newRow("runtime 7") << 7 << true << "FNFIXEDBAR70";
        QTest::newRow("runtime 8") << 8 << true << "FNFIXEDBAR80";
        QTest::newRow("runtime 9 makes none") << 9 << false << "";
    }

    void factoryMakesTheVariantOfTheRuntime()
    {
        QFETCH(int, version);
        QFETCH(bool, created);
        QFETCH(QString, toolClass);
        uo_toolbarutil *util = nullptr;
        QCOMPARE(f_create_toolbarutil(util, version), created);
        // Ownership is taken straight after the call, so the object is deleted even when a later
        // QCOMPARE leaves the slot early.
        std::unique_ptr<uo_toolbarutil> owner(util);
        QCOMPARE(util != nullptr, created);
        if (util) {
            QCOMPARE(util->toolClassName(), toolClass);
            // A newly created object starts with no toolbar attached.
            QVERIFY(!util->attachedToolbar());
        }
    }

    void factoryLeavesAnExistingObject()
    {
        uo_toolbarutil *util = nullptr;
        QVERIFY(f_create_toolbarutil(util));
        std::unique_ptr<uo_toolbarutil> owner(util);
        uo_toolbarutil *const first = util;
        // Given a pointer that is already set, the factory returns false and leaves the pointer as
        // it was, so the first object is neither replaced nor lost.
        QVERIFY(!f_create_toolbarutil(util));
        QCOMPARE(util, first);
    }

    void ourToolbarClassIsTheRuntimeVersionsName() { QCOMPARE(uo_toolbarutil::toolbarClassFor(8), kOurClass); }

    void attachFindsOnlyAToolbarOfItsClass()
    {
        auto util = makeUtil();
        // A null frame is rejected, and so is a frame whose toolbar carries another runtime's
        // class.
        QVERIFY(!util->of_inittoolbar(nullptr, 24));
        auto other = makeFrame(QStringLiteral("FNFIXEDBAR70"));
        QVERIFY(!util->of_inittoolbar(other.get(), 24));
        auto ours = makeFrame(kOurClass);
        QVERIFY(util->of_inittoolbar(ours.get(), 24));
        QCOMPARE(util->attachedToolbar(), toolbarOf(ours.get()));
        // An icon size of 24 is recorded. A size of 16 is not, as smallIconSizeIsNotRecorded
        // shows.
        QCOMPARE(util->iconSize(), 24);
    }

    void labelsOnInTheRequestedFont()
    {
        auto util = makeUtil();
        auto frame = makeFrame(kOurClass);
        QToolBar *toolbar = toolbarOf(frame.get());
        QVERIFY(util->of_inittoolbar(frame.get(), 24));
        // A size of -11 turns into a point size of 11, as checked below. The width of the sample
        // text "12345" in that font becomes the minimum width of every button.
        util->of_settoolbarfont(QStringLiteral("Courier New"), -11, QStringLiteral("12345"));
        util->of_toolbarshowtext(true);
        QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(toolbar->iconSize(), QSize(24, 24));
        for (QToolButton *button : buttonsOf(toolbar)) {
            QCOMPARE(button->font().family(), QStringLiteral("Courier New"));
            QCOMPARE(button->font().pointSize(), 11);
            QVERIFY(button->minimumWidth() >= QFontMetrics(button->font()).horizontalAdvance(QStringLiteral("12345")));
        }
        // Starts from the first child so gap is never null, then moves to the widget marked with 2
        // space units.
        QWidget *gap = toolbar->findChildren<QWidget *>().constFirst();
        for (QWidget *w : toolbar->findChildren<QWidget *>())
            if (w->property(uo_toolbarutil::kSpaceProperty).toInt() == 2)
                gap = w;
        // With labels on, each space unit is kLabelledSeparator pixels wide, so the 2-unit gap is
        // twice that.
        QCOMPARE(gap->width(), 2 * uo_toolbarutil::kLabelledSeparator);
    }

    void labelsOffUseTheRecordedIconSize()
    {
        auto util = makeUtil();
        auto frame = makeFrame(kOurClass);
        QToolBar *toolbar = toolbarOf(frame.get());
        QVERIFY(util->of_inittoolbar(frame.get(), 24));
        util->of_toolbarshowtext(true);
        // Turning labels off restores the recorded icon size of 24 and holds every button at 31 by
        // 30 pixels.
        util->of_toolbarshowtext(false);
        QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(toolbar->iconSize(), QSize(24, 24));
        for (QToolButton *button : buttonsOf(toolbar))
            QCOMPARE(button->size(), QSize(31, 30));
        // And on again: labelled buttons are no longer held at the icon-only size.
        util->of_toolbarshowtext(true);
        for (QToolButton *button : buttonsOf(toolbar))
            QCOMPARE(button->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void smallIconSizeIsNotRecorded()
    {
        auto util = makeUtil();
        auto frame = makeFrame(kOurClass);
        QToolBar *toolbar = toolbarOf(frame.get());
        QVERIFY(util->of_inittoolbar(frame.get(), 16));
        // Because 16 is not recorded, iconSize stays 0. Labels off then keeps the toolbar's own 16
        // pixels and does not hold the buttons at a fixed 23 by 22.
        QCOMPARE(util->iconSize(), 0);
        util->of_toolbarshowtext(false);
        QCOMPARE(toolbar->iconSize(), QSize(16, 16));
        for (QToolButton *button : buttonsOf(toolbar))
            QVERIFY(button->size() != QSize(23, 22));
    }

    void labelsOffWithoutARecordedSizeGiveIconOnlyButtons()
    {
        auto util = makeUtil();
        auto frame = makeFrame(kOurClass);
        QToolBar *toolbar = toolbarOf(frame.get());
        QToolButton *first = buttonsOf(toolbar).constFirst();
        // The width the first button asks for before any font or labels are applied. It serves as
        // the icon-only bound below.
        const int iconOnlyWidth = first->sizeHint().width();
        QVERIFY(util->of_inittoolbar(frame.get(), 16));
        util->of_settoolbarfont(QStringLiteral("Courier New"), -11, QStringLiteral("1234567890"));
        util->of_toolbarshowtext(true);
        // The ten-character sample in Courier New pushes the labelled minimum width past that
        // bound.
        QVERIFY(first->minimumWidth() > iconOnlyWidth);
        util->of_toolbarshowtext(false);
        QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // Even with no size recorded, labels off brings each button's minimum width back to at
        // most the icon-only width.
        for (QToolButton *button : buttonsOf(toolbar))
            QVERIFY(button->minimumWidth() <= iconOnlyWidth);
    }

    // Before any successful of_inittoolbar, the font and label calls leave the toolbar's font and
    // its icon-only style as they were.
    void nothingChangesBeforeAnAttach()
    {
        auto util = makeUtil();
        auto frame = makeFrame(kOurClass);
        QToolBar *toolbar = toolbarOf(frame.get());
        const QFont before = toolbar->font();
        util->of_settoolbarfont(QStringLiteral("Courier New"), -11, QStringLiteral("12345"));
        util->of_toolbarshowtext(true);
        QCOMPARE(toolbar->font(), before);
        QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }

    void failedAttachLeavesTheEarlierToolbarAlone()
    {
        auto util = makeUtil();
        auto first = makeFrame(kOurClass);
        QToolBar *toolbar = toolbarOf(first.get());
        QVERIFY(util->of_inittoolbar(first.get(), 24));
        auto without = makeFrame(QStringLiteral("SomeOtherBar"));
        // A failed attach also drops the earlier toolbar. attachedToolbar is null afterwards, so
        // the calls below leave the first toolbar's font, style and 16-pixel icons untouched.
        QVERIFY(!util->of_inittoolbar(without.get(), 24));
        QVERIFY(!util->attachedToolbar());
        const QFont before = toolbar->font();
        util->of_settoolbarfont(QStringLiteral("Courier New"), -11, QStringLiteral("12345"));
        util->of_toolbarshowtext(true);
        util->of_toolbarshowtext(false);
        QCOMPARE(toolbar->font(), before);
        QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(toolbar->iconSize(), QSize(16, 16));
    }

    void destroyedFrameDetaches()
    {
        auto util = makeUtil();
        auto frame = makeFrame(kOurClass);
        QVERIFY(util->of_inittoolbar(frame.get(), 24));
        // Deleting the frame deletes its toolbar, and the utility notices it: attachedToolbar
        // reads null. The later calls then touch no toolbar.
        frame.reset();
        QVERIFY(!util->attachedToolbar());
        util->of_settoolbarfont(QStringLiteral("Courier New"), -11, QStringLiteral("12345"));
        util->of_toolbarshowtext(true);
        util->of_toolbarshowtext(false);
    }

    void reattachStylesTheNewFrameOnly()
    {
        auto util = makeUtil();
        auto first = makeFrame(kOurClass);
        QVERIFY(util->of_inittoolbar(first.get(), 24));
        util->of_toolbarshowtext(true);
        auto second = makeFrame(kOurClass);
        // A second attach moves the utility to the new frame. Labels off below reaches only that
        // frame, and the first keeps the labelled style it had.
        QVERIFY(util->of_inittoolbar(second.get(), 24));
        util->of_toolbarshowtext(false);
        QCOMPARE(toolbarOf(first.get())->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(toolbarOf(second.get())->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }

    // Only an MDI frame on runtime 6 to 8 is styled. Runtime 9, or a window registered as a main
    // window, leaves the status bar alone.
    void statusBarOfAnMdiFrameGetsItsFontAndHeight_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("styled");
        QTest::newRow("MDI frame, runtime 8") << "t_mdiframe" << 8 << true;
        QTest::newRow("MDI frame, runtime 6") << "t_mdiframe" << 6 << true;
        QTest::newRow("MDI frame, runtime 9") << "t_mdiframe" << 9 << false;
        QTest::newRow("main window") << "t_mainwindow" << 8 << false;
    }

    void statusBarOfAnMdiFrameGetsItsFontAndHeight()
    {
        QFETCH(QString, className);
        QFETCH(int, version);
        QFETCH(bool, styled);
        // Both classes are built by the same factory, a QMainWindow whose status bar already shows
        // a message. The rows differ only in the registered window type and the version.
        auto make = [](QWidget *) {
            auto *w = new QMainWindow;
            w->statusBar()->showMessage(QStringLiteral("就绪"));
            return w;
        };
        rt::windows().registerClass(QStringLiteral("t_mdiframe"), rt::WindowType::MdiFrame, make);
        rt::windows().registerClass(QStringLiteral("t_mainwindow"), rt::WindowType::Main, make);
        // Each row expects open to return 1 for the class it opens, and then reads that window
        // back from the registry.
        QCOMPARE(rt::windows().open(className), 1);
        auto *frame = qobject_cast<QMainWindow *>(rt::windows().window(className));
        QVERIFY(frame);
        const QFont before = frame->statusBar()->font();
        // The styling is done by a temporary uo_microbarutil. Its changes stay on the frame's
        // status bar after the object is gone.
        uo_microbarutil().of_initmicrobar(frame, version);
        if (styled) {
            QCOMPARE(frame->statusBar()->font().family(), QStringLiteral("宋体"));
            QCOMPARE(frame->statusBar()->font().pixelSize(), 16);
            // The face stands in for a font that holds the Chinese texts.
            QVERIFY(QFontMetrics(frame->statusBar()->font()).inFontUcs4(U'就'));
            // A styled status bar has a 16-pixel font and a height of 23.
            QCOMPARE(frame->statusBar()->height(), 23);
        } else {
            QCOMPARE(frame->statusBar()->font(), before);
            // When unstyled, the font is unchanged and the status bar is not held at the styled
            // height of 23.
            QVERIFY(frame->statusBar()->maximumHeight() != 23);
        }
        // Each row deletes the frame it opened.
        delete frame;
    }
};

// QTEST_MAIN builds a full QApplication, which the frames and toolbars need.
QTEST_MAIN(TestToolbarUtil)
#include "test_toolbarutil.moc"
