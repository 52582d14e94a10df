// The weight-limit loader on files an administrator gives it: both tables are replaced together or
// not at all, a file the program could not score by is refused before the database is reached, a row
// or a table the database refuses changes nothing, and a score window that is open meanwhile scores
// with the new rows when a field is next left.
#include "common/weight_limits.h"
#include "loader_runs.h"
#include "runtime/messagebox.h"
#include "score_window_driver.h"

#include <QRadioButton>
#include <QtTest>
#include <algorithm>
#include <optional>

using namespace loader_test;

// The tests run the loader through LoaderRuns, so they share its folder `dir_`. Qt Test uses one
// object for all the slots and data rows, so a file written by one test is still in `dir_` when
// the next one runs. Each slot sets up its own TestDataSource before it does anything else.
class TestLoadWeightLimits : public QObject, public LoaderRuns {
    Q_OBJECT
private slots:
    void shippedFilesReplaceBothTables();
    void schoolFileWithByteOrderMarkAndCrlf();
    void rowsOutsideTheLookedUpHeightsLoadAndAreNamed();
    // Qt Test calls each `_data` slot before the slot of the same name, and then runs that slot
    // once for every row the `_data` slot adds.
    void refusedFilesChangeNothing_data();
    void refusedFilesChangeNothing();
    void oneFileForBothTablesIsRefused_data();
    void oneFileForBothTablesIsRefused();
    void aRowTheDatabaseRefusesChangesNothing();
    void aFaultOfATableBlamesNoLine_data();
    void aFaultOfATableBlamesNoLine();
    void withoutTheDatabaseNothingIsLoaded();
    void openScoreWindowUsesNewRowsAtNextFocusOut();
};

void TestLoadWeightLimits::shippedFilesReplaceBothTables()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const QStringList shipped = dump();
    // `dump()` gives one line per row of both tables: 51 men's heights (140 to 190) plus 47
    // women's heights (140 to 186).
    QCOMPARE(shipped.size(), 51 + 47);
    // Tables that differ from the shipped ones in a row missing, one changed and one added.
    QVERIFY(ds.exec(QStringLiteral("DELETE FROM dx1234_m WHERE s = 170")));
    QVERIFY(ds.exec(QStringLiteral("UPDATE dx1234_w SET z4 = 99 WHERE s = 150")));
    QVERIFY(ds.exec(QStringLiteral("INSERT INTO dx1234_m (s, z1, z2, z3, z4) VALUES (100, 1, 2, 3, 4)")));
    QVERIFY(dump() != shipped);

    // The files are given by absolute path, not copied into `dir_`, so the output must repeat each
    // path exactly as it was given.
    const Run run = loadFiles(
        {QStringLiteral(FM_DATA_DIR "/weight-limits-men.csv"), QStringLiteral(FM_DATA_DIR "/weight-limits-women.csv")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    QCOMPARE(run.warnings, QStringList());
    QCOMPARE(run.out,
             QStringLiteral("Loaded into the data source vemka:\n"
                            "  dx1234_m: 51 rows, from " FM_DATA_DIR "/weight-limits-men.csv\n"
                            "  dx1234_w: 47 rows, from " FM_DATA_DIR "/weight-limits-women.csv\n"));
    QCOMPARE(dump(), shipped);
}

void TestLoadWeightLimits::schoolFileWithByteOrderMarkAndCrlf()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    // The header starts with a byte order mark, the line ends are CRLF, the columns are in reverse
    // order, and a leading column holds a quoted comma.
    QByteArray men("\xEF\xBB\xBF"
                   "source,z4,z3,z2,z1,s\r\n");
    // The loop writes 51 rows. At 150 cm this gives z1 = 150-110 = 40 plus .5, so 40.5, and z4 =
    // 55.5.
    for (int s = 140; s <= 190; ++s)
        men += QStringLiteral("\"official, 2014\",%1.5,%2.5,%3.5,%4.5,%5\r\n")
                   .arg(s - 95)
                   .arg(s - 100)
                   .arg(s - 105)
                   .arg(s - 110)
                   .arg(s)
                   .toUtf8();
    const Run run = load(men, kWomen);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QLatin1String("dx1234_m: 51 rows, from men.csv\n")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QLatin1String("dx1234_w: 47 rows, from women.csv\n")), qPrintable(run.out));
    QCOMPARE(ds.count(QStringLiteral("dx1234_m")), 51);
    QCOMPARE(ds.count(QStringLiteral("dx1234_w")), 47);

    // The program reads them as they were written.
    QCOMPARE(TestDataSource::connectSqlca(), 0L);
    using Limits = std::array<std::optional<float>, 4>;
    // The value 150.5 cm reads the 150 cm row. The 151 cm row would have given 41.5.
    QCOMPARE(common::lookupWeightLimits(Sex::Male, 150.5f).limits, (Limits{40.5f, 45.5f, 50.5f, 55.5f}));
    QCOMPARE(common::lookupWeightLimits(Sex::Male, 190.0f).limits, (Limits{80.5f, 85.5f, 90.5f, 95.5f}));
    // At 152 cm kWomen gives z1 = 30 + (152-140)*0.5 - 2 = 34, and each next limit is 5 higher.
    QCOMPARE(common::lookupWeightLimits(Sex::Female, 152.0f).limits, (Limits{34.0f, 39.0f, 44.0f, 49.0f}));
}

void TestLoadWeightLimits::rowsOutsideTheLookedUpHeightsLoadAndAreNamed()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    // The three extra rows are loaded too (51 + 3 = 54). The output names them with neighbouring
    // heights merged, so 191 and 192 appear as "191-192".
    const Run run = load(kMen + "139,29,34,39,44\n191,61,66,71,76\n192,62,67,72,77\n", kWomen);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QLatin1String(
                 "  dx1234_m: 54 rows, from men.csv\n"
                 "    (the rows of 139, 191-192 cm are never looked up: heights are scored from 140 to 190 cm)\n"
                 "  dx1234_w: 47 rows, from women.csv\n")),
             qPrintable(run.out));
    QCOMPARE(ds.count(QStringLiteral("dx1234_m")), 54);
}

void TestLoadWeightLimits::refusedFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("men");
    QTest::addColumn<QByteArray>("women");
    QTest::addColumn<QString>("problem");
    // Only the first pair that does not rise is named. Here z3 45 is below z2 46, while z1 and z2
    // are in order.
    QTest::addRow("a row out of order")
        << table(Sex::Male, {{141, "141,41,46,45,56\n"}}) << kWomen
        << "men.csv:3: the limits are not in ascending order: z3 45 is not above z2 46\n";
    QTest::addRow("two equal limits") << table(Sex::Male, {{143, "143,45,45,55,60\n"}}) << kWomen
                                      << "men.csv:5: the limits are not in ascending order: z2 45 is not above z1 45\n";
    QTest::addRow("a limit below 0") << table(Sex::Male, {{143, "143,-5,45,50,55\n"}}) << kWomen
                                     << "men.csv:5: z1 -5 is not above 0 kg\n";
    QTest::addRow("a limit of 0") << kMen << table(Sex::Female, {{186, "186,0,45,50,55\n"}})
                                  << "women.csv:48: z1 0 is not above 0 kg\n";
    QTest::addRow("a height twice") << kMen << kWomen + "151,39,44,49,54\n"
                                    << "women.csv:49: the height 151 is there twice (first on line 13)\n";
    QTest::addRow("a text in a limit") << table(Sex::Male, {{141, "141,41,\"46 kg\",51,56\n"}}) << kWomen
                                       << "men.csv:3: z2 \"46 kg\" is not a number of kilograms\n";
    QTest::addRow("a NUL byte in a limit") << table(Sex::Male,
                                                    {{141,
                                                      QByteArray("141,41,46,51,5\0"
                                                                 "6\n",
                                                                 17)}})
                                           << kWomen << "men.csv:3: z4 \"5\\u00006\" is not a number of kilograms\n";
    QTest::addRow("a missing column")
        << kMen << QByteArray("s,z1,z2,z4\n150,38,43,53\n")
        << "women.csv:1: the header line has no column z3 (it has: \"s\", \"z1\", \"z2\", \"z4\")\n";
    // An empty replacement leaves the 175 cm line out altogether.
    QTest::addRow("a men's height missing")
        << table(Sex::Male, {{175, ""}}) << kWomen
        << "men.csv: no usable row for 175 cm: the men's table needs one for every whole "
           "centimetre from 140 to 190\n";
    // These rows cover only 144 to 169 cm. The message groups the missing heights into two ranges.
    QByteArray published = kHeader;
    for (int s = 144; s <= 169; ++s)
        published +=
            QStringLiteral("%1,%2,%3,%4,%5\n").arg(s).arg(s - 100).arg(s - 95).arg(s - 90).arg(s - 85).toUtf8();
    QTest::addRow("the published men's rows alone")
        << published << kWomen
        << "men.csv: no usable row for 140-143, 170-190 cm: the men's table needs one for every "
           "whole centimetre from 140 to 190\n";
    // Two lone missing heights are listed with a comma, not as a range.
    QTest::addRow("the women's lowest and highest heights missing")
        << kMen << table(Sex::Female, {{140, ""}, {186, ""}})
        << "women.csv: no usable row for 140, 186 cm: the women's table needs one "
           "for every whole centimetre from 140 to 186\n";
    QTest::addRow("the men's file as the women's")
        << kMen << kMen << "men.csv and women.csv hold the same rows: both tables would hold the same limits.\n";
    // Dropping the empty piece after the last newline and the header leaves the 51 data rows.
    // These are reversed and written with a byte order mark, CRLF and an extra column. The loader
    // still finds them equal to men.csv, so it compares values and not bytes.
    QList<QByteArray> rows = kMen.split('\n');
    rows.removeAll(QByteArray());
    rows.removeFirst();
    std::reverse(rows.begin(), rows.end());
    QByteArray reworked("\xEF\xBB\xBF"
                        "s,z1,z2,z3,z4,note\r\n");
    for (const QByteArray &row : rows)
        reworked += row + ",copied\r\n";
    QTest::addRow("the men's rows in another order and form")
        << kMen << reworked << "men.csv and women.csv hold the same rows: both tables would hold the same limits.\n";
}

// Each refusal must leave stdout empty, exit with 1, and end its stderr with the sentence about
// nothing being loaded. The tables must match the earlier dump, and no other session may be left
// holding a transaction.
void TestLoadWeightLimits::refusedFilesChangeNothing()
{
    QFETCH(QByteArray, men);
    QFETCH(QByteArray, women);
    QFETCH(QString, problem);
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const QStringList before = dump();

    const Run run = load(men, women);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, problem + QStringLiteral("Nothing was loaded: dx1234_m and dx1234_w are as they were.\n"));
    QCOMPARE(dump(), before);
    QVERIFY(!ds.anotherSessionHoldsTransaction());
    // Refused before the data source is reached: the same words where it cannot be.
    const Run offline = load(men, women, unreachable());
    QCOMPARE(offline.exitCode, 1);
    QCOMPARE(offline.err, run.err);
}

// Each row names men.csv in another way, and every one of them must be seen as the same file.
void TestLoadWeightLimits::oneFileForBothTablesIsRefused_data()
{
    QTest::addColumn<QString>("women");
    QTest::addRow("the same name twice") << "men.csv";
    QTest::addRow("another spelling of its path") << "./men.csv";
    QTest::addRow("a link to it") << "link.csv";
}

void TestLoadWeightLimits::oneFileForBothTablesIsRefused()
{
    QFETCH(QString, women);
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    write("men.csv", kMen);
    // `dir_` stays the same across the data rows, and `QFile::link` fails if the link already
    // exists. So the previous row's link is removed first.
    QFile::remove(dir_.filePath(QStringLiteral("link.csv")));
    // The link target is relative, so it resolves inside `dir_`.
    QVERIFY(QFile::link(QStringLiteral("men.csv"), dir_.filePath(QStringLiteral("link.csv"))));
    const QStringList before = dump();

    // The message repeats the second path exactly as it was given: `./men.csv` or `link.csv`.
    const QString refused = QStringLiteral("men.csv and %1 are one file: both tables would hold the same limits.\n"
                                           "Nothing was loaded: dx1234_m and dx1234_w are as they were.\n")
                                .arg(women);
    // The refusal must be word for word the same with and without a reachable data source.
    for (const Environment &env : {Environment(), unreachable()}) {
        const Run run = loadFiles({QStringLiteral("men.csv"), women}, env);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, refused);
    }
    QCOMPARE(dump(), before);
}

void TestLoadWeightLimits::aRowTheDatabaseRefusesChangesNothing()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    // A data source stricter than the loader's check: the men's table, already replaced in the
    // transaction, goes back with the women's.
    QVERIFY2(ds.exec(TestDataSource::source() == TestDataSource::Source::PostgreSQL
                         ? QStringLiteral("ALTER TABLE dx1234_w ADD CONSTRAINT no_153 CHECK (s <> 153) NOT VALID")
                         : QStringLiteral("CREATE TRIGGER no_153 BEFORE INSERT ON dx1234_w WHEN NEW.s = 153 "
                                          "BEGIN SELECT RAISE(ABORT, 'no row of 153 cm'); END")),
             qPrintable(ds.error()));
    const QStringList before = dump();
    const Run run = load(kMen, kWomen);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QLatin1String("women.csv:15: dx1234_w refused the row: ")), qPrintable(run.err));
    QVERIFY2(run.err.endsWith(QLatin1String("Rolled back: dx1234_m and dx1234_w are as they were.\n")),
             qPrintable(run.err));
    QCOMPARE(dump(), before);
    QVERIFY(!ds.anotherSessionHoldsTransaction());
}

void TestLoadWeightLimits::aFaultOfATableBlamesNoLine_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("cause");
    QTest::addRow("a column renamed") << "ALTER TABLE dx1234_w RENAME COLUMN z4 TO z4_kg"
                                      << "the rows of dx1234_m and dx1234_w could not be read: "
                                      << "z4";
    // Only the PostgreSQL source gets the permission row, because SQLite has no REVOKE statement.
    if (TestDataSource::source() == TestDataSource::Source::PostgreSQL)
        QTest::addRow("the right to insert revoked") << "REVOKE INSERT ON dx1234_w FROM fitmarkel"
                                                     << "dx1234_w takes no rows: "
                                                     << "permission denied";
}

// A table that the load cannot use is named with the driver's words; no line of a file is blamed.
void TestLoadWeightLimits::aFaultOfATableBlamesNoLine()
{
    QFETCH(QString, change);
    QFETCH(QString, said);
    QFETCH(QString, cause);
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    QVERIFY2(ds.exec(change), qPrintable(ds.error()));
    const QStringList before = dump();
    const Run run = load(kMen, kWomen);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(said), qPrintable(run.err));
    // The cause only has to appear in the first line of stderr. The second file name check makes
    // sure no file line is blamed.
    QVERIFY2(run.err.section(QLatin1Char('\n'), 0, 0).contains(cause), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1String(".csv")), qPrintable(run.err));
    QVERIFY2(run.err.endsWith(QLatin1String("Rolled back: dx1234_m and dx1234_w are as they were.\n")),
             qPrintable(run.err));
    QCOMPARE(dump(), before);
}

void TestLoadWeightLimits::withoutTheDatabaseNothingIsLoaded()
{
    TestDataSource ds(TestDataSource::NoDatabase);
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    const Run run = load(kMen, kWomen);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QLatin1String("Cannot connect to the data source vemka: ")), qPrintable(run.err));
    // The prefix alone is 41 characters, so more than 60 means the driver added at least 20
    // characters of its own text.
    QVERIFY2(run.err.size() > 60, qPrintable(run.err)); // with the driver's text
}

// The window first scores with the shipped rows. Loading new rows must not change the score shown
// until a field is left again.
void TestLoadWeightLimits::openScoreWindowUsesNewRowsAtNextFocusOut()
{
    TestDataSource ds;
    QVERIFY2(ds.isValid(), qPrintable(ds.error()));
    QCOMPARE(TestDataSource::connectSqlca(), 0L);
    score_test::saveRow(1);
    rt::MessageBoxRecorder boxes;
    const auto w = score_test::openWindow(1);
    QVERIFY(w);
    // `typeAndLeave` types a height of 170 cm and then a weight of 60 kg. Leaving each field
    // scores the window.
    score_test::typeAndLeave(w.get(), "em_s1", QStringLiteral("170"));
    score_test::typeAndLeave(w.get(), "em_s2", QStringLiteral("60"));
    QCOMPARE(score_test::shown(w.get(), "em_s_t"), QStringLiteral("15.0")); // the shipped rows of 170 cm

    // Only the 170 cm rows differ from table(). The men's row gets z1 61 and the women's row z3
    // 59, z4 62.
    const Run run = load(table(Sex::Male, {{170, "170,61,62,63,64\n"}}),
                         table(Sex::Female, {{170, "170,56,58,59,62\n"}}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(score_test::shown(w.get(), "em_s_t"), QStringLiteral("15.0"));
    score_test::typeAndLeave(w.get(), "em_s1", QStringLiteral("170"));
    // 60 kg is below the new men's z1 of 61, so the score drops.
    QCOMPARE(score_test::shown(w.get(), "em_s_t"), QStringLiteral("7.0")); // 60 kg now below z1
    QTest::mouseClick(score_test::child<QRadioButton>(w.get(), "rb_sex_woman"), Qt::LeftButton, {}, QPoint(6, 6));
    // 60 kg lies between the women's new z3 59 and z4 62. QTRY_COMPARE keeps retrying until the
    // window shows the new score or the test times out.
    QTRY_COMPARE(score_test::shown(w.get(), "em_s_t"), QStringLiteral("9.0")); // the women's new row
    // No message box may have been raised at any point in this test.
    QCOMPARE(boxes.count(), 0);
}

// QTEST_MAIN builds the application and runs every private slot. The `.moc` include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestLoadWeightLimits)
#include "tst_load_weight_limits.moc"
