// The whole program in one process, on its registered window classes and a real data source: the start
// through the splash and the start window into the frame, every menu item and launch picture opening its
// window and closing it again, the settings loop of a year without a settings row ending in a scored
// student, the graduation window and the calculator, and re-login and exit ending the run.
#include "app/book.h"
#include "app/d_start.h"
#include "app/m_main.h"
#include "app/w_main1.h"
#include "app/window_classes.h"
#include "kit/pfc_picture_command_button.h"
#include "kit/uo_toolbarutil.h"
#include "runtime/fonts.h"
#include "runtime/messagebox.h"
#include "runtime/registry.h"
#include "runtime/transaction.h"
#include "score/my_maskedit.h"
#include "test_data_source.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

template <typename T = QWidget> T *child(QWidget *w, const char *name)
{
    return w ? w->findChild<T *>(QLatin1String(name)) : nullptr;
}

// The button that closes each class of window, as the operator closes it.
void clickClose(QWidget *w, const QString &cls)
{
    if (cls.startsWith(QLatin1String("w_xm_dx"))) {
        QTest::mouseClick(child<pfc_picture_command_button>(w, "cb_2")->command_button(), Qt::LeftButton);
        return;
    }
    const char *name = cls == QLatin1String("w_genapp_toolbars") ? "cb_done"
        : cls == QLatin1String("w_4")                            ? "cb_26"
                                                                 : "cb_1";
    auto *button = child<QPushButton>(w, name);
    QVERIFY2(button, qPrintable(cls + QStringLiteral(": no close button")));
    QTest::mouseClick(button, Qt::LeftButton);
}

// The classes of the program's windows that are still alive (not yet destroyed).
QStringList liveWindows()
{
    QStringList classes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const QString cls = rt::windows().classOf(w);
        if (!cls.isEmpty())
            classes << cls;
    }
    classes.sort();
    return classes;
}

void activate(QWidget *w)
{
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Types a result into an edit and leaves it with Tab, as the operator does.
void typeAndLeave(QWidget *w, const char *name, const QString &text)
{
    auto *e = child<my_maskedit>(w, name);
    QVERIFY2(e && e->isEnabled(), name);
    QTest::mouseClick(e, Qt::LeftButton);
    QTRY_VERIFY2(e->hasFocus(), name);
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Tab);
}

QString textOf(QWidget *w, const char *name)
{
    auto *e = child<QLineEdit>(w, name);
    return e ? e->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

struct Shown {
    QString cls;
    QPointer<QWidget> window;
    QWidget *parent = nullptr;
    QString parentClass;
    bool modal = false;
};

} // namespace

class TestProgram : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDataSource> data_;
    std::unique_ptr<rt::MessageBoxRecorder> boxes_;
    book program_;
    QList<Shown> shown_;
    // What happens when a window of a class is shown; without an entry a work window is closed at once.
    QHash<QString, std::function<void(QWidget *)>> visit_;
    QPointer<QObject> toolbarSettingsParm_;

    w_main1 *frame() const { return qobject_cast<w_main1 *>(rt::windows().window(QStringLiteral("w_main1"))); }
    QWidget *startWindow() const { return rt::windows().window(QStringLiteral("w_pwd")); }
    QAction *item(const char *name) const { return frame()->menu()->item(u(name)); }
    QStringList shownClasses() const
    {
        QStringList l;
        for (const Shown &s : shown_)
            l << s.cls;
        return l;
    }
    QStringList boxTexts() const
    {
        QStringList l;
        for (const rt::ShownBox &b : boxes_->boxes)
            l << b.title + QLatin1Char('/') + b.text;
        return l;
    }

    void onShown(QWidget *w, const QString &cls)
    {
        shown_.append(Shown{cls, w, w->parentWidget(), rt::windows().classOf(w->parentWidget()),
                            QApplication::activeModalWidget() == w});
        if (cls == QLatin1String("w_genapp_toolbars"))
            toolbarSettingsParm_ = rt::message().powerObjectParm;
        if (QTest::currentTestFailed()) {
            // Out of the way after a failure: a year's settings loop ends only with a saved row.
            if (cls.startsWith(QLatin1String("w_xm_dx")))
                QTest::mouseClick(child<pfc_picture_command_button>(w, "cb_1")->command_button(), Qt::LeftButton);
            QTimer::singleShot(0, w, [w] { w->close(); });
            return;
        }
        if (const auto v = visit_.constFind(cls); v != visit_.constEnd()) {
            QPointer<QWidget> window(w);
            v.value()(w);
            // A visit cut short by a failed check closes its window still.
            if (window && window->isVisible() && QTest::currentTestFailed()
                && rt::windows().typeOf(cls) == rt::WindowType::Response)
                onShown(w, cls);
            return;
        }
        if (cls == QLatin1String("w_flash"))
            QTest::mouseClick(child<QLabel>(w, "p_1"), Qt::LeftButton);
        else if (cls != QLatin1String("w_pwd") && cls != QLatin1String("w_main1"))
            clickClose(w, cls);
    }

    void login()
    {
        QVERIFY(startWindow());
        auto *button = child<pfc_picture_command_button>(startWindow(), "uo_3");
        QVERIFY(button);
        QTest::mouseClick(button->command_button(), Qt::LeftButton);
        QTRY_VERIFY(frame() && !startWindow());
        QTRY_COMPARE(liveWindows(), QStringList{QStringLiteral("w_main1")});
        activate(frame());
    }

    // The year of a score window has its settings row, written as a settings window writes it, so the
    // window opens at once.
    static void ensureSettingsRow(const QString &scoreClass)
    {
        rt::Transaction &sqlca = rt::sqlca();
        const QString code = QStringLiteral("4") + scoreClass.right(1);
        sqlca.execute(QStringLiteral("INSERT OR IGNORE INTO xmsz (nj, xm_t_m, xm_1_m, xm_5_m, xm_l_m, xm_z_m, xm_w_m, "
                                     "xm_t_w, xm_8_w, xm_5_w, xm_l_w, xm_z_w, xm_y_w, xm_w_w) "
                                     "VALUES (?, '0', '1', '0', '1', '0', '1', '0', '1', '1', '0', '0', '1', '0')"),
                      {code});
        QCOMPARE(sqlca.SQLCode, 0L);
        QCOMPARE(sqlca.commit(), 0);
    }

    // In a settings window: the given radio buttons clicked, the choice saved, the window closed.
    static void saveSettings(QWidget *w, std::initializer_list<const char *> radios)
    {
        activate(w);
        for (const char *name : radios) {
            auto *b = child<QRadioButton>(w, name);
            QVERIFY2(b, name);
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            QVERIFY2(b->isChecked(), name);
        }
        auto *save = child<pfc_picture_command_button>(w, "cb_1");
        QSignalSpy saved(save, &pfc_picture_command_button::clicked);
        QTest::mouseClick(save->command_button(), Qt::LeftButton);
        QTRY_COMPARE(saved.count(), 1);
        clickClose(w, rt::windows().classOf(w));
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void startsThroughSplashIntoTheFrame();
    void yearWithoutSettingsLeadsToAScoredStudent_data();
    void yearWithoutSettingsLeadsToAScoredStudent();
    void graduationWindowFromTheMenu();
    void calculatorBesideTheFrame();
    void everyMenuItemOpensItsWindow_data();
    void everyMenuItemOpensItsWindow();
    void everyLaunchPictureOpensItsWindow_data();
    void everyLaunchPictureOpensItsWindow();
    void reloginKeepsTheRunAndExitEndsIt();
};

void TestProgram::initTestCase()
{
    rt::installFontSubstitutions();
    data_ = std::make_unique<TestDataSource>();
    QVERIFY2(data_->isValid(), qPrintable(data_->error()));
    registerWindowClasses();
    connect(&rt::windows(), &rt::WindowRegistry::windowShown, this, &TestProgram::onShown);
    boxes_ = std::make_unique<rt::MessageBoxRecorder>();
}

void TestProgram::cleanupTestCase()
{
    // A frame takes its menus with it: each window is deleted only while it still lives.
    QList<QPointer<QWidget>> left;
    for (QWidget *w : QApplication::topLevelWidgets())
        left << w;
    for (const QPointer<QWidget> &w : left)
        if (w && !rt::windows().classOf(w).isEmpty())
            delete w.data();
    program_.close();
    program_.destroy();
}

void TestProgram::init()
{
    // Each flow after the first goes on in the frame; run alone, it starts the program first.
    if (!frame() && QByteArray(QTest::currentTestFunction()) != "startsThroughSplashIntoTheFrame") {
        if (!rt::sqlca().isConnected()) {
            program_.create();
            QVERIFY(program_.open(QString()));
        }
        login();
    }
    shown_.clear();
    visit_.clear();
    boxes_->clear();
}

// ---- start

void TestProgram::startsThroughSplashIntoTheFrame()
{
    program_.create();
    QVERIFY(program_.open(QString()));
    QVERIFY(rt::sqlca().isConnected());
    // The splash returned only after it had opened the start window; nothing else is open.
    QCOMPARE(shownClasses(), (QStringList{QStringLiteral("w_flash"), QStringLiteral("w_pwd")}));
    QVERIFY(shown_[0].modal);
    QTRY_COMPARE(liveWindows(), QStringList{QStringLiteral("w_pwd")});
    QVERIFY(startWindow()->isVisible());

    login();
    QVERIFY(frame()->isVisible());
    QVERIFY(frame()->isMaximized());
    QVERIFY(guo_toolbarutil());
    // The login styled the new frame's toolbar: labels under the icons.
    QCOMPARE(frame()->frameToolbar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(boxes_->count(), 0);
}

// ---- the settings loop and one scored student

void TestProgram::yearWithoutSettingsLeadsToAScoredStudent_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("firstFocus");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("itemScore");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("totalAfter"); // with the 50 m run in 7.0 (26) in place of the jump
    QTest::addColumn<QString>("gradeAfter");
    // 175 cm, 65 kg: 15; 5200 ml over 65 kg = 80: 15.
    QTest::addRow("year 1, long jump 255 cm") << "m_1" << 1 << "em_s1"
                                              << "em_l"
                                              << "255"
                                              << "30"
                                              << "60" << u("及格") << "56" << u("不及格");
    QTest::addRow("year 4, 1000 m in 3.30") << "m_4" << 4 << "em_c1"
                                            << "em_1"
                                            << "3.30"
                                            << "20"
                                            << "50" << u("不及格") << "76" << u("良好");
}

void TestProgram::yearWithoutSettingsLeadsToAScoredStudent()
{
    QFETCH(QString, menuItem);
    QFETCH(int, year);
    QFETCH(QString, firstFocus);
    QFETCH(QString, input);
    QFETCH(QString, result);
    QFETCH(QString, itemScore);
    QFETCH(QString, total);
    QFETCH(QString, grade);
    QFETCH(QString, totalAfter);
    QFETCH(QString, gradeAfter);
    QVERIFY(frame());
    const QString code = QString::number(40 + year);
    const QString scoreClass = QStringLiteral("w_jsq_dx%1").arg(year);
    const QString settingsClass = QStringLiteral("w_xm_dx%1").arg(year);
    QCOMPARE(data_->scalar(QStringLiteral("SELECT COUNT(*) FROM xmsz WHERE nj = ?"), {code}).toInt(), 0);

    // Men: 1000 m, long jump, grip; women: 800 m, 50 m, sit-ups.
    visit_[settingsClass] = [](QWidget *w) {
        saveSettings(w, {"rb_1_m", "rb_l_m", "rb_w_m", "rb_8_w", "rb_5_w", "rb_y_w"});
    };
    bool scored = false;
    visit_[scoreClass] = [&](QWidget *w) {
        activate(w);
        // The saved flags: the chosen men's items are open, the others closed.
        for (const char *on : {"em_1", "em_l", "em_w"})
            QVERIFY2(child(w, on)->isEnabled(), on);
        for (const char *off : {"em_t", "em_8", "em_5", "em_z", "em_y"})
            QVERIFY2(!child(w, off)->isEnabled(), off);
        QCOMPARE(QApplication::focusWidget(), child(w, qPrintable(firstFocus)));
        typeAndLeave(w, "em_s1", QStringLiteral("175"));
        typeAndLeave(w, "em_s2", QStringLiteral("65"));
        typeAndLeave(w, "em_f", QStringLiteral("5200"));
        typeAndLeave(w, qPrintable(input), result);
        QCOMPARE(textOf(w, "em_s_t"), QStringLiteral("15.0"));
        QCOMPARE(textOf(w, "em_f_t"), QStringLiteral("15.0"));
        QCOMPARE(textOf(w, qPrintable(input + QStringLiteral("_t"))), itemScore + QStringLiteral(".0"));
        QCOMPARE(textOf(w, "em_xn_t"), total + QStringLiteral(".0"));
        QCOMPARE(textOf(w, "sle_dj"), grade);
        if (year == 4) {
            // The graduation panel follows the year total: half of 50 with no earlier years typed.
            QCOMPARE(textOf(w, "em_by_cj"), QStringLiteral("25.0"));
            QCOMPARE(textOf(w, "sle_by_dj"), u("不及格"));
        }
        // "项目设置": the 50 m run in place of the long jump. Back in the window, the keyboard is its
        // own again: the new item is scored on leaving it, and the jump no longer counts.
        visit_[settingsClass] = [](QWidget *s) { saveSettings(s, {"rb_5_m"}); };
        QTest::mouseClick(child<QPushButton>(w, "cb_2"), Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeWindow(), w);
        QVERIFY(!child(w, "em_l")->isEnabled());
        typeAndLeave(w, "em_5", QStringLiteral("7.0"));
        QCOMPARE(textOf(w, "em_5_t"), QStringLiteral("26.0"));
        QCOMPARE(textOf(w, "em_xn_t"), totalAfter + QStringLiteral(".0"));
        QCOMPARE(textOf(w, "sle_dj"), gradeAfter);
        scored = true;
        clickClose(w, scoreClass);
    };

    item(qPrintable(menuItem))->trigger();

    QVERIFY(scored);
    QCOMPARE(shownClasses(), (QStringList{settingsClass, scoreClass, settingsClass}));
    for (const Shown &s : shown_)
        QVERIFY2(s.modal, qPrintable(s.cls));
    // The opening loop's settings window stands over the frame; the settings button's over its window.
    QCOMPARE(shown_[0].parentClass, QStringLiteral("w_main1"));
    QCOMPARE(shown_[1].parentClass, QStringLiteral("w_main1"));
    QCOMPARE(shown_[2].parentClass, scoreClass);
    QCOMPARE(boxTexts(), QStringList{u("注意/请先设置好大学%1年级测试项目！").arg(u(year == 1 ? "一" : "四"))});
    QCOMPARE(data_->scalar(QStringLiteral("SELECT xm_l_m FROM xmsz WHERE nj = ?"), {code}),
             QVariant(QStringLiteral("0")));
    QCOMPARE(data_->scalar(QStringLiteral("SELECT xm_5_m FROM xmsz WHERE nj = ?"), {code}),
             QVariant(QStringLiteral("1")));
    QCOMPARE(data_->scalar(QStringLiteral("SELECT xm_y_w FROM xmsz WHERE nj = ?"), {code}),
             QVariant(QStringLiteral("1")));
    QTRY_COMPARE(liveWindows(), QStringList{QStringLiteral("w_main1")});
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(frame()));
}

// ---- graduation window and calculator

void TestProgram::graduationWindowFromTheMenu()
{
    QVERIFY(frame());
    bool done = false;
    visit_[QStringLiteral("w_jsq_by")] = [&](QWidget *w) {
        activate(w);
        // (80 + 80 + 80) / 6 + 90 / 2 = 85: "良好", not yet above 85.
        typeAndLeave(w, "em_c1", QStringLiteral("80"));
        typeAndLeave(w, "em_c2", QStringLiteral("80"));
        typeAndLeave(w, "em_c3", QStringLiteral("80"));
        typeAndLeave(w, "em_c4", QStringLiteral("90"));
        QCOMPARE(textOf(w, "em_by_cj"), QStringLiteral("85.0"));
        QCOMPARE(textOf(w, "sle_by_dj"), u("良好"));
        done = true;
        clickClose(w, QStringLiteral("w_jsq_by"));
    };
    item("m_毕业成绩")->trigger();
    QVERIFY(done);
    QCOMPARE(shownClasses(), QStringList{QStringLiteral("w_jsq_by")});
    QVERIFY(shown_[0].modal);
    QCOMPARE(boxes_->count(), 0);
    QTRY_COMPARE(liveWindows(), QStringList{QStringLiteral("w_main1")});
}

void TestProgram::calculatorBesideTheFrame()
{
    QVERIFY(frame());
    visit_[QStringLiteral("w_4")] = [](QWidget *) {}; // stays open
    item("m_计算器")->trigger();
    QPointer<QWidget> calc = rt::windows().window(QStringLiteral("w_4"));
    QVERIFY(calc && calc->isVisible());
    QVERIFY(!shown_[0].modal);
    QVERIFY(frame()->isEnabled());
    activate(calc);
    for (const char *key : {"cb_7", "cb_13", "cb_8", "cb_18"}) // 7 + 8 =
        QTest::mouseClick(child<QPushButton>(calc, key), Qt::LeftButton);
    QCOMPARE(textOf(calc, "sle_1"), QStringLiteral("15"));
    // A work window opened meanwhile from the frame leaves the calculator as it is.
    item("m_关于")->trigger();
    QCOMPARE(shownClasses(), (QStringList{QStringLiteral("w_4"), QStringLiteral("w_about")}));
    QTRY_COMPARE(liveWindows(), (QStringList{QStringLiteral("w_4"), QStringLiteral("w_main1")}));
    clickClose(calc, QStringLiteral("w_4"));
    QTRY_VERIFY(!calc);
    QTRY_COMPARE(liveWindows(), QStringList{QStringLiteral("w_main1")});
    QCOMPARE(boxes_->count(), 0);
}

// ---- every way into the work windows

void TestProgram::everyMenuItemOpensItsWindow_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QStringList>("windows"); // the windows shown, in order
    QTest::addColumn<int>("setUpMessages");
    const auto row = [](const char *menuItem, QStringList windows, int messages = 0) {
        QTest::newRow(menuItem) << u(menuItem) << windows << messages;
    };
    row("m_工具栏设置b", {"w_genapp_toolbars"});
    row("m_大一", {"w_xm_dx1"});
    row("m_大二", {"w_xm_dx2"});
    row("m_大三", {"w_xm_dx3"});
    row("m_大四", {"w_xm_dx4"});
    row("m_1", {"w_jsq_dx1"});
    // Years 2 and 3 have no settings row yet: the settings window comes first and is saved.
    row("m_2", {"w_xm_dx2", "w_jsq_dx2"}, 1);
    row("m_3", {"w_xm_dx3", "w_jsq_dx3"}, 1);
    row("m_4", {"w_jsq_dx4"});
    row("m_毕业成绩", {"w_jsq_by"});
    row("m_关于", {"w_about"});
}

void TestProgram::everyMenuItemOpensItsWindow()
{
    QFETCH(QString, menuItem);
    QFETCH(QStringList, windows);
    QFETCH(int, setUpMessages);
    QVERIFY(frame());
    for (int year = 2; year <= 3; ++year) {
        visit_[QStringLiteral("w_xm_dx%1").arg(year)] = [&](QWidget *w) {
            if (setUpMessages)
                saveSettings(w, {"rb_t_m", "rb_5_m", "rb_z_m", "rb_t_w", "rb_l_w", "rb_z_w"});
            else
                clickClose(w, rt::windows().classOf(w));
        };
    }
    if (windows.size() == 1 && windows[0].startsWith(QLatin1String("w_jsq_dx")))
        ensureSettingsRow(windows[0]);
    QAction *action = item(qPrintable(menuItem));
    QVERIFY(action && action->isEnabled());
    action->trigger();

    QCOMPARE(shownClasses(), windows);
    for (const Shown &s : shown_) {
        QVERIFY2(rt::windows().hasClass(s.cls), qPrintable(s.cls));
        QVERIFY2(s.modal, qPrintable(s.cls));
        QCOMPARE(s.parent, static_cast<QWidget *>(frame()));
        QVERIFY2(!s.window, qPrintable(s.cls + QStringLiteral(" still alive after it returned")));
    }
    if (menuItem == u("m_工具栏设置b"))
        QCOMPARE(toolbarSettingsParm_.data(), static_cast<QObject *>(frame()));
    QCOMPARE(boxes_->count(), setUpMessages);
    QTRY_COMPARE(liveWindows(), QStringList{QStringLiteral("w_main1")});
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(frame()));
}

void TestProgram::everyLaunchPictureOpensItsWindow_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("window");
    const char *const pictures[][2] = {
        {"p_1", "w_xm_dx1"},   {"p_8", "w_jsq_dx1"}, {"p_10", "w_xm_dx2"}, {"p_11", "w_jsq_dx2"}, {"p_12", "w_xm_dx3"},
        {"p_13", "w_jsq_dx3"}, {"p_20", "w_xm_dx4"}, {"p_5", "w_jsq_dx4"}, {"p_6", "w_jsq_by"},
    };
    for (const auto &p : pictures)
        QTest::newRow(p[0]) << u(p[0]) << u(p[1]);
}

void TestProgram::everyLaunchPictureOpensItsWindow()
{
    QFETCH(QString, picture);
    QFETCH(QString, window);
    QVERIFY(frame());
    if (window.startsWith(QLatin1String("w_jsq_dx")))
        ensureSettingsRow(window);
    d_start *pad = frame()->dw_main();
    QVERIFY(pad->isVisible());
    const QPoint at = pad->objectRect(picture).center();
    QMouseEvent move(QEvent::MouseMove, at, pad->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pad, &move);
    QCOMPARE(pad->describe(picture + QStringLiteral(".border")), QStringLiteral("6"));

    QTest::mouseClick(pad, Qt::LeftButton, {}, at);

    QCOMPARE(shownClasses(), QStringList{window});
    QVERIFY(shown_[0].modal);
    QCOMPARE(shown_[0].parent, static_cast<QWidget *>(frame()));
    QCOMPARE(pad->describe(picture + QStringLiteral(".border")), QStringLiteral("5"));
    QCOMPARE(boxes_->count(), 0);
    QTRY_COMPARE(liveWindows(), QStringList{QStringLiteral("w_main1")});
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(frame()));
}

// ---- re-login and exit

void TestProgram::reloginKeepsTheRunAndExitEndsIt()
{
    QPointer<w_main1> first = frame();
    QVERIFY(first);
    uo_toolbarutil *util = guo_toolbarutil();
    // The first frame's toolbar floats in a window of its own, set so in the toolbar settings.
    visit_[QStringLiteral("w_4")] = [](QWidget *) {}; // stays open
    visit_[QStringLiteral("w_genapp_toolbars")] = [](QWidget *w) {
        QTest::mouseClick(child<QRadioButton>(w, "rb_floating"), Qt::LeftButton, {}, QPoint(6, 6));
        clickClose(w, QStringLiteral("w_genapp_toolbars"));
    };
    item("m_工具栏设置b")->trigger();
    QPointer<QWidget> floating = first->frameToolbar()->window();
    QVERIFY(floating != first.data() && floating->isVisible());
    shown_.clear();

    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QPointer<w_main1> second;
    bool styled = false;
    bool connectedThroughout = true;
    bool calculatorKeptTheRun = false;

    // The run as the program's event loop sees it: re-login, log in again, calculator, exit, calculator closed.
    QTimer::singleShot(0, this, [&] {
        item("m_重新登录")->trigger();
        QTimer::singleShot(0, this, [&] {
            connectedThroughout = connectedThroughout && rt::sqlca().isConnected() && startWindow()
                && startWindow()->isVisible();
            QTest::mouseClick(child<pfc_picture_command_button>(startWindow(), "uo_3")->command_button(),
                              Qt::LeftButton);
            QTimer::singleShot(0, this, [&] {
                second = frame();
                if (!second)
                    return;
                // A new frame starts with its toolbar docked at the top, labelled as the first one was.
                styled = second->frameToolbar()->toolButtonStyle() == Qt::ToolButtonTextUnderIcon
                    && second->frameToolbar()->window() == second.data()
                    && second->toolBarArea(second->frameToolbar()) == Qt::TopToolBarArea;
                connectedThroughout = connectedThroughout && rt::sqlca().isConnected();
                // The calculator outlives the exit: the run ends when it is closed too.
                item("m_计算器")->trigger();
                item("m_退出系统")->trigger();
                QTimer::singleShot(0, this, [&] {
                    calculatorKeptTheRun = !frame() && lastClosed.isEmpty()
                        && rt::windows().window(QStringLiteral("w_4"));
                    if (QWidget *calc = rt::windows().window(QStringLiteral("w_4")))
                        clickClose(calc, QStringLiteral("w_4"));
                });
            });
        });
    });
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(2); }); // a hang fails instead of blocking
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(!first);
    QVERIFY(!floating); // gone with its frame
    QVERIFY(!second);   // closed by the exit
    QVERIFY(styled);
    QCOMPARE(guo_toolbarutil(), util); // one utility object for the run
    QVERIFY(connectedThroughout);
    QCOMPARE(lastClosed.count(), 1);
    QVERIFY(calculatorKeptTheRun);
    QCOMPARE(shownClasses(), (QStringList{QStringLiteral("w_pwd"), QStringLiteral("w_main1"), QStringLiteral("w_4")}));
    // Nothing of the run is left behind: no window, menu or dialog of any opening.
    QTRY_COMPARE(QApplication::topLevelWidgets().size(), 0);
    QCOMPARE(boxes_->count(), 0);

    // The application object closes the connection once.
    QVERIFY(rt::sqlca().isConnected());
    program_.close();
    QVERIFY(!rt::sqlca().isConnected());
    QCOMPARE(rt::sqlca().SQLCode, 0L);
    program_.close();
    QCOMPARE(rt::sqlca().SQLCode, 0L); // no second disconnect was tried
    program_.destroy();
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
