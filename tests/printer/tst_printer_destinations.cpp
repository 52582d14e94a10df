// The default printer, made, read back and overridden by the environment, and the user's instances of a queue.

#include "printer_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <tuple>

class tst_printer_destinations : public PrinterTestCase {
    Q_OBJECT

private slots:
    void setDefaultReadBack();
    void setDefaultRefused();
    void environmentDefaultOverrides_data();
    void environmentDefaultOverrides();
    void ownDefaultKeptWhenTheEnvironmentNamesOne_data();
    void ownDefaultKeptWhenTheEnvironmentNamesOne();
    void failedDefaultLookupFailsTheRecord();
    void defaultDeviceEntry();
    void defaultPrinterFromEntry_data();
    void defaultPrinterFromEntry();
    void instancesAsTheToolWritesThem_data();
    void instancesAsTheToolWritesThem();
    void undefinedInstanceIsNoPrinter_data();
    void undefinedInstanceIsNoPrinter();
};

void tst_printer_destinations::setDefaultReadBack()
{
    n_printer object;
    QCOMPARE(object.of_getpbprinter(), QString());
    QCOMPARE(object.of_setdefault(kBeta), 1);
    QCOMPARE(object.of_getpbprinter(), kBeta);
    QCOMPARE(QPrinterInfo::defaultPrinterName(), kBeta);
    // The user's own folder, as libcups makes it: no one else may read it.
    constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(cups_.homePath() + QStringLiteral("/.cups")).permissions() & kOthers,
             QFileDevice::Permissions());
    QCOMPARE(object.of_getattribute(kBeta), kLocal | kIsDefault);
    QCOMPARE(object.of_setdefault(kBeta), 1); // already the default: stays so
    QCOMPARE(object.of_getattribute(kBeta), kLocal | kIsDefault);

    QCOMPARE(object.of_setpapersize(kBeta, 11, 0, 0), 1); // options of the old default survive the change
    QCOMPARE(object.of_setdefault(kAlpha), 1);
    QCOMPARE(object.of_getpbprinter(), kAlpha);
    QCOMPARE(QPrinterInfo::defaultPrinterName(), kAlpha);
    QCOMPARE(object.of_getattribute(kAlpha), kLocal | kShared | kIsDefault);
    QCOMPARE(object.of_getattribute(kBeta), kLocal);
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kBeta, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a5));

    QCOMPARE(object.of_setdefault(QStringLiteral("fm_none")), -1);
    QCOMPARE(object.of_getpbprinter(), kAlpha);
}

void tst_printer_destinations::setDefaultRefused()
{
    // The user's options file cannot be written: the change is refused and reported.
    QVERIFY(QDir().mkpath(cups_.userOptionsPath()));
    n_printer object;
    const int result = object.of_setdefault(kBeta);
    const QString after = object.of_getpbprinter();
    QVERIFY(QDir(cups_.userOptionsPath()).removeRecursively());
    QCOMPARE(result, -1);
    QCOMPARE(after, QString());
}

void tst_printer_destinations::environmentDefaultOverrides_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("defaultAfter");
    QTest::addColumn<QString>("options");

    // The user's programs take LPDEST, or else PRINTER, over the stored default: storing another one would
    // change nothing they see.
    QTest::newRow("LPDEST names another printer")
        << QByteArray("LPDEST") << QByteArray("fm_alpha") << 0 << kAlpha << "";
    QTest::newRow("PRINTER names another printer")
        << QByteArray("PRINTER") << QByteArray("fm_alpha") << 0 << kAlpha << "";
    QTest::newRow("LPDEST names this printer")
        << QByteArray("LPDEST") << QByteArray("fm_beta") << 1 << kBeta << "Default fm_beta\n";
    QTest::newRow("PRINTER lp names no printer")
        << QByteArray("PRINTER") << QByteArray("lp") << 1 << kBeta << "Default fm_beta\n";
    // Set but empty, either names no printer, and libcups then gives the user's programs no default at all.
    QTest::newRow("LPDEST set but empty") << QByteArray("LPDEST") << QByteArray("") << 0 << ""
                                          << "";
    QTest::newRow("PRINTER set but empty") << QByteArray("PRINTER") << QByteArray("") << 0 << ""
                                           << "";
}

void tst_printer_destinations::environmentDefaultOverrides()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(int, result);
    const EnvironmentVariable environment(variable.constData(), value);
    n_printer object;
    QTEST(object.of_setdefault(kBeta), "result");
    QTEST(object.of_getpbprinter(), "defaultAfter");
    QTEST(userOptions(), "options");

    // The dialogs report the same: their choice is applied only when the printer became the default.
    QFile::remove(cups_.userOptionsPath());
    TestPlatform platform;
    platform.printDialog = choosing(kBeta, devMode(n_printer::dmpaper_a5, 1480, 2100, n_printer::dmorient_portrait));
    n_printer dialogs(platform);
    QCOMPARE(dialogs.of_printsetup(nullptr), result);
    QTEST(dialogs.of_getpbprinter(), "defaultAfter");
}

void tst_printer_destinations::ownDefaultKeptWhenTheEnvironmentNamesOne_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("before"); // the user's options file
    QTest::addColumn<QString>("after");  // once a paper is set on another printer

    // libcups marks the printer the environment names as the default (none, when the user's own Default line
    // names it too) and writes that mark back as the user's Default line: the user's own line stays as it was.
    QTest::newRow("LPDEST names another printer")
        << QByteArray("LPDEST") << QByteArray("fm_beta") << "Default fm_alpha\n"
        << "Default fm_alpha\nDest fm_photo media=iso_a4_210x297mm\n";
    QTest::newRow("LPDEST names the stored default")
        << QByteArray("LPDEST") << QByteArray("fm_beta") << "Default fm_beta\n"
        << "Default fm_beta\nDest fm_photo media=iso_a4_210x297mm\n";
    QTest::newRow("PRINTER names another printer")
        << QByteArray("PRINTER") << QByteArray("fm_beta") << "Default fm_alpha sides=two-sided-long-edge\n"
        << "Default fm_alpha sides=two-sided-long-edge\nDest fm_photo media=iso_a4_210x297mm\n";
    QTest::newRow("LPDEST names a printer, no Default line")
        << QByteArray("LPDEST") << QByteArray("fm_beta") << "Dest fm_alpha print-quality=5\n"
        << "Dest fm_alpha print-quality=5\nDest fm_photo media=iso_a4_210x297mm\n";
}

void tst_printer_destinations::ownDefaultKeptWhenTheEnvironmentNamesOne()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, before);
    writeUserOptions(before);
    const EnvironmentVariable environment(variable.constData(), value);
    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    QTEST(userOptions(), "after");
    QCOMPARE(object.of_getpbprinter(), kBeta); // the environment's printer stays the one in effect
}

void tst_printer_destinations::failedDefaultLookupFailsTheRecord()
{
    // The scheduler goes away between the open and the record, and what takes its place closes every connection
    // before answering: the default bit cannot be known, so the record is not read.
    n_printer direct;
    QCOMPARE(direct.of_setdefault(kAlpha), 1);
    QCOMPARE(direct.of_getattribute(kAlpha), kLocal | kShared | kIsDefault);
    TestPlatform platform;
    std::optional<ClosingSocket> closing;
    platform.afterOpen = [&] {
        if (cups_.stop())
            closing.emplace(cups_.socketPath());
    };
    n_printer object(platform);
    const qint64 attributes = object.of_getattribute(kAlpha);
    const bool replaced = closing && closing->isValid();
    closing.reset();
    QVERIFY2(cups_.start(), qPrintable(cups_.error()));
    QVERIFY(replaced);
    QCOMPARE(attributes, qint64(-1));
    QCOMPARE(direct.of_getattribute(kAlpha), kLocal | kShared | kIsDefault);
}

void tst_printer_destinations::defaultDeviceEntry()
{
    printer::CupsPlatform platform;
    QCOMPARE(platform.profileString("windows", "device", "none"), QStringLiteral("none"));
    n_printer object;
    QCOMPARE(object.of_setdefault(kRaw), 1);
    QCOMPARE(platform.profileString("windows", "device", QString()),
             QStringLiteral("fm_raw,Local Raw Printer,file:///dev/null"));
    QCOMPARE(platform.profileString("windows", "spooler", "none"), QStringLiteral("none"));
    QCOMPARE(object.of_getpbprinter(), kRaw);
}

void tst_printer_destinations::defaultPrinterFromEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::newRow("name, driver and port") << "fm_alpha,Generic PostScript Printer,file:///dev/null" << kAlpha;
    QTest::newRow("no entry") << ""
                              << "";
    QTest::newRow("entry without a comma") << "fm_beta" << kBeta;
    QTest::newRow("entry beginning with a comma") << ",driver,port"
                                                  << "";
    QTest::newRow("name with a comma is cut at it") << "fm,comma,driver,port"
                                                    << "fm";
}

void tst_printer_destinations::defaultPrinterFromEntry()
{
    QFETCH(QString, entry);
    TestPlatform platform;
    platform.deviceEntry = entry;
    n_printer object(platform);
    QTEST(object.of_getpbprinter(), "name");
}

void tst_printer_destinations::instancesAsTheToolWritesThem_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("tool"); // the same change by the lpoptions tool

    QTest::newRow("paper of an instance")
        << Change([](n_printer &o) { return QString::number(o.of_setpapersize("fm_photo/inst", 9, 0, 0)); })
        << QStringList{"-p", "fm_photo/inst", "-o", "media=iso_a4_210x297mm"};
    QTest::newRow("orientation of an instance") << Change([](n_printer &o) {
        QVariant landscape(2);
        int unused = 0;
        return QString::number(o.of_printer("fm_photo/inst", 103, landscape, unused, unused, unused));
    }) << QStringList{"-p", "fm_photo/inst", "-o", "orientation-requested=4"};
    QTest::newRow("instance made the default")
        << Change([](n_printer &o) { return QString::number(o.of_setdefault("fm_photo/inst")); })
        << QStringList{"-d", "fm_photo/inst"};
}

void tst_printer_destinations::instancesAsTheToolWritesThem()
{
    // An instance is named as CUPS names it, "queue/instance", and has settings of its own.
    QFETCH(Change, change);
    QFETCH(QStringList, tool);
    const QTemporaryDir toolHome(cups_.homePath() + QStringLiteral("/../tool-XXXXXX"));
    const QString toolOptions = toolHome.path() + QStringLiteral("/.cups/lpoptions");
    QVERIFY(toolHome.isValid() && QDir().mkpath(QFileInfo(toolOptions).path()));
    writeUserOptions(QStringLiteral("Default fm_alpha\nDest fm_photo/inst copies=3 media=na_letter_8.5x11in\n"));
    QVERIFY(QFile::copy(cups_.userOptionsPath(), toolOptions));

    n_printer object;
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(QStringLiteral("fm_photo/inst"), paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_letter));
    QCOMPARE(object.of_getdrivername(QStringLiteral("fm_photo/inst")), object.of_getdrivername(kPhoto));
    QCOMPARE(change(object), QStringLiteral("1"));
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"), tool, toolHome.path()), qPrintable(cups_.error()));
    QFile toolFile(toolOptions);
    QVERIFY(toolFile.open(QIODevice::ReadOnly));
    QCOMPARE(userOptions(), QString::fromUtf8(toolFile.readAll()));
    // The queue itself keeps its own.
    QCOMPARE(object.of_getpapersize(kPhoto, paper, width, length), 1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(256, 889, 1270));
}

void tst_printer_destinations::undefinedInstanceIsNoPrinter_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("instance the options do not define") << "fm_photo/none";
    QTest::newRow("empty instance") << "fm_photo/";
    QTest::newRow("instance of no queue") << "/inst";
}

void tst_printer_destinations::undefinedInstanceIsNoPrinter()
{
    QFETCH(QString, name);
    const QString before = QStringLiteral("Dest fm_photo/inst copies=3\n");
    writeUserOptions(before);
    n_printer object;
    QCOMPARE(object.of_getdrivername(name), QString());
    QCOMPARE(object.of_getattribute(name), qint64(-1));
    QCOMPARE(object.of_direct(name, QString()), -1);
    QCOMPARE(object.of_setpapersize(name, n_printer::dmpaper_a4, 0, 0), -1);
    QCOMPARE(object.of_setdefault(name), -1);
    QCOMPARE(userOptions(), before);
}

QTEST_MAIN(tst_printer_destinations)
#include "tst_printer_destinations.moc"
