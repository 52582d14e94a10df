// A year score window of years 1 to 3 and its year's settings row on the real data source, SQLite and
// PostgreSQL alike: the opening loop that asks for the settings first, the opening's failures, and the
// settings button that applies what was saved.
#include "common/item_selection.h"
#include "runtime/messagebox.h"
#include "runtime/registry.h"
#include "runtime/transaction.h"
#include "test_data_source.h"
#include "year_score_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <optional>

using namespace score_test;

namespace {

// Runs through the program's own connection, not the fixture's, and commits, so a settings visit
// can change the table under the score window that opened it.
void runOnSqlca(const QString &sql)
{
    rt::sqlca().execute(sql);
    rt::sqlca().commit();
}

} // namespace

class TestYearScoreOpening : public QObject {
    Q_OBJECT
private slots:
    // Registers the year score window classes so rt::windows().open can find them by class name.
    void initTestCase() { registerYearScoreWindows(); }
    // A new queue of settings-window visits for every test function: each pushed action runs on
    // one opening of w_xm_dx, in order, and openings() counts those openings.
    void init() { settings_.emplace(); }
    void cleanup() { settings_.reset(); }

    void openingLoop_data();
    void openingLoop();
    void openingRetrievalError();
    void openingWithRow();
    void openingEndsWhenTheRowCannotBeStored();
    void openingOpensWithTheRowStoredDespiteAFailedSave_data();
    void openingOpensWithTheRowStoredDespiteAFailedSave();

    void settingsButtonAppliesNewFlags();
    void settingsButtonWithoutRowOrFailing();

private:
    std::optional<SettingsVisits> settings_;
};

// ---- opening

void TestYearScoreOpening::openingLoop_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("text");
    // The request text names the year, so each row also checks that the window asks for its own
    // year.
    QTest::addRow("year 1") << 1 << "请先设置好大学一年级测试项目！";
    QTest::addRow("year 2") << 2 << "请先设置好大学二年级测试项目！";
    QTest::addRow("year 3") << 3 << "请先设置好大学三年级测试项目！";
}

void TestYearScoreOpening::openingLoop()
{
    QFETCH(int, year);
    QFETCH(QString, text);
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    QCOMPARE(TestDataSource::connectSqlca(), 0L);
    rt::MessageBoxRecorder boxes;

    // First visit: closed without saving. Second: one item of each category chosen and saved.
    settings_->push([](w_xm_dx *) {});
    settings_->push([](w_xm_dx *s) {
        // rb_1_m, rb_l_m and rb_w_m choose the men's items and rb_8_w, rb_5_w and rb_y_w the
        // women's; the window opens as a man's, the default sex.
        clickRadios(s, {"rb_1_m", "rb_l_m", "rb_w_m", "rb_8_w", "rb_5_w", "rb_y_w"});
        clickSave(s);
    });

    const QString cls = QString::fromLatin1(score::yearParameters(year).className);
    bool checkedWindow = false;
    // A failing QVERIFY here only returns from the lambda, so checkedWindow is set only when every
    // check passed, and the QVERIFY after open catches any failure.
    const auto c = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this,
                           [&](QWidget *w, const QString &name) {
                               if (name != cls)
                                   return;
                               // The saved flags are applied; inputs and results are empty.
                               QCOMPARE(w->windowTitle(), QString::fromUtf8(score::yearParameters(year).title));
                               // The men's choices apply: 1000 m, long jump and grip index on;
                               // step test, 50 m and sit-and-reach off; the women-only 800 m and
                               // sit-ups off for a man.
                               QVERIFY(!child(w, "em_t")->isEnabled());
                               QVERIFY(child(w, "em_1")->isEnabled());
                               QVERIFY(!child(w, "em_8")->isEnabled());
                               QVERIFY(!child(w, "em_5")->isEnabled());
                               QVERIFY(child(w, "em_l")->isEnabled());
                               QVERIFY(!child(w, "em_z")->isEnabled());
                               QVERIFY(!child(w, "em_y")->isEnabled());
                               QVERIFY(child(w, "em_w")->isEnabled());
                               QVERIFY(child<QRadioButton>(w, "rb_sex_man")->isChecked());
                               QCOMPARE(shown(w, "em_s1"), QString());
                               QCOMPARE(shown(w, "em_xn_t"), QString());
                               QCOMPARE(shown(w, "sle_dj"), QString());
                               checkedWindow = true;
                               w->close();
                           });
    QCOMPARE(rt::windows().open(cls), 1);
    // Disconnecting before the locals go out of scope stops the lambda, which holds them by
    // reference, from running on a later window.
    disconnect(c);
    QVERIFY(checkedWindow);
    // Two settings openings and two request boxes, one per pass of the loop; the stored row holds
    // "1" for the women's sit-ups chosen in the second visit.
    QCOMPARE(settings_->openings(), 2);
    QCOMPARE(ds.scalar(QStringLiteral("SELECT xm_y_w FROM xmsz WHERE nj = ?"), {common::studyYearCode(year)}),
             QVariant(QStringLiteral("1")));
    QCOMPARE(boxes.count(), 2);
    for (const rt::ShownBox &b : boxes.boxes) {
        QCOMPARE(b.title, QStringLiteral("注意"));
        QCOMPARE(b.text, text);
        QCOMPARE(b.icon, rt::Icon::Information);
    }
}

void TestYearScoreOpening::openingRetrievalError()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    // Without the settings table the year's row cannot be read: one error box naming the table,
    // neither the settings nor the score window opens, and open returns -1.
    QVERIFY(ds.exec(QStringLiteral("DROP TABLE xmsz")));
    QCOMPARE(TestDataSource::connectSqlca(), 0L);
    rt::MessageBoxRecorder boxes;
    bool shownWindow = false;
    const auto c = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this, [&](QWidget *w, const QString &) {
        shownWindow = true;
        w->close();
    });
    QCOMPARE(rt::windows().open(QStringLiteral("w_jsq_dx1")), -1);
    disconnect(c);
    QVERIFY(!shownWindow);
    QCOMPARE(settings_->openings(), 0);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QStringLiteral("错误"));
    QVERIFY2(boxes.last().text.contains(QLatin1String("xmsz")), qPrintable(boxes.last().text));
    QVERIFY(!rt::windows().window(QStringLiteral("w_jsq_dx1")));
}

void TestYearScoreOpening::openingWithRow()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    // openWithRow stores the year's row first, so the window opens directly: no request box and no
    // settings visit.
    auto w = openWithRow(2);
    QVERIFY(w);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(settings_->openings(), 0);
    // The focus starts in the height edit; the boxes are clear.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(child(w.get(), "em_s1")));
    for (const char *box : {"cbx_1", "cbx_2", "cbx_3", "cbx_4", "cbx_59"})
        QVERIFY(!child<QCheckBox>(w.get(), box)->isChecked());
    QCOMPARE(child<QWidget>(w.get(), "gb_6")->property("title").toString(), QStringLiteral("大学二年级成绩"));
}

void TestYearScoreOpening::openingEndsWhenTheRowCannotBeStored()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    // refuseWrites makes inserts into the table fail, so the one Save in the first visit fails.
    QVERIFY2(ds.refuseWrites(), qPrintable(ds.error()));
    QCOMPARE(TestDataSource::connectSqlca(), 0L);
    rt::MessageBoxRecorder boxes;
    settings_->push([](w_xm_dx *s) {
        clickRadios(s, {"rb_1_m"});
        clickSave(s);
    });
    // Should the loop go round again, the next visit stores the row behind the program's back so
    // that the test ends.
    settings_->push([&ds](w_xm_dx *) {
        ds.exec(QStringLiteral("DROP TRIGGER refuse_insert"));
        ds.exec(QStringLiteral("INSERT INTO xmsz (nj) VALUES ('41')"));
    });
    bool shownWindow = false;
    const auto c = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this,
                           [&](QWidget *w, const QString &name) {
                               if (name != QLatin1String("w_jsq_dx1"))
                                   return;
                               shownWindow = true;
                               w->close();
                           });
    // The failed Save ends the opening: open returns -1, no score window shows, the settings
    // opened once, so the fallback visit never ran, and the table is still empty.
    QCOMPARE(rt::windows().open(QStringLiteral("w_jsq_dx1")), -1);
    disconnect(c);
    QCOMPARE(settings_->openings(), 1);
    QVERIFY(!shownWindow);
    // The request to set the year up, then the settings window's own word on the failed Save.
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("请先设置好大学一年级测试项目！"));
    QVERIFY2(boxes.boxes[1].text.startsWith(QStringLiteral("保存失败！\n")), qPrintable(boxes.boxes[1].text));
    QCOMPARE(ds.count(QStringLiteral("xmsz")), 0);
}

void TestYearScoreOpening::openingOpensWithTheRowStoredDespiteAFailedSave_data()
{
    QTest::addColumn<bool>("storedElsewhere");
    // Both rows leave a stored row and a failed Save in the same visit; only how the row got there
    // differs.
    QTest::newRow("a first Save stored the row, a second one met a lock") << false;
    QTest::newRow("another session stored the row, this Save met a lock") << true;
}

void TestYearScoreOpening::openingOpensWithTheRowStoredDespiteAFailedSave()
{
    QFETCH(bool, storedElsewhere);
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    QCOMPARE(TestDataSource::connectSqlca(), 0L);
    rt::MessageBoxRecorder boxes;
    // Either way the year's row ends up with the men's 1000 m run, long jump and grip index, and the
    // settings window is closed after a Save that failed.
    settings_->push([&](w_xm_dx *s) {
        if (storedElsewhere) {
            QVERIFY2(ds.exec(QStringLiteral(
                         "INSERT INTO xmsz (nj, xm_t_m, xm_1_m, xm_5_m, xm_l_m, xm_z_m, xm_w_m, xm_t_w, "
                         "xm_8_w, xm_5_w, xm_l_w, xm_z_w, xm_y_w, xm_w_w) "
                         "VALUES ('41', '0', '1', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', '0')")),
                     qPrintable(ds.error()));
        } else {
            clickRadios(s, {"rb_1_m", "rb_l_m", "rb_w_m"});
            clickSave(s);
        }
        // The other session holds a write lock for the rest of this visit, so the second Save,
        // which adds the step test, fails on the lock.
        OtherSession other;
        QVERIFY2(other.holdWriteLock(), qPrintable(other.error()));
        clickRadios(s, {"rb_t_m"});
        clickSave(s);
    });
    bool shownWindow = false;
    const auto c = connect(&rt::windows(), &rt::WindowRegistry::windowShown, this,
                           [&](QWidget *w, const QString &name) {
                               if (name != QLatin1String("w_jsq_dx1"))
                                   return;
                               shownWindow = true;
                               // The window follows the stored row, not the failed change: the
                               // step test stays off while 1000 m, long jump and grip index are
                               // on.
                               QVERIFY(!child(w, "em_t")->isEnabled());
                               QVERIFY(child(w, "em_1")->isEnabled());
                               QVERIFY(!child(w, "em_5")->isEnabled());
                               QVERIFY(child(w, "em_l")->isEnabled());
                               QVERIFY(!child(w, "em_z")->isEnabled());
                               QVERIFY(child(w, "em_w")->isEnabled());
                               w->close();
                           });
    const int opened = rt::windows().open(QStringLiteral("w_jsq_dx1"));
    disconnect(c);
    QCOMPARE(opened, 1);
    QVERIFY(shownWindow);
    QCOMPARE(settings_->openings(), 1);
    // Two boxes, the request for settings and the failed Save whose text must mention the lock;
    // the table still holds exactly one row.
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("请先设置好大学一年级测试项目！"));
    QVERIFY2(boxes.boxes[1].text.startsWith(QStringLiteral("保存失败！\n"))
                 && boxes.boxes[1].text.contains(QLatin1String("lock"), Qt::CaseInsensitive),
             qPrintable(boxes.boxes[1].text));
    QCOMPARE(ds.count(QStringLiteral("xmsz")), 1);
}

// ---- the settings button

void TestYearScoreOpening::settingsButtonAppliesNewFlags()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    // Men: step test, 50 m, sit-and-reach; women: step test, 50 m, sit-and-reach.
    auto w = openWithRow(
        2, {{"xm_t_m", "1"}, {"xm_5_m", "1"}, {"xm_z_m", "1"}, {"xm_t_w", "1"}, {"xm_5_w", "1"}, {"xm_z_w", "1"}},
        QStringLiteral("0"));
    QVERIFY(w);
    QWidget *win = w.get();
    QVERIFY(child(win, "em_5")->isEnabled());
    QVERIFY(!child(win, "em_l")->isEnabled());
    // A 50 m time of 7.6 scores 23.0, which alone makes the year total.
    typeAndLeave(win, "em_5", QStringLiteral("7.6"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("23.0"));

    // The long jump in place of the 50 m run for men.
    settings_->push([](w_xm_dx *s) {
        clickRadios(s, {"rb_l_m"});
        clickSave(s);
    });
    // cb_2 opens the settings window; the visit pushed above swaps the men's 50 m run for the long
    // jump and saves.
    QTest::mouseClick(child<QPushButton>(win, "cb_2"), Qt::LeftButton);
    QCOMPARE(settings_->openings(), 1);
    activate(win);
    // Disabled at once; the score stays and the total is left as it was.
    QVERIFY(!child(win, "em_5")->isEnabled());
    QVERIFY(!child(win, "em_5_t")->isEnabled());
    QVERIFY(child(win, "em_l")->isEnabled());
    // The 50 m result and its score keep their text, shown as 7.60 and 23.0, and the total stays
    // 23.0 until something recomputes it.
    QCOMPARE(shown(win, "em_5_t"), QStringLiteral("23.0"));
    QCOMPARE(shown(win, "em_5"), QStringLiteral("7.60"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("23.0"));
    // The next total leaves it out.
    QTest::mouseClick(child<QCheckBox>(win, "cbx_1"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("5.0"));
    QCOMPARE(boxes.count(), 0);
}

void TestYearScoreOpening::settingsButtonWithoutRowOrFailing()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    // Only the men's long jump is off here; the sit-and-reach keeps the fixture's default and is
    // on.
    auto w = openWithRow(3, {{"xm_l_m", "0"}});
    QVERIFY(w);
    QWidget *win = w.get();
    QVERIFY(!child(win, "em_l")->isEnabled());

    // The row went missing and nothing was saved: one message, the flags stay.
    settings_->push([](w_xm_dx *) { runOnSqlca(QStringLiteral("DELETE FROM xmsz")); });
    QTest::mouseClick(child<QPushButton>(win, "cb_2"), Qt::LeftButton);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QStringLiteral("注意"));
    QCOMPARE(boxes.last().text, QStringLiteral("请先设置好大学三年级测试项目！"));
    QVERIFY(!child(win, "em_l")->isEnabled());
    QVERIFY(child(win, "em_z")->isEnabled());

    // The table cannot be read: the driver's text, and nothing changes.
    settings_->push([](w_xm_dx *) { runOnSqlca(QStringLiteral("DROP TABLE xmsz")); });
    QTest::mouseClick(child<QPushButton>(win, "cb_2"), Qt::LeftButton);
    QCOMPARE(boxes.count(), 2);
    // An error title this time, unlike the information box for a missing row.
    QCOMPARE(boxes.last().title, QStringLiteral("错误"));
    QVERIFY2(boxes.last().text.contains(QLatin1String("xmsz")), qPrintable(boxes.last().text));
    QVERIFY(!child(win, "em_l")->isEnabled());
    QVERIFY(child(win, "em_z")->isEnabled());
}

// QTEST_MAIN rather than the GUI-less main of the core tests, since these tests show real widgets.
QTEST_MAIN(TestYearScoreOpening)
#include "tst_year_score_opening.moc"
