// The settings form over the real data source through its ODBC driver, SQLite and PostgreSQL alike.
#include "settings/d_xmsz.h"
#include "test_data_source.h"

#include <QtTest>

using rt::sqlca;
using Status = d_xmsz::RowStatus;

namespace {

// These are the thirteen flag columns, in the same order as kAllFlags in the settings fixture; a
// column left out here would keep its retrieved value through setFlags.
const char *const kFlags[] = {"xm_t_m", "xm_1_m", "xm_5_m", "xm_l_m", "xm_z_m", "xm_w_m", "xm_t_w",
                              "xm_8_w", "xm_5_w", "xm_l_w", "xm_z_w", "xm_y_w", "xm_w_w"};

// Sets the thirteen flags: "1" for those named in `on`, "0" for the others; the key last.
void setFlags(d_xmsz &form, const QString &nj, const QStringList &on)
{
    // Each flag goes to form.getRow(), the current row. After a retrieve that found nothing and
    // insertRow(0), that is row 1.
    for (const char *flag : kFlags)
        form.setItem(form.getRow(), QLatin1String(flag), on.contains(QLatin1String(flag)) ? "1" : "0");
    form.setItem(form.getRow(), QStringLiteral("nj"), nj);
}

// Retrieves the year, inserts one row and sets its flags.
void newRow(d_xmsz &form, const QString &nj, const QStringList &on)
{
    // The retrieve comes first so the form starts empty for a year with no stored row. The form
    // holds at most one row, so insertRow(0) after a retrieve that found one gives -1.
    form.retrieve(nj);
    form.insertRow(0);
    setFlags(form, nj, on);
}

QString stored(TestDataSource &source, const QString &nj, const QString &column)
{
    // nj is bound as a parameter, but the column name is pasted into the statement text, so only
    // the tests' own column names belong here.
    const QVariant v = source.scalar(QStringLiteral("SELECT %1 FROM xmsz WHERE nj = ?").arg(column), {nj});
    // SQL NULL comes back as a null QString, which the tests compare against QString().
    return v.isNull() ? QString() : v.toString();
}

} // namespace

class TestForm : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Every test gets a fresh schema-only database and sqlca is connected to it, so no row
        // from an earlier test is seen.
        source = std::make_unique<TestDataSource>(TestDataSource::SchemaOnly);
        QVERIFY2(source->isValid(), qPrintable(source->error()));
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
    }
    void cleanup()
    {
        // sqlca is disconnected before the data source it points at is destroyed.
        TestDataSource::disconnectSqlca();
        source.reset();
    }

    void emptyTableThenInsertGivesRowOne()
    {
        d_xmsz form;
        QCOMPARE(form.retrieve(QStringLiteral("41")), 0L);
        // getRow() of 0 means there is no current row yet; insertRow returns the new row's number,
        // 1, and makes it current.
        QCOMPARE(form.getRow(), 0L);
        QCOMPARE(form.insertRow(0), 1L);
        QCOMPARE(form.getRow(), 1L);
        QCOMPARE(form.rowCount(), 1L);
        // A row just inserted stays New until an item is set on it, and its key starts null.
        QCOMPARE(form.rowStatus(1), Status::New);
        QVERIFY(form.getItemString(1, QStringLiteral("nj")).isNull());
        QCOMPARE(form.insertRow(0), -1L); // one row at most
        // Row 2 does not exist and an unknown column is refused; both give -1 rather than adding
        // anything.
        QCOMPARE(form.setItem(2, QStringLiteral("nj"), QStringLiteral("41")), -1);
        QCOMPARE(form.setItem(1, QStringLiteral("no_such"), QStringLiteral("1")), -1);
    }

    void saveAndCommitWritesOneRow()
    {
        d_xmsz form;
        newRow(form, QStringLiteral("41"), {"xm_5_m", "xm_w_w"});
        QCOMPARE(form.rowStatus(1), Status::NewModified);
        // update() returns 1 on success. By default it also resets the row's status, which is why
        // the row reads NotModified after the commit.
        QCOMPARE(form.update(), 1);
        QCOMPARE(sqlca().commit(), 0);
        QCOMPARE(form.rowStatus(1), Status::NotModified);

        QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
        for (const char *flag : kFlags) {
            const bool on = QByteArray(flag) == "xm_5_m" || QByteArray(flag) == "xm_w_w";
            QCOMPARE(stored(*source, QStringLiteral("41"), QLatin1String(flag)),
                     on ? QStringLiteral("1") : QStringLiteral("0"));
        }
        // A second form reads the committed row, showing that the write reached the table and not
        // only the first form's buffer.
        d_xmsz reader;
        QCOMPARE(reader.retrieve(QStringLiteral("41")), 1L);
        QCOMPARE(reader.getItemString(1, QStringLiteral("xm_5_m")), QStringLiteral("1"));
        // A year with no row retrieves 0 rows, not an error.
        QCOMPARE(reader.retrieve(QStringLiteral("42")), 0L);
    }

    void secondSaveIsAnUpdate()
    {
        d_xmsz form;
        newRow(form, QStringLiteral("42"), {"xm_t_m"});
        QCOMPARE(form.update(), 1);
        QCOMPARE(sqlca().commit(), 0);
        // The first update reset the row to NotModified, so these changes mark it DataModified and
        // the next update changes the existing row instead of inserting another one.
        setFlags(form, QStringLiteral("42"), {"xm_1_m"});
        QCOMPARE(form.rowStatus(1), Status::DataModified);
        QCOMPARE(form.update(), 1);
        QCOMPARE(sqlca().commit(), 0);
        QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
        QCOMPARE(stored(*source, QStringLiteral("42"), QStringLiteral("xm_t_m")), QStringLiteral("0"));
        QCOMPARE(stored(*source, QStringLiteral("42"), QStringLiteral("xm_1_m")), QStringLiteral("1"));
    }

    // A re-save of an unchanged row writes nothing and opens no transaction; a rolled-back change
    // leaves the table as it was and the row marked, so the next save repeats it.
    void resaveUnchangedAndRolledBackChange()
    {
        d_xmsz form;
        newRow(form, QStringLiteral("41"), {"xm_t_m"});
        QCOMPARE(form.update(), 1);
        QCOMPARE(sqlca().commit(), 0);
        // The unchanged row still reports 1, but the check after it shows that no other session
        // sees an open transaction.
        QCOMPARE(form.update(), 1);
        QVERIFY(!source->anotherSessionHoldsTransaction());
        QCOMPARE(sqlca().commit(), 0);

        setFlags(form, QStringLiteral("41"), {"xm_1_m"});
        // update(false) keeps the row marked, so after the rollback it is still DataModified and
        // the update at 465 writes it again.
        QCOMPARE(form.update(false), 1);
        QCOMPARE(sqlca().rollback(), 0);
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_t_m")), QStringLiteral("1"));
        QCOMPARE(form.rowStatus(1), Status::DataModified);
        QCOMPARE(form.update(), 1);
        QCOMPARE(sqlca().commit(), 0);
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_1_m")), QStringLiteral("1"));
        QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
    }

    void carriedColumnsSurviveEverySave()
    {
        // xm_58_m and xm_58_w are not among the thirteen flags. The form retrieves them, as the
        // next check shows, but never writes them.
        QVERIFY(source->exec(QStringLiteral("INSERT INTO xmsz (nj, xm_58_m, xm_58_w) VALUES ('43', 'a', 'b')")));
        d_xmsz form;
        QCOMPARE(form.retrieve(QStringLiteral("43")), 1L);
        QCOMPARE(form.getItemString(1, QStringLiteral("xm_58_m")), QStringLiteral("a"));
        // A second round repeats the save from a row that the first update already reset, with the
        // same result.
        for (int round = 0; round < 2; ++round) {
            setFlags(form, QStringLiteral("43"), {"xm_z_m"});
            form.setItem(1, QStringLiteral("xm_58_m"), QStringLiteral("z")); // carried, never written
            QCOMPARE(form.update(), 1);
            QCOMPARE(sqlca().commit(), 0);
            QCOMPARE(stored(*source, QStringLiteral("43"), QStringLiteral("xm_58_m")), QStringLiteral("a"));
            QCOMPARE(stored(*source, QStringLiteral("43"), QStringLiteral("xm_58_w")), QStringLiteral("b"));
        }
        // A new row leaves them to the table.
        d_xmsz fresh;
        newRow(fresh, QStringLiteral("44"), {});
        fresh.setItem(1, QStringLiteral("xm_58_w"), QStringLiteral("z"));
        QCOMPARE(fresh.update(), 1);
        QCOMPARE(sqlca().commit(), 0);
        // An insert leaves the carried column to the table too, so it stays NULL even though the
        // form held "z".
        QVERIFY(source->scalar(QStringLiteral("SELECT xm_58_w FROM xmsz WHERE nj = '44'")).isNull());
    }

    void valuesComeBackUnchanged()
    {
        // xm_t_w is the one flag column wide enough for blanks around its value.
        QVERIFY2(source->exec(
                     QStringLiteral("INSERT INTO xmsz (nj, xm_t_m, xm_t_w, xm_5_m) VALUES ('41', NULL, ' 1 ', '')")),
                 qPrintable(source->error()));
        d_xmsz form;
        QCOMPARE(form.retrieve(QStringLiteral("41")), 1L);
        // NULL and the empty string stay apart: a null QString for one, an empty non-null QString
        // for the other.
        QVERIFY(form.getItemString(1, QStringLiteral("xm_t_m")).isNull());
        QCOMPARE(form.getItemString(1, QStringLiteral("xm_t_w")), QStringLiteral(" 1 "));
        QCOMPARE(form.getItemString(1, QStringLiteral("xm_5_m")), QStringLiteral(""));
        QVERIFY(!form.getItemString(1, QStringLiteral("xm_5_m")).isNull());

        // And are written as given: NULL stays NULL, blanks stay.
        form.setItem(1, QStringLiteral("xm_z_m"), QString());
        // A trailing blank is stored as given, not trimmed.
        form.setItem(1, QStringLiteral("xm_t_w"), QStringLiteral("0 "));
        QCOMPARE(form.update(), 1);
        QCOMPARE(sqlca().commit(), 0);
        QVERIFY(source->scalar(QStringLiteral("SELECT xm_z_m FROM xmsz WHERE nj = '41'")).isNull());
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_t_w")), QStringLiteral("0 "));
    }

    void missingTableGivesMinusOne()
    {
        // cleanup() is called by hand to drop the schema-only source from init. The test then
        // connects to a source with no tables, and cleanup runs again after the test.
        cleanup();
        source = std::make_unique<TestDataSource>(TestDataSource::Empty);
        QCOMPARE(TestDataSource::connectSqlca(), 0L);
        d_xmsz form;
        // A missing table gives -1 and no rows, and lastError names the table.
        QCOMPARE(form.retrieve(QStringLiteral("41")), -1L);
        QCOMPARE(form.rowCount(), 0L);
        QVERIFY2(form.lastError().contains(QLatin1String("xmsz")), qPrintable(form.lastError()));
    }

    void updateWithoutResetKeepsTheRowNew()
    {
        d_xmsz form;
        newRow(form, QStringLiteral("41"), {});
        // update(false) writes but leaves the row NewModified. The commit comes before
        // resetUpdate, so a failed commit would leave the row marked for the next save.
        QCOMPARE(form.update(false), 1);
        QCOMPARE(form.rowStatus(1), Status::NewModified);
        QCOMPARE(sqlca().commit(), 0);
        form.resetUpdate();
        QCOMPARE(form.rowStatus(1), Status::NotModified);
    }

    // Another program removed the retrieved row: the row as the form holds it, the values it was
    // retrieved with and those set since, is stored as a new row; the carried columns get no value.
    void updateOfAVanishedRowStoresItAsNew()
    {
        QVERIFY(source->exec(QStringLiteral(
            "INSERT INTO xmsz (nj, xm_t_m, xm_5_m, xm_58_m, xm_58_w) VALUES ('41', '1', '1', 'p', 'q')")));
        d_xmsz form;
        QCOMPARE(form.retrieve(QStringLiteral("41")), 1L);
        // The row is deleted behind the form's back after the retrieve, while the form still holds
        // it.
        QVERIFY(source->exec(QStringLiteral("DELETE FROM xmsz")));
        form.setItem(1, QStringLiteral("xm_5_m"), QStringLiteral("0"));
        form.setItem(1, QStringLiteral("xm_z_w"), QStringLiteral("1"));
        QCOMPARE(form.update(), 1);
        QCOMPARE(form.rowStatus(1), Status::NotModified);
        QCOMPARE(sqlca().commit(), 0);
        QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_t_m")), QStringLiteral("1"));
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_5_m")), QStringLiteral("0"));
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_z_w")), QStringLiteral("1"));
        // xm_1_m had no value in the seeded row and was not set since, so the new row leaves it
        // NULL.
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_1_m")), QString());
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_58_m")), QString());

        // The next change changes that row.
        form.setItem(1, QStringLiteral("xm_1_m"), QStringLiteral("1"));
        // This update finds the row inserted just before and changes it; the count stays at 1.
        QCOMPARE(form.update(), 1);
        QCOMPARE(sqlca().commit(), 0);
        QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_1_m")), QStringLiteral("1"));
    }

    void refusedWriteKeepsTheRowAndARetrySaves()
    {
        d_xmsz form;
        newRow(form, QStringLiteral("41"), {"xm_l_w"});
        OtherSession other;
        // Another session holds a write lock on the table, so the form's write is refused with -1
        // and a message that mentions the lock.
        QVERIFY2(other.holdWriteLock(), qPrintable(other.error()));
        QCOMPARE(form.update(), -1);
        QVERIFY2(form.lastError().contains(QLatin1String("lock")), qPrintable(form.lastError()));
        // The refused write leaves the row NewModified, so the retry after the lock is released
        // still inserts it.
        QCOMPARE(form.rowStatus(1), Status::NewModified);
        // The failed transaction is rolled back before the retry.
        QCOMPARE(sqlca().rollback(), 0);
        QVERIFY(other.release());
        QCOMPARE(form.update(), 1);
        QCOMPARE(sqlca().commit(), 0);
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_l_w")), QStringLiteral("1"));
    }

    void failedCommitWritesNothingAndTheNextSaveDoes()
    {
        d_xmsz form;
        newRow(form, QStringLiteral("41"), {"xm_8_w"});
        OtherSession other;
        // The other session makes commits fail while the write itself still succeeds inside
        // sqlca's open transaction.
        QVERIFY2(other.refuseCommits(), qPrintable(other.error()));
        QCOMPARE(form.update(false), 1); // the write itself goes into the open transaction
        QCOMPARE(sqlca().commit(), -1);
        QVERIFY(other.release());
        // Nothing reached the table. Because update(false) kept the row NewModified, the second
        // update repeats the insert instead of treating the row as saved.
        QCOMPARE(source->count(QStringLiteral("xmsz")), 0);
        QCOMPARE(form.rowStatus(1), Status::NewModified);
        QCOMPARE(form.update(false), 1);
        QCOMPARE(sqlca().commit(), 0);
        // The status is reset only after a commit that succeeded.
        form.resetUpdate();
        QCOMPARE(source->count(QStringLiteral("xmsz")), 1);
        QCOMPARE(stored(*source, QStringLiteral("41"), QStringLiteral("xm_8_w")), QStringLiteral("1"));
    }

private:
    // This database is created in init() and destroyed in cleanup() after sqlca is disconnected.
    std::unique_ptr<TestDataSource> source;
};

// The tests open no windows, so no GUI application is created.
QTEST_GUILESS_MAIN(TestForm)
#include "test_d_xmsz.moc"
