// A year score window and its settings window on a data source shared with other sessions, SQLite and
// PostgreSQL alike: another program's writes count at once, a server restart costs no word, and a table
// locked by another session is waited for once.
#include "runtime/messagebox.h"
#include "test_data_source.h"
#include "year_score_fixture.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <optional>

using namespace score_test;

class TestYearScoreSharedSource : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerYearScoreWindows(); }
    void init() { settings_.emplace(); }
    void cleanup() { settings_.reset(); }

    void othersWriteWhileWindowsAreOpen();
    void lostConnectionNextActionWorks();
    void sexChangeWaitsOnceForALockedTable();

private:
    std::optional<SettingsVisits> settings_;
};

void TestYearScoreSharedSource::othersWriteWhileWindowsAreOpen()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(1, {{"xm_5_m", "0"}});
    QVERIFY(w);
    QWidget *win = w.get();
    enterHeightAndWeight(win, QStringLiteral("170"), QStringLiteral("60"));
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("15.0"));
    QVERIFY(!child(win, "em_5")->isEnabled());

    // The score window is idle: another session replaces a weight row at once.
    QVERIFY(!ds.anotherSessionHoldsTransaction());
    QVERIFY2(ds.exec(QStringLiteral("DELETE FROM dx1234_m WHERE s = 170")), qPrintable(ds.error()));
    QVERIFY2(ds.exec(QStringLiteral("INSERT INTO dx1234_m (s, z1, z2, z3, z4) VALUES (170, 61.0, 62.0, 63.0, 64.0)")),
             qPrintable(ds.error()));

    // With the settings window open over it as well, another session saves the year's settings.
    settings_->push([&ds](w_xm_dx *) {
        QVERIFY(!ds.anotherSessionHoldsTransaction());
        QVERIFY2(ds.exec(QStringLiteral("UPDATE xmsz SET xm_5_m = '1', xm_l_m = '0' WHERE nj = '41'")),
                 qPrintable(ds.error()));
    });
    QTest::mouseClick(child<QPushButton>(win, "cb_2"), Qt::LeftButton);
    QCOMPARE(settings_->openings(), 1);
    activate(win);
    QVERIFY(child(win, "em_5")->isEnabled());
    QVERIFY(!ds.anotherSessionHoldsTransaction());

    // The new limits count at the next lookup: 60 kg now lies below z1.
    typeAndLeave(win, "em_s1", QStringLiteral("170"));
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("7.0"));
    QVERIFY(!ds.anotherSessionHoldsTransaction());
    QCOMPARE(boxes.count(), 0);
}

void TestYearScoreSharedSource::lostConnectionNextActionWorks()
{
    if (TestDataSource::source() != TestDataSource::Source::PostgreSQL)
        QSKIP("an embedded SQLite database has no server to lose");
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(1);
    QVERIFY(w);
    QWidget *win = w.get();
    enterHeightAndWeight(win, QStringLiteral("170"), QStringLiteral("60"));
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("15.0"));

    // The server restarts: the next lookup is made on a new connection, without a word.
    QVERIFY2(ds.restartServer(), qPrintable(ds.error()));
    typeAndLeave(win, "em_s2", QStringLiteral("50"));
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("7.0"));
    QCOMPARE(boxes.count(), 0);

    // It restarts again while the settings window is open: the Save is made on a new connection too,
    // and stores the row without a word.
    settings_->push([&ds](w_xm_dx *s) {
        QVERIFY2(ds.restartServer(), qPrintable(ds.error()));
        clickRadios(s, {"rb_l_m"});
        clickSave(s);
        QVERIFY(!s->saveEnabled());
    });
    QTest::mouseClick(child<QPushButton>(win, "cb_2"), Qt::LeftButton);
    QCOMPARE(settings_->openings(), 1);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(ds.scalar(QStringLiteral("SELECT xm_l_m FROM xmsz WHERE nj = '41'")), QVariant(QStringLiteral("1")));
}

void TestYearScoreSharedSource::sexChangeWaitsOnceForALockedTable()
{
    TestDataSource ds;
    rt::MessageBoxRecorder boxes;
    auto w = openWithRow(1);
    QVERIFY(w);
    QWidget *win = w.get();
    enterHeightAndWeight(win, QStringLiteral("170"), QStringLiteral("60"));

    // Another session keeps every reader of the weight tables out: the change of sex looks the height
    // up once, waits once for the data source's timeout (1 s here) and says so once.
    OtherSession other;
    QVERIFY2(other.lockOutReaders(), qPrintable(other.error()));
    QElapsedTimer waited;
    waited.start();
    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_woman"), Qt::LeftButton);
    QVERIFY2(waited.elapsed() < 1800, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("0.0"));

    // Once it lets go, the next lookup works.
    QVERIFY(other.release());
    QTest::mouseClick(child<QRadioButton>(win, "rb_sex_man"), Qt::LeftButton);
    QCOMPARE(shown(win, "em_s_t"), QStringLiteral("15.0"));
    QCOMPARE(boxes.count(), 1);
}

QTEST_MAIN(TestYearScoreSharedSource)
#include "tst_year_score_shared_source.moc"
