// The fourth-year score window on a real data source: the opening loop, the Tab sequence with the
// graduation panel in front, the graduation score after every year total and after a changed
// earlier-year score, the cap and the absence box, and the change of sex.
#include "common/grade_scale.h"
#include "common/item_selection.h"
#include "graduation_controls.h"
#include "runtime/colors.h"
#include "runtime/fonts.h"
#include "runtime/messagebox.h"
#include "runtime/registry.h"
#include "runtime/transaction.h"
#include "runtime/units.h"
#include "score/graduation_panel.h"
#include "score/my_maskedit.h"
#include "score/register.h"
#include "score/year_score_window.h"
#include "test_data_source.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

namespace {

// Writes the year-4 settings row as the settings window does: through sqlca, committed.
void saveRow(const QMap<QString, QString> &overrides = {})
{
    // The window reads the settings row over the same sqlca connection, so the row is written
    // through it.
    rt::Transaction &tr = rt::sqlca();
    // The old row for this key is removed first, so saveRow can run several times in a test
    // without leaving two rows.
    tr.execute(QStringLiteral("DELETE FROM xmsz WHERE nj = '44'"));
    QStringList columns{QStringLiteral("nj")};
    QStringList marks{QStringLiteral("?")};
    QVariantList values{QStringLiteral("44")};
    // Each flag column is written as "1" unless the overrides name it; columns, placeholders and
    // values are built in step so they stay aligned.
    for (const char *c : common::kItemFlagColumns) {
        columns << QLatin1String(c);
        marks << QStringLiteral("?");
        values << overrides.value(QLatin1String(c), QStringLiteral("1"));
    }
    // Values go in as bound parameters, one placeholder per column.
    tr.execute(QStringLiteral("INSERT INTO xmsz (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u',')), values);
    // Committed, so the window's own reads see the row.
    tr.commit();
}

// Stands in for the year-4 settings window: each opening runs the next queued action, then closes.
std::deque<std::function<void()>> settingsActions;
int settingsOpenings = 0;

class SettingsStandIn : public QWidget {
public:
    explicit SettingsStandIn(QWidget *parent) : QWidget(parent, Qt::Dialog) { resize(200, 100); }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        ++settingsOpenings;
        QTimer::singleShot(0, this, [this] {
            if (!settingsActions.empty()) {
                // The action is copied out and popped before it runs, so an action that queues
                // more work cannot disturb its own entry.
                const auto action = settingsActions.front();
                settingsActions.pop_front();
                action();
            }
            close();
        });
    }
};

template <typename T = my_maskedit> T *child(QWidget *w, const char *name)
{
    return graduation_test::control<T>(w, name);
}

QString shown(QWidget *w, const char *name) { return child<QLineEdit>(w, name)->text(); }
// The colour is the Text role of the field's palette.
QColor colourOf(QWidget *w, const char *name) { return child<QLineEdit>(w, name)->palette().color(QPalette::Text); }
QWidget *focused() { return QApplication::focusWidget(); }

} // namespace

class FourthYearWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openingLoopAndFirstState();
    void tabSequence();
    void enterMovesThroughThePanelIntoTheItems();
    void resultFieldsTakeAClickButNoTab();
    void enterInFirstYearRecomputesYearAndGraduation();
    void unchangedEarlierYearsComputeNothing();
    void absenceDoesNotForceTheGraduationGrade();
    void bonusesAboveHundredCountAsHundred();
    void sexChangeRefreshesTheGraduationScore();
    void missingWeightNoticeLeavesTheGraduationScore();

private:
    void openWindow();
    void typeInto(const char *name, const QString &text);
    void typeAndLeave(const char *name, const QString &text, Qt::Key key = Qt::Key_Tab);
    // The same text into each of the three earlier-year scores, in their tab order.
    void typeEarlierYears(const QString &text, Qt::Key key = Qt::Key_Tab)
    {
        for (const char *name : {"em_c1", "em_c2", "em_c3"})
            typeAndLeave(name, text, key);
    }

    // Declared in the order the tests need them set up; cleanup tears them down in reverse.
    std::unique_ptr<TestDataSource> data;
    std::unique_ptr<rt::MessageBoxRecorder> boxes;
    std::unique_ptr<score::YearScoreWindow> window;
    // A plain alias of the owned window for the helpers that take a QWidget; cleanup resets it
    // together with the window.
    QWidget *win = nullptr;
};

void FourthYearWindowTest::initTestCase()
{
    rt::installFontSubstitutions();
    rt::windows().registerClass(QStringLiteral("w_xm_dx4"), rt::WindowType::Response,
                                [](QWidget *parent) { return new SettingsStandIn(parent); });
    score::registerWindows();
}

void FourthYearWindowTest::init()
{
    // The queue and counter live at namespace scope, so each test starts them afresh.
    settingsActions.clear();
    settingsOpenings = 0;
    data = std::make_unique<TestDataSource>();
    QVERIFY2(data->isValid(), qPrintable(data->error()));
    // connectSqlca returns 0 when the connection is made, and the tests expect that.
    QCOMPARE(TestDataSource::connectSqlca(), 0L);
    // Records every message box shown, so tests can count them and read their titles and texts.
    boxes = std::make_unique<rt::MessageBoxRecorder>();
}

void FourthYearWindowTest::cleanup()
{
    // The window goes first, while the recorder and the connection it may still use are alive; the
    // data source goes last.
    window.reset();
    win = nullptr;
    boxes.reset();
    TestDataSource::disconnectSqlca();
    data.reset();
}

// Bypasses the registry and the settings loop; the tests call saveRow first, so openEvent is
// expected to succeed.
void FourthYearWindowTest::openWindow()
{
    window.reset(score::createFourthYearWindow(nullptr));
    QVERIFY(window->openEvent());
    win = window.get();
    win->show();
    QApplication::setActiveWindow(win);
    QVERIFY(QTest::qWaitForWindowActive(win));
    QTRY_COMPARE(focused(), child<QWidget>(win, "em_c1"));
}

void FourthYearWindowTest::typeInto(const char *name, const QString &text)
{
    // A click gives focus, which also leaves whatever field had it before.
    my_maskedit *e = child(win, name);
    QTest::mouseClick(e, Qt::LeftButton);
    QTRY_VERIFY(e->hasFocus());
    // Selecting all makes the typed text replace the old content; with empty text the content
    // stays as it was, and the field is not left.
    e->selectAll();
    QTest::keyClicks(e, text);
}

void FourthYearWindowTest::typeAndLeave(const char *name, const QString &text, Qt::Key key)
{
    graduation_test::typeAndLeave(win, name, text, key);
}

void FourthYearWindowTest::openingLoopAndFirstState()
{
    // First visit of the settings window: closed without saving. Second: the year's items saved.
    settingsActions.push_back([] {});
    settingsActions.push_back([] { saveRow({{"xm_t_m", "0"}}); });

    // Set by the handler, so the test knows the window was really shown and checked.
    bool checkedWindow = false;
    const auto c = connect(
        &rt::windows(), &rt::WindowRegistry::windowShown, this, [&](QWidget *w, const QString &name) {
            if (name != QLatin1String("w_jsq_dx4"))
                return;
            checkedWindow = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("大学四年级成绩"));
            QCOMPARE(child<QWidget>(w, "gb_6")->property("title").toString(), QStringLiteral("大学四年级成绩"));
            QCOMPARE(w->size(), rt::clientSizeForOuter(3003, 1492));
            QApplication::setActiveWindow(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTRY_COMPARE(focused(), child<QWidget>(w, "em_c1"));
            for (const char *name : {"em_c1", "em_c2", "em_c3", "em_by_cj", "sle_by_dj", "em_s1", "em_xn_t", "sle_dj"})
                QVERIFY2(shown(w, name).isEmpty(), name);
            // em_t is disabled, matching the xm_t_m flag saved as "0", while em_1 stays enabled.
            QVERIFY(!child(w, "em_t")->isEnabled());
            QVERIFY(child(w, "em_1")->isEnabled());
            // Closing from inside the handler lets open return.
            w->close();
        });
    QCOMPARE(rt::windows().open(QStringLiteral("w_jsq_dx4")), 1);
    disconnect(c);
    QVERIFY(checkedWindow);
    // Each of the two passes found no row, showed the notice and opened the settings; the row
    // saved on the second pass ended the loop, so the settings opened twice and two notices were
    // shown.
    QCOMPARE(settingsOpenings, 2);
    QCOMPARE(boxes->count(), 2);
    for (const rt::ShownBox &b : boxes->boxes) {
        QCOMPARE(b.title, QStringLiteral("注意"));
        QCOMPARE(b.text, QStringLiteral("请先设置好大学四年级测试项目！"));
    }
}

void FourthYearWindowTest::tabSequence()
{
    saveRow();
    openWindow();
    // Men: the 800 m and sit-ups are off; no score edit, total or result is visited.
    const QStringList expected = {
        "em_c1", "em_c2", "em_c3", "em_s1", "em_s2", "em_t",  "em_1",   "em_f", "em_5", "em_l",
        "em_z",  "em_w",  "cbx_1", "cbx_2", "cbx_3", "cbx_4", "cbx_59", "cb_2", "cb_1", "em_c1",
    };
    // Starts from em_c1, where openWindow left focus, and records every stop after a Tab.
    QStringList visited{focused()->objectName()};
    // One Tab press fewer than the expected entries, because the first entry is where focus
    // already is.
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        visited << focused()->objectName();
    }
    QCOMPARE(visited, expected);
    // Backwards the sequence wraps the other way.
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QCOMPARE(focused(), child<QWidget>(win, "cb_1"));
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QCOMPARE(focused(), child<QWidget>(win, "cb_2"));
    // Walking the sequence must raise no message box.
    QCOMPARE(boxes->count(), 0);
}

void FourthYearWindowTest::enterMovesThroughThePanelIntoTheItems()
{
    saveRow();
    openWindow();
    // Return in each of the three earlier-year fields moves on, and from the last one it goes into
    // the first item field.
    typeEarlierYears(QString(), Qt::Key_Return);
    QCOMPARE(focused(), child<QWidget>(win, "em_s1"));
    // Focuses em_w without typing, so the Return after it leaves an unchanged field.
    typeInto("em_w", QString());
    QTest::keyClick(focused(), Qt::Key_Return);
    // Return in the last item field goes on to the first checkbox.
    QCOMPARE(focused(), child<QWidget>(win, "cbx_1"));
}

void FourthYearWindowTest::resultFieldsTakeAClickButNoTab()
{
    saveRow();
    openWindow();
    // Graduation score and word, year total and grade, and two item scores: all reachable by click
    // and none by Tab.
    for (const char *name : {"em_by_cj", "sle_by_dj", "em_xn_t", "sle_dj", "em_s_t", "em_w_t"}) {
        QWidget *field = child<QWidget>(win, name);
        QCOMPARE(field->focusPolicy(), Qt::ClickFocus);
        QTest::mouseClick(field, Qt::LeftButton);
        QCOMPARE(focused(), field);
    }
}

void FourthYearWindowTest::enterInFirstYearRecomputesYearAndGraduation()
{
    saveRow();
    openWindow();
    // The first checkbox alone gives a year total of 5, and 5 / 2 = 2.5 shows as 2.0.
    QTest::mouseClick(child<QCheckBox>(win, "cbx_1"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("5.0"));
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("2.0"));
    // Typed over by the operator: the next year total writes it again.
    typeInto("em_xn_t", QStringLiteral("77"));

    typeInto("em_c1", QStringLiteral("90"));
    // Return leaves em_c1, which recomputes the year total, so the 77 typed over it is replaced by
    // 5.0 again.
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(focused(), child<QWidget>(win, "em_c2"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("5.0"));
    QCOMPARE(shown(win, "sle_dj"), QStringLiteral("不及格"));
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("17.0")); // 90 / 6 + 5 / 2
    QCOMPARE(shown(win, "sle_by_dj"), QStringLiteral("不及格"));
    QCOMPARE(colourOf(win, "sle_by_dj"), rt::color(common::kGradeRed));

    // Exact tenths: 93, 100, 62 and a year total of 35 reach 60. A click elsewhere leaves a field.
    typeInto("em_s_t", QStringLiteral("30"));
    typeInto("em_c3", QStringLiteral("62"));
    typeInto("em_c2", QStringLiteral("100"));
    // Clicking em_c2 leaves em_c3 with 62: (90 + 62) / 6 is about 25.33, plus 35 / 2 = 17.5 gives
    // 42.83, shown as 42.0.
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("35.0"));
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("42.0"));
    typeInto("em_c1", QStringLiteral("93"));
    // Clicking em_c1 left em_c2 with 100: 252 / 6 = 42 plus 17.5 gives 59.5, shown as 59.0.
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("59.0"));
    typeInto("em_s_t", QString());
    // Clicking em_s_t leaves em_c1 with 93: 255 / 6 = 42.5 plus 17.5 reaches exactly 60.
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("60.0"));
    QCOMPARE(shown(win, "sle_by_dj"), QStringLiteral("及格"));
    QCOMPARE(colourOf(win, "sle_by_dj"), rt::color(common::kGradeGreen));
    QCOMPARE(boxes->count(), 0);
}

void FourthYearWindowTest::unchangedEarlierYearsComputeNothing()
{
    saveRow();
    openWindow();
    // Passing the three fields unchanged computes nothing and moves focus into the first item
    // field.
    typeEarlierYears(QString());
    QCOMPARE(focused(), child<QWidget>(win, "em_s1"));
    for (const char *name : {"em_by_cj", "sle_by_dj", "em_xn_t", "sle_dj"})
        QVERIFY2(shown(win, name).isEmpty(), name);

    // Leaving the height always scores it, and the year total fills the graduation fields.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("0.0"));
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("0.0"));
    QVERIFY(shown(win, "sle_by_dj").isEmpty());
}

void FourthYearWindowTest::absenceDoesNotForceTheGraduationGrade()
{
    saveRow();
    openWindow();
    // Each earlier year at 90 gives 270 / 6 = 45.
    typeEarlierYears(QStringLiteral("90"));
    typeInto("em_s_t", QStringLiteral("40"));
    typeInto("em_f_t", QStringLiteral("40"));
    // Clicking the box leaves em_f_t, so the items sum to 40 + 40 = 80, and the checked box brings
    // the year total down to 59.
    QTest::mouseClick(child<QCheckBox>(win, "cbx_59"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("59.0"));
    QCOMPARE(shown(win, "sle_dj"), QStringLiteral("不及格"));
    // 45 + 59 / 2 = 74.5 shows as 74.0 and passes, although the year itself is graded a fail.
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("74.0"));
    QCOMPARE(shown(win, "sle_by_dj"), QStringLiteral("及格"));
    QCOMPARE(colourOf(win, "sle_by_dj"), rt::color(common::kGradeGreen));

    // Unchecking restores 80: 45 + 40 = 85.
    QTest::mouseClick(child<QCheckBox>(win, "cbx_59"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("80.0"));
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("85.0"));
    QCOMPARE(shown(win, "sle_by_dj"), QStringLiteral("良好"));
}

void FourthYearWindowTest::bonusesAboveHundredCountAsHundred()
{
    saveRow();
    openWindow();
    typeEarlierYears(QStringLiteral("90"));
    // 60 + 40 from the items plus the four bonus boxes reach a year total of 120.
    typeInto("em_s_t", QStringLiteral("60"));
    typeInto("em_f_t", QStringLiteral("40"));
    for (const char *box : {"cbx_1", "cbx_2", "cbx_3", "cbx_4"})
        QTest::mouseClick(child<QCheckBox>(win, box), Qt::LeftButton);
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("120.0"));
    // The graduation score counts the 120 as 100: 45 + 50 = 95.
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("95.0"));
    QCOMPARE(shown(win, "sle_by_dj"), QStringLiteral("优秀"));
}

void FourthYearWindowTest::sexChangeRefreshesTheGraduationScore()
{
    saveRow();
    openWindow();
    // Each earlier year at 80 gives 240 / 6 = 40.
    typeEarlierYears(QStringLiteral("80"));
    typeInto("em_w", QStringLiteral("60"));
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(shown(win, "em_w_t"), QStringLiteral("15.0"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("15.0"));
    // 40 + 15 / 2 = 47.5 shows as 47.0.
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("47.0"));

    // Switching to women rescores em_w as 20, and 40 + 20 / 2 = 50.
    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_woman"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_w_t"), QStringLiteral("20.0"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("20.0"));
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("50.0"));
    // Focus returns to em_w after the sex change; QTRY gives the event loop time to move it.
    QTRY_COMPARE(focused(), child<QWidget>(win, "em_w"));
    // The earlier-year scores stay as typed.
    QCOMPARE(shown(win, "em_c1"), QStringLiteral("80.0"));
    QCOMPARE(boxes->count(), 0);
}

void FourthYearWindowTest::missingWeightNoticeLeavesTheGraduationScore()
{
    saveRow();
    openWindow();
    typeAndLeave("em_c1", QStringLiteral("90"));
    // 90 / 6 = 15, with no year total yet.
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("15.0"));
    // em_f_t is written directly, which leaves no field and computes nothing.
    child(win, "em_f_t")->setText(QStringLiteral("12"));
    typeInto("em_f", QStringLiteral("3500"));
    // Tab leaves em_f with a value but no weight typed, which brings up the notice.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(boxes->count(), 1);
    QCOMPARE(boxes->boxes.last().title, QStringLiteral("提示"));
    QCOMPARE(boxes->boxes.last().text, QStringLiteral("如要得到肺活量成绩，请先正确输入体重！"));
    // No year total after the notice, so no graduation score either.
    QCOMPARE(shown(win, "em_f_t"), QStringLiteral("12.0"));
    QCOMPARE(shown(win, "em_by_cj"), QStringLiteral("15.0"));
}

QTEST_MAIN(FourthYearWindowTest)
#include "tst_w_jsq_dx4.moc"
