// The printer object's list of printers, its records of a queue and its own functions, against a private CUPS
// scheduler.

#include "printer_fixture.h"

#include <cups/cups.h>

#include <QFile>
#include <QtTest>

// Status bits of the printer record.
constexpr qint32 kPaused = 0x1;
// With both kPaused and kNotAvailable set, the combined status is 0x1001, which is what the
// "stopped and rejecting" row expects.
constexpr qint32 kNotAvailable = 0x1000;

// QtTest runs private slots in the order they are declared. So every slot before
// emptySpoolerListsNothing sees the five queues kAlpha, kBeta, kGroup, kPhoto and kRaw.
class tst_printer_object : public PrinterTestCase {
    Q_OBJECT

private slots:
    void printerListInSpoolerOrder();
    void printerListKeepsEntriesBehindTheCount();
    void unreachableScheduler();
    void queueRecords_data();
    void queueRecords();
    void queueStates_data();
    void queueStates();
    void namesAreCaseInsensitive();
    void attributeWithHighBitIsNotWrapped();
    void directNeedsAPrinterThatOpens_data();
    void directNeedsAPrinterThatOpens();
    void stringFromBlob_data();
    void stringFromBlob();

    // Last: removes the queues.
    void emptySpoolerListsNothing();
};

void tst_printer_object::printerListInSpoolerOrder()
{
    n_printer object;
    QStringList list;
    // of_getprinterlist returns how many names it wrote, and the list must follow the scheduler's
    // order.
    QCOMPARE(object.of_getprinterlist(list), 5);
    QCOMPARE(list, (QStringList{kAlpha, kBeta, kGroup, kPhoto, kRaw}));
}

void tst_printer_object::printerListKeepsEntriesBehindTheCount()
{
    n_printer object;
    // The list starts with seven entries. Only the first five are overwritten, and "six" and
    // "seven" stay, so a caller must trust the returned count rather than the list's size.
    QStringList list{"one", "two", "three", "four", "five", "six", "seven"};
    QCOMPARE(object.of_getprinterlist(list), 5);
    QCOMPARE(list, (QStringList{kAlpha, kBeta, kGroup, kPhoto, kRaw, "six", "seven"}));
}

void tst_printer_object::unreachableScheduler()
{
    n_printer object;
    // This socket path in the private home has no scheduler listening on it, so every call below
    // fails to connect.
    const QByteArray nowhere = QFile::encodeName(cups_.homePath() + QStringLiteral("/no-scheduler.sock"));
    cupsSetServer(nowhere.constData());
    QStringList list{"kept"};
    const int count = object.of_getprinterlist(list);
    const int direct = object.of_direct(kAlpha, QString());
    const QString driver = object.of_getdrivername(kAlpha);
    // cupsSetServer is process-wide, so it is restored before any QCOMPARE. A failing QCOMPARE
    // returns from the slot and would otherwise leave later slots pointed at nowhere.
    cupsSetServer(QFile::encodeName(cups_.socketPath()).constData());

    QCOMPARE(count, -1);
    // A failed listing leaves the caller's list untouched.
    QCOMPARE(list, QStringList{"kept"});
    QCOMPARE(direct, -1);
    QCOMPARE(driver, QString());
    QCOMPARE(object.of_getprinterlist(list), 5); // reachable again
}

void tst_printer_object::queueRecords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("port");
    QTest::addColumn<qint32>("status");
    QTest::addColumn<qint64>("attributes");

    QTest::newRow("generic driver, shared") << kAlpha << kGeneric << kNullDevice << 0 << (kLocal | kShared);
    QTest::newRow("generic driver, not shared") << kBeta << kGeneric << kNullDevice << 0 << kLocal;
    QTest::newRow("raw queue") << kRaw << QStringLiteral("Local Raw Printer") << kNullDevice << 0
                               << (kLocal | kShared | n_printer::printer_attribute_raw_only);
    QTest::newRow("class of two queues") << kGroup << QStringLiteral("Local Printer Class") << kNullDevice << 0
                                         << (kLocal | kShared);
    // For an unknown or empty name, the number getters give -1 and the text getters give empty
    // strings.
    QTest::newRow("no such printer") << QStringLiteral("fm_none") << QString() << QString() << -1 << qint64(-1);
    QTest::newRow("empty name") << QString() << QString() << QString() << -1 << qint64(-1);
}

void tst_printer_object::queueRecords()
{
    QFETCH(QString, name);
    n_printer object;
    // QTEST compares each result with the named column of the current row.
    QTEST(object.of_getdrivername(name), "driver");
    QTEST(object.of_getportname(name), "port");
    QTEST(object.of_getstatus(name), "status");
    QTEST(object.of_getattribute(name), "attributes");
}

void tst_printer_object::queueStates_data()
{
    QTest::addColumn<QStringList>("stop");
    QTest::addColumn<QStringList>("resume");
    QTest::addColumn<qint32>("status");

    // A stopped queue keeps taking jobs and holds them; a rejecting one prints what it has and takes none.
    QTest::newRow("stopped is paused") << QStringList{"cupsdisable"} << QStringList{"cupsenable"} << kPaused;
    QTest::newRow("rejecting takes no job") << QStringList{"cupsreject"} << QStringList{"cupsaccept"} << kNotAvailable;
    QTest::newRow("stopped and rejecting") << QStringList{"cupsdisable", "cupsreject"}
                                           << QStringList{"cupsenable", "cupsaccept"} << (kPaused | kNotAvailable);
}

void tst_printer_object::queueStates()
{
    QFETCH(QStringList, stop);
    QFETCH(QStringList, resume);
    n_printer object;
    // The stop tools run on kBeta in order, so the third row ends with the queue both disabled and
    // rejecting.
    for (const QString &tool : stop)
        QVERIFY2(cups_.run(tool, {kBeta}), qPrintable(cups_.error()));
    // Status and attributes are captured while the queue is stopped. The queue is then resumed
    // before any comparison, so a failed check cannot leave kBeta stopped for later slots.
    const qint32 status = object.of_getstatus(kBeta);
    const qint64 attributes = object.of_getattribute(kBeta);
    for (const QString &tool : resume)
        QVERIFY2(cups_.run(tool, {kBeta}), qPrintable(cups_.error()));

    QTEST(status, "status");
    QCOMPARE(attributes, kLocal); // neither is a printer used offline
    // After cupsenable and cupsaccept, the status returns to 0.
    QCOMPARE(object.of_getstatus(kBeta), 0);
}

void tst_printer_object::namesAreCaseInsensitive()
{
    // The scheduler takes any case; what is stored carries the queue's own name, so every program sees it.
    n_printer object;
    // "FM_BETA" reaches the scheduler, which matches it to fm_beta.
    const QString upper = kBeta.toUpper();
    QCOMPARE(object.of_getdrivername(upper), kGeneric);
    QCOMPARE(object.of_setdefault(upper), 1);
    QCOMPARE(object.of_setpapersize(upper, n_printer::dmpaper_a5, 0, 0), 1);
    // The line written to the user's options carries the lower-case queue name, even though the
    // call used upper case.
    QCOMPARE(userOptions(), QStringLiteral("Default fm_beta media=iso_a5_148x210mm\n"));
    QCOMPARE(object.of_getattribute(upper), kLocal | kIsDefault);
    QCOMPARE(object.of_getattribute(kBeta), kLocal | kIsDefault);
    // The default printer comes back in the queue's own case.
    QCOMPARE(object.of_getpbprinter(), kBeta);
    // lpoptions -p reads the same options file, which confirms the media setting from outside the
    // object.
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), kBeta}), qPrintable(cups_.error()));
    QVERIFY2(cups_.output().contains(QStringLiteral("media=iso_a5_148x210mm")), qPrintable(cups_.output()));
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(upper, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a5));
}

void tst_printer_object::attributeWithHighBitIsNotWrapped()
{
    TestPlatform platform;
    // 0x8000 is the top bit of a 16-bit value, and 0x10000 lies above it. The expected result
    // keeps both: kLocal | kShared | 0x18000.
    platform.extraAttributes = 0x8000 | 0x10000;
    n_printer object(platform);
    QCOMPARE(object.of_getattribute(kAlpha), kLocal | kShared | 0x8000 | 0x10000);
    // Extra attributes on the platform do not turn an unknown printer into a found one.
    QCOMPARE(object.of_getattribute(QStringLiteral("fm_none")), qint64(-1));
}

void tst_printer_object::directNeedsAPrinterThatOpens_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::newRow("queue with driver") << kAlpha << 1;
    // A raw queue opens like any other, so of_direct gives 1 for it.
    QTest::newRow("raw queue") << kRaw << 1;
    QTest::newRow("no such printer") << QStringLiteral("fm_none") << -1;
    QTest::newRow("empty name") << QString() << -1;
}

void tst_printer_object::directNeedsAPrinterThatOpens()
{
    QFETCH(QString, name);
    n_printer object;
    // The second argument has no effect on the result in any row.
    QTEST(object.of_direct(name, QStringLiteral("ignored")), "result");
}

void tst_printer_object::stringFromBlob_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");

    // Offsets here start at 1. Offset 1 reads from byte 0 up to the NUL, giving "ab". Offset 4
    // reads from byte 3, giving "cd". Offset 3 lands on the NUL and gives "".
    const QByteArray five("ab\0cd", 5);
    QTest::newRow("offset 1: first two letters") << five << 1 << "ab";
    QTest::newRow("offset 2: inside the first text") << five << 2 << "b";
    QTest::newRow("offset 3: at the NUL byte") << five << 3 << "";
    QTest::newRow("offset 4: last two letters") << five << 4 << "cd";
    QTest::newRow("offset 6: beyond the end") << five << 6 << "";
    // Offset 0, a negative offset and an offset past the end all yield an empty string, not an
    // error.
    QTest::newRow("offset 0") << five << 0 << "";
    QTest::newRow("negative offset") << five << -1 << "";
    QTest::newRow("empty buffer") << QByteArray() << 1 << "";
    // Three bytes followed by a NUL come back as the single character the row expects.
    QTest::newRow("double-byte text passes through") << QByteArray("\xe5\xad\xa6\0x", 5) << 1 << "学";
    const QByteArray names = printer::makeDevNames(kGeneric, kAlpha, kNullDevice, true);
    // Bytes 2 and 4 of the block give where the device and output names start. Adding 1 converts
    // them to the 1-based offsets of_getstringfromblob takes.
    QTest::newRow("device name of a device-names block") << names << int(names.at(2)) + 1 << kAlpha;
    QTest::newRow("output of a device-names block") << names << int(names.at(4)) + 1 << kNullDevice;
}

void tst_printer_object::stringFromBlob()
{
    QFETCH(QByteArray, source);
    QFETCH(int, offset);
    n_printer object;
    QTEST(object.of_getstringfromblob(source, offset), "text");
}

void tst_printer_object::emptySpoolerListsNothing()
{
    // lpadmin -x deletes each queue, so this slot must stay last.
    for (const QString &name : {kGroup, kAlpha, kBeta, kRaw, kPhoto})
        QVERIFY2(cups_.run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}), qPrintable(cups_.error()));
    n_printer object;
    QStringList list{"kept"};
    // With no queues, the count is 0 and the list keeps its "kept" entry.
    QCOMPARE(object.of_getprinterlist(list), 0);
    QCOMPARE(list, QStringList{"kept"});
    // With no queues left, there is no default printer to report.
    QCOMPARE(object.of_getpbprinter(), QString());
}

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included here.
QTEST_MAIN(tst_printer_object)
#include "tst_printer_object.moc"
