// A year score window of years 1 to 3 on the real data source, SQLite and PostgreSQL alike, when the
// operator changes the sex: the fields walked and scored again under the new sex, the items of one sex
// only enabled and disabled, and the same through a screen reader's actions.
#include "runtime/messagebox.h"
#include "test_data_source.h"
#include "year_score_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QtTest>
#include <optional>

using namespace score_test;

namespace {

// The action a screen reader calls on a check box or a radio button.
void screenReaderToggle(QWidget *w, const char *name)
{
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(child<QAbstractButton>(w, name));
    QVERIFY2(button && button->actionInterface(), name);
    const QString toggle = QAccessibleActionInterface::toggleAction();
    QVERIFY2(button->actionInterface()->actionNames().contains(toggle), name);
    button->actionInterface()->doAction(toggle);
}

void addYearRows()
{
    QTest::addColumn<int>("year");
    QTest::addRow("year 1") << 1;
    QTest::addRow("year 2") << 2;
    QTest::addRow("year 3") << 3;
}

} // namespace

class TestYearScoreSexChange : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerYearScoreWindows(); }
    void init() { settings_.emplace(); }
    void cleanup() { settings_.reset(); }

    void sexChangeGripCountsAtOnce_data();
    void sexChangeGripCountsAtOnce();
    void sexChangeStepTestForWomenOnly_data();
    void sexChangeStepTestForWomenOnly();
    void sexChangeRunsAndSitUpsKeepScores();
    void screenReaderTogglesRunTheClickPath();

private:
    std::optional<SettingsVisits> settings_;
};

void TestYearScoreSexChange::sexChangeGripCountsAtOnce_data() { addYearRows(); }

void TestYearScoreSexChange::sexChangeGripCountsAtOnce()
{
    QFETCH(int, year);
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(year);
    QVERIFY(w);
    QWidget *win = w.get();

    typeAndLeave(win, "em_w", QStringLiteral("60"));
    QCOMPARE(shown(win, "em_w_t"), QStringLiteral("15.0"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("15.0"));

    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_woman"), Qt::LeftButton);
    QVERIFY(child<QRadioButton>(win, "rb_sex_woman")->isChecked());
    QCOMPARE(shown(win, "em_w_t"), QStringLiteral("20.0"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("20.0"));
    // The focus rests in the last edit of the walk, its text selected.
    QTRY_VERIFY(child(win, "em_w")->hasFocus());
    QCOMPARE(child(win, "em_w")->selectedText(), QStringLiteral("60.00"));
    // Leaving it now scores it again, under the same sex.
    leave(win, "em_w");
    QCOMPARE(shown(win, "em_w_t"), QStringLiteral("20.0"));
    QCOMPARE(boxes.count(), 0);
}

void TestYearScoreSexChange::sexChangeStepTestForWomenOnly_data() { addYearRows(); }

void TestYearScoreSexChange::sexChangeStepTestForWomenOnly()
{
    QFETCH(int, year);
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(year, {{"xm_t_m", "0"}});
    QVERIFY(w);
    QWidget *win = w.get();
    QVERIFY(!child(win, "em_t")->isEnabled());

    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_woman"), Qt::LeftButton);
    QVERIFY(child(win, "em_t")->isEnabled());
    typeAndLeave(win, "em_t", QStringLiteral("45"));
    QCOMPARE(shown(win, "em_t_t"), QStringLiteral("15.0"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("15.0"));

    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_man"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_t_t"), QStringLiteral("13.0")); // the men's table, not counted
    QVERIFY(!child(win, "em_t_t")->isEnabled());
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("0.0"));

    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_woman"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_t_t"), QStringLiteral("15.0")); // scored again though skipped by the walk
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("15.0"));
    QCOMPARE(boxes.count(), 0);
}

void TestYearScoreSexChange::sexChangeRunsAndSitUpsKeepScores()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(1);
    QVERIFY(w);
    QWidget *win = w.get();
    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_woman"), Qt::LeftButton);
    typeInto(win, "em_8", QStringLiteral("3.38"));
    typeInto(win, "em_y", QStringLiteral("41"));
    typeInto(win, "em_s1", QString());
    QCOMPARE(shown(win, "em_8_t"), QStringLiteral("17.0"));
    QCOMPARE(shown(win, "em_y_t"), QStringLiteral("17.0"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("34.0"));

    // Men: both kept but disabled and left out; women again: counted again.
    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_man"), Qt::LeftButton);
    QVERIFY(!child(win, "em_8")->isEnabled() && !child(win, "em_y")->isEnabled());
    QVERIFY(!child<QWidget>(win, "st_88")->isEnabled() && !child<QWidget>(win, "st_y")->isEnabled());
    QCOMPARE(shown(win, "em_8_t"), QStringLiteral("17.0"));
    QCOMPARE(shown(win, "em_8"), QStringLiteral("3.38"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("0.0"));
    // The kept score is shown greyed.
    const QPalette kept = child(win, "em_8_t")->palette();
    QCOMPARE(kept.color(QPalette::Disabled, QPalette::Text), QColor(128, 128, 128));
    QVERIFY(kept.color(QPalette::Disabled, QPalette::Text) != kept.color(QPalette::Active, QPalette::Text));
    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_woman"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("34.0"));
    // With a capacity and no weight, the change of sex brings the missing-weight message once.
    child(win, "em_f")->setText(QStringLiteral("3000"));
    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_man"), Qt::LeftButton);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QStringLiteral("提示"));
}

void TestYearScoreSexChange::screenReaderTogglesRunTheClickPath()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(1, {{"xm_t_m", "0"}}); // the step test for women only
    QVERIFY(w);
    QWidget *win = w.get();

    // The sex changed by assistive technology re-scores and enables the women's items.
    screenReaderToggle(win, "rb_sex_woman");
    QVERIFY(child<QRadioButton>(win, "rb_sex_woman")->isChecked());
    QVERIFY(child(win, "em_t")->isEnabled());
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("0.0"));
    typeAndLeave(win, "em_t", QStringLiteral("45"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("15.0"));

    // A bonus box ticked and unticked the same way counts and stops counting.
    screenReaderToggle(win, "cbx_1");
    QVERIFY(child<QCheckBox>(win, "cbx_1")->isChecked());
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("20.0"));
    screenReaderToggle(win, "cbx_1");
    QVERIFY(!child<QCheckBox>(win, "cbx_1")->isChecked());
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("15.0"));

    // Back to men: the step test is scored by the men's table and no longer counts.
    screenReaderToggle(win, "rb_sex_man");
    QCOMPARE(shown(win, "em_t_t"), QStringLiteral("13.0"));
    QVERIFY(!child(win, "em_t")->isEnabled());
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("0.0"));
    QCOMPARE(shown(win, "sle_dj"), QString());

    // The absence box: the grade is "不及格" whatever the total.
    screenReaderToggle(win, "cbx_59");
    QCOMPARE(shown(win, "sle_dj"), QStringLiteral("不及格"));

    // A change made by the program's own code is no click: nothing is computed.
    child<QCheckBox>(win, "cbx_2")->setChecked(true);
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("0.0"));
    QCOMPARE(boxes.count(), 0);
}

QTEST_MAIN(TestYearScoreSexChange)
#include "tst_year_score_sex_change.moc"
