// A year score window of years 1 to 3 on the real data source, SQLite and PostgreSQL alike, as the
// operator fills it in: each field scored as it is left, the total and grade, the weight limits looked up
// and the messages where they cannot be, the keys and the Tab sequence.
#include "runtime/messagebox.h"
#include "test_data_source.h"
#include "year_score_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <optional>

using namespace score_test;

namespace {

// Height/weight and the total at 0 points, and one message that the height has no weight limits.
void verifyNoWeightLimits(QWidget *w, const rt::MessageBoxRecorder &boxes, int heightCm)
{
    QCOMPARE(shown(w, "em_s_t"), QStringLiteral("0.0"));
    QCOMPARE(shown(w, "em_xn_t"), QStringLiteral("0.0"));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QStringLiteral("错误"));
    QCOMPARE(boxes.last().text,
             QStringLiteral("体重标准中没有身高 %1 厘米的数据，身高标准体重按0分计。").arg(heightCm));
}

} // namespace

class TestYearScoreScoring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerYearScoreWindows(); }
    void init() { settings_.emplace(); }
    void cleanup() { settings_.reset(); }

    void enterWalksInputsAndScores();
    void clickElsewhereScoresUnchangedField();
    void heightAndWeightRescore();
    void missingWeightMessage_data();
    void missingWeightMessage();
    void realMessageBoxTakesFocusWithoutScoring();
    void weightLimitRowMissing();
    void weightLimitQueryFails();
    void weightLimitRowUnusable_data();
    void weightLimitRowUnusable();

    void keysAndButtons();
    void tabSequence();

private:
    std::optional<SettingsVisits> settings_;
};

// ---- scoring on leaving a field

void TestYearScoreScoring::enterWalksInputsAndScores()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(1, {{"xm_1_m", "0"}, {"xm_l_m", "0"}});
    QVERIFY(w);
    QWidget *win = w.get();

    // Each Enter scores the edit it leaves and moves on in tab order, past disabled items.
    struct Step {
        const char *edit;
        const char *typed;
        const char *next;
        const char *scoreEdit;
        const char *score;
    };
    const Step steps[] = {
        {"em_s1", "170", "em_s2", "em_s_t", "0.0"}, // no weight yet
        {"em_s2", "60", "em_t", "em_s_t", "15.0"},
        {"em_t", "50", "em_f", "em_t_t", "16.0"}, // em_1 and em_8 are off for men
        {"em_f", "3500", "em_5", "em_f_t", "11.0"},
        {"em_5", "7.6", "em_z", "em_5_t", "23.0"}, // em_l off
        {"em_z", "16", "em_w", "em_z_t", "17.0"},  // em_y off for men
        {"em_w", "60", "cb_2", "em_w_t", "15.0"},
    };
    QTRY_VERIFY(child(win, "em_s1")->hasFocus());
    for (const Step &s : steps) {
        my_maskedit *e = child(win, s.edit);
        QVERIFY2(e->hasFocus(), s.edit);
        QTest::keyClicks(e, QString::fromLatin1(s.typed));
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(shown(win, s.scoreEdit), QString::fromLatin1(s.score));
        QVERIFY2(child<QWidget>(win, s.next)->hasFocus(), s.next);
    }
    // 15 + 11 + 16 + 23 + 17 + 15
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("97.0"));
    QCOMPARE(shown(win, "sle_dj"), QStringLiteral("优秀"));
    QCOMPARE(child<QLineEdit>(win, "sle_dj")->palette().color(QPalette::Text), QColor(0, 0, 255));
    QCOMPARE(boxes.count(), 0);

    // The absence box caps the total; unticking it restores it.
    QTest::mouseClick(child<QCheckBox>(win, "cbx_59"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("59.0"));
    QCOMPARE(shown(win, "sle_dj"), QStringLiteral("不及格"));
    QCOMPARE(child<QLineEdit>(win, "sle_dj")->palette().color(QPalette::Text), QColor(255, 0, 0));
    QTest::mouseClick(child<QCheckBox>(win, "cbx_59"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("97.0"));

    // A score typed over by the operator counts at the next total, its fraction dropped at its addition.
    typeInto(win, "em_s_t", QStringLiteral("12.5"));
    QTest::mouseClick(child<QCheckBox>(win, "cbx_1"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("12.5"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("99.0")); // 12.5 + 11 gives 23, then 16 + 23 + 17 + 15 + 5
}

void TestYearScoreScoring::clickElsewhereScoresUnchangedField()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(3);
    QVERIFY(w);
    QWidget *win = w.get();
    typeInto(win, "em_l", QStringLiteral("240"));
    typeInto(win, "em_z", QString()); // a click elsewhere leaves em_l
    QCOMPARE(shown(win, "em_l_t"), QStringLiteral("25.0"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("25.0"));

    // A score typed over is scored again when the input is left unchanged.
    child(win, "em_l_t")->setText(QStringLiteral("3"));
    typeAndLeave(win, "em_l", QString());
    QCOMPARE(shown(win, "em_l_t"), QStringLiteral("25.0"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("25.0"));

    // A total that drops to 0 empties the grade and leaves its last colour in place.
    typeAndLeave(win, "em_l", QStringLiteral("0"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("0.0"));
    QCOMPARE(shown(win, "sle_dj"), QString());
    QCOMPARE(child<QLineEdit>(win, "sle_dj")->palette().color(QPalette::Text), QColor(255, 0, 0));
}

void TestYearScoreScoring::heightAndWeightRescore()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(1);
    QVERIFY(w);
    QWidget *win = w.get();

    typeAndLeave(win, "em_s1", QStringLiteral("170"));
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("0.0"));
    QVERIFY(child(win, "em_s2")->hasFocus());
    QTest::keyClicks(child(win, "em_s2"), QStringLiteral("60"));
    leave(win, "em_s2");
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("15.0"));
    QCOMPARE(shown(win, "em_f_t"), QStringLiteral("0.0")); // no capacity: 0, no message

    typeAndLeave(win, "em_f", QStringLiteral("3500"));
    QCOMPARE(shown(win, "em_f_t"), QStringLiteral("11.0"));

    // A new weight scores height/weight and then the capacity per kilogram.
    typeAndLeave(win, "em_s2", QStringLiteral("50"));
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("7.0"));
    QCOMPARE(shown(win, "em_f_t"), QStringLiteral("13.0")); // 70 per kg
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("20.0"));

    // Leaving the height does not score the capacity again.
    child(win, "em_f")->setText(QStringLiteral("2640"));
    typeAndLeave(win, "em_s1", QStringLiteral("138"));
    QCOMPARE(shown(win, "em_f_t"), QStringLiteral("13.0"));
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("9.0")); // judged as 140 cm and 51 kg: from z3 49.8 to z4 51.3
    // Selected on entry: typing replaces the height.
    typeInto(win, "em_s1", QString());
    QCOMPARE(child(win, "em_s1")->selectedText(), QStringLiteral("138.00"));
    leave(win, "em_s1");
    leave(win, "em_s2");
    QCOMPARE(shown(win, "em_f_t"), QStringLiteral("9.0")); // 52.8 per kg
    QCOMPARE(boxes.count(), 0);
}

void TestYearScoreScoring::missingWeightMessage_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addRow("year 1") << 1 << "提示"
                            << "如要得到肺活量成绩，请先正确输入体重！";
    QTest::addRow("year 2") << 2 << "错误"
                            << "请先正确输入体重。";
    QTest::addRow("year 3") << 3 << "错误"
                            << "请先正确输入体重。";
}

void TestYearScoreScoring::missingWeightMessage()
{
    QFETCH(int, year);
    QFETCH(QString, title);
    QFETCH(QString, text);
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(year);
    QVERIFY(w);
    QWidget *win = w.get();

    child(win, "em_f_t")->setText(QStringLiteral("12"));
    typeInto(win, "em_f", QStringLiteral("3500")); // leaving the height totals 12
    child(win, "em_f_t")->setText(QStringLiteral("5"));
    leave(win, "em_f");
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, title);
    QCOMPARE(boxes.last().text, text);
    QCOMPARE(shown(win, "em_f_t"), QStringLiteral("5.0"));   // kept
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("12.0")); // not recomputed

    // Leaving the weight empty brings it through the weight's event as well, after height/weight.
    typeAndLeave(win, "em_s2", QString());
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("0.0"));
    QCOMPARE(shown(win, "em_xn_t"), QStringLiteral("5.0"));
}

void TestYearScoreScoring::realMessageBoxTakesFocusWithoutScoring()
{
    TestDataSource ds;
    auto w = openWithRow(1);
    QVERIFY(w);
    QWidget *win = w.get();
    typeInto(win, "em_f", QStringLiteral("3500"));

    // The real box: the edit that has just taken the focus loses it to the box, and is not scored.
    int shownBoxes = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++shownBoxes;
            box->accept();
        }
    });
    closer.start(50);
    QTest::keyClick(child(win, "em_f"), Qt::Key_Tab);
    closer.stop();
    QCOMPARE(shownBoxes, 1);
    activate(win);
    QTRY_VERIFY(child(win, "em_5")->hasFocus());
    QCOMPARE(shown(win, "em_5_t"), QString());
}

void TestYearScoreScoring::weightLimitRowMissing()
{
    TestDataSource ds;
    QVERIFY(ds.exec(QStringLiteral("DELETE FROM dx1234_m WHERE s = 170")));
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(1);
    QVERIFY(w);
    QWidget *win = w.get();

    // A good row first, so limits are held from before.
    enterHeightAndWeight(win, QStringLiteral("160"), QStringLiteral("55"));
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("15.0"));
    QCOMPARE(boxes.count(), 0);

    // 170 cm has no row: 0 points and one message, not the limits of 160 cm.
    typeAndLeave(win, "em_s1", QStringLiteral("170.5"));
    verifyNoWeightLimits(win, boxes, 170);
    if (QTest::currentTestFailed())
        return;

    // A change of sex looks the height up twice for men: still one message per change.
    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_woman"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("9.0")); // the women's row 170: 55 kg lies from z1 50.0 to z2 56.4
    boxes.clear();
    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_man"), Qt::LeftButton);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("0.0"));
}

void TestYearScoreScoring::weightLimitQueryFails()
{
    TestDataSource ds;
    QVERIFY(ds.exec(QStringLiteral("DROP TABLE dx1234_w")));
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(2);
    QVERIFY(w);
    QWidget *win = w.get();
    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_woman"), Qt::LeftButton);
    QCOMPARE(boxes.count(), 0); // nothing typed, nothing looked up
    enterHeightAndWeight(win, QStringLiteral("165"), QStringLiteral("55"));
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("0.0"));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().title, QStringLiteral("错误"));
    QVERIFY2(boxes.last().text.contains(QLatin1String("dx1234_w")), qPrintable(boxes.last().text));
}

void TestYearScoreScoring::weightLimitRowUnusable_data()
{
    QTest::addColumn<QString>("limitType");
    QTest::addColumn<QString>("limits");
    QTest::newRow("a NULL limit") << "REAL"
                                  << "45.0, NULL, 55.0, 60.0";
    QTest::newRow("limits in descending order") << "REAL"
                                                << "90.0, 80.0, 70.0, 60.0";
    QTest::newRow("z2 above z3") << "REAL"
                                 << "45.0, 56.0, 55.0, 60.0";
    // SQLite keeps a text in a REAL column; a school's own table elsewhere may hold limits as text.
    QTest::newRow("a text that is no number")
        << (TestDataSource::source() == TestDataSource::Source::SQLite ? "REAL" : "VARCHAR(10)")
        << "'x', '50.0', '55.0', '60.0'";
    QTest::newRow("a decimal comma") << (TestDataSource::source() == TestDataSource::Source::SQLite ? "REAL"
                                                                                                    : "VARCHAR(10)")
                                     << "'45,5', '50.0', '55.0', '60.0'";
}

void TestYearScoreScoring::weightLimitRowUnusable()
{
    QFETCH(QString, limitType);
    QFETCH(QString, limits);
    TestDataSource ds;
    // A school's own table, without the shipped check of ascending limits.
    QVERIFY(ds.exec(QStringLiteral("DROP TABLE dx1234_m")));
    QVERIFY(ds.exec(
        QStringLiteral("CREATE TABLE dx1234_m (s INTEGER PRIMARY KEY, z1 %1, z2 %1, z3 %1, z4 %1)").arg(limitType)));
    QVERIFY(ds.exec(QStringLiteral("INSERT INTO dx1234_m VALUES (150, 40.0, 45.0, 55.0, 60.0)")));
    QVERIFY2(ds.exec(QStringLiteral("INSERT INTO dx1234_m VALUES (160, %1)").arg(limits)), qPrintable(ds.error()));
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(1);
    QVERIFY(w);
    QWidget *win = w.get();

    enterHeightAndWeight(win, QStringLiteral("150"), QStringLiteral("50"));
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("15.0"));

    // A row whose limits cannot place a weight: 0 points and the message of a missing row.
    typeAndLeave(win, "em_s1", QStringLiteral("160.4"));
    verifyNoWeightLimits(win, boxes, 160);
}

// ---- keys and the Tab sequence

void TestYearScoreScoring::keysAndButtons()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(1);
    QVERIFY(w);
    QWidget *win = w.get();
    for (QPushButton *b : win->findChildren<QPushButton *>()) {
        QVERIFY(!b->autoDefault());
        QVERIFY(!b->isDefault());
    }
    QCOMPARE(win->windowFlags() & Qt::WindowCloseButtonHint, Qt::WindowFlags());
    // Esc closes nothing, Enter on a button clicks nothing.
    QTest::keyClick(child(win, "em_s1"), Qt::Key_Escape);
    QVERIFY(win->isVisible());
    QPushButton *cb_1 = child<QPushButton>(win, "cb_1");
    cb_1->setFocus();
    QTest::keyClick(cb_1, Qt::Key_Return);
    QVERIFY(win->isVisible());
    // "关闭" closes.
    QPointer<QWidget> guard(win);
    win->setAttribute(Qt::WA_DeleteOnClose);
    w.release();
    QTest::mouseClick(cb_1, Qt::LeftButton);
    QTRY_VERIFY(!guard);
}

void TestYearScoreScoring::tabSequence()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(2);
    QVERIFY(w);
    QWidget *win = w.get();
    const QStringList expected = {
        "em_s1",  "em_s2",  "em_t",   "em_1",   "em_f",   "em_5",    "em_l",   "em_z",   "em_w",
        "cb_2",   "em_s_t", "cbx_1",  "em_t_t", "cbx_2",  "em_1_t",  "cbx_3",  "em_f_t", "cbx_4",
        "em_5_t", "cbx_59", "em_l_t", "em_z_t", "em_w_t", "em_xn_t", "sle_dj", "cb_1",   "em_s1",
    };
    QTRY_VERIFY(child(win, "em_s1")->hasFocus());
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
}

QTEST_MAIN(TestYearScoreScoring)
#include "tst_year_score_scoring.moc"
