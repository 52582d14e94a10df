// The print and page-setup dialogs: the printer and settings they start on and show, and what their OK stores.

#include "printer_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace {

// A dialog that is answered at once ends within this time.
constexpr qint64 kAnsweredDialogMs = 5000;

// The print dialog once it is on screen.
QPrintDialog *shownPrintDialog(QWidget *modal)
{
    // The cast is null for any other modal, such as the Properties dialog or a message box, so the
    // polling callbacks that use this helper return false and wait for a later tick.
    auto *dialog = qobject_cast<QPrintDialog *>(modal);
    // A print dialog that is not visible counts as not shown yet, so nothing is read from or
    // pressed on it before it is on screen.
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The page settings a dialog offers, of the paper, the orientation, the margins and pages per sheet.
QStringList pageSettingsOffered(const QWidget &dialog)
{
    // Names are kept in the loop's fixed order, so callers can compare the result with a
    // QStringList literal; topMargin stands for the margin boxes as a group.
    QStringList offered;
    // isVisibleTo checks visibility only up to the dialog. For a page setup dialog whose
    // pages-per-sheet combo is hidden, the result is {"pageSizeCombo", "landscape", "topMargin"}.
    for (const char *name : {"pageSizeCombo", "landscape", "topMargin", "pagesPerSheetCombo"})
        if (const auto *widget = dialog.findChild<QWidget *>(QLatin1String(name));
            widget && widget->isVisibleTo(&dialog))
            offered << QLatin1String(name);
    return offered;
}

// Answers the modal dialogs as they come up: handle gets the open modal dialog every 50 ms until it returns true.
// Past the deadline every open dialog is cancelled, so that no test is left waiting in one.
std::unique_ptr<QTimer> answerDialogs(std::function<bool(QWidget *)> handle)
{
    // The caller owns the timer. Holding the returned pointer in a local keeps the answering alive
    // for the whole test, and destroying it stops the polling.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(50);
    // The timer is also the connection's context object, so the lambda is disconnected when the
    // timer is destroyed and never uses the raw pointer after that.
    QTimer *ticking = timer.get();
    // The deadline is built when the connection is made, so the 15 s budget counts from the call
    // to answerDialogs and not from the first tick.
    QObject::connect(ticking, &QTimer::timeout, ticking,
                     [ticking, handle = std::move(handle), deadline = QDeadlineTimer(15000)] {
                         // Once the deadline has passed, handle is no longer called. Each tick
                         // rejects every visible top-level dialog, and the timer keeps running, so
                         // a dialog that appears later is closed as well.
                         if (deadline.hasExpired()) {
                             for (QWidget *widget : QApplication::topLevelWidgets())
                                 if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                                     QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                             return;
                         }
                         // activeModalWidget is the topmost modal, so while the Properties dialog
                         // is open over the print dialog, handle is given the Properties dialog.
                         QWidget *modal = QApplication::activeModalWidget();
                         // A false return keeps the timer ticking. This lets one callback answer a
                         // sequence of dialogs, for example the print dialog, then its Properties,
                         // then the print dialog again.
                         if (modal && modal->isVisible() && handle(modal))
                             ticking->stop();
                     });
    // The timer starts before the dialog is opened. The dialog's exec runs an event loop, so the
    // ticks arrive while the call under test is blocked inside it.
    ticking->start();
    return timer;
}

// The slot is queued, so it runs from the event loop after the current callback has returned. A
// click that opens a nested modal exec therefore does not run inside the timer tick that asked for
// it.
void pressLater(QWidget *dialog, const char *slot) { QMetaObject::invokeMethod(dialog, slot, Qt::QueuedConnection); }

// The paper a page-settings pane shows, as its Windows number: "9" for A4, "256" for a size without one.
QString paperShownBy(const QWidget &pane)
{
    // The combo's current item carries the QPageSize. A dialog with no such combo, or an item
    // without a size, is reported as "none".
    const auto *sizes = pane.findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
    if (!sizes || !sizes->currentData().canConvert<QPageSize>())
        return QStringLiteral("none");
    const QPageSize size = sizes->currentData().value<QPageSize>();
    // A custom size is reported as 256, the number n_printer uses for user sizes (as checked at
    // 181). For example, a custom 120 x 180 mm page gives "256".
    return QString::number(size.id() == QPageSize::Custom ? 256 : size.windowsId());
}

} // namespace

using Touch = std::function<void(QPrintDialog &)>;
// Registering the alias with the meta-type system lets it serve as a QTest data column in
// switchedPrinterShowsAndKeepsItsSettings_data.
Q_DECLARE_METATYPE(Touch)

class tst_printer_dialogs : public PrinterTestCase {
    Q_OBJECT

private slots:
    // Each slot ending in _data supplies the rows for the slot of the same name; QFETCH and QTEST
    // read the columns it declares.
    void dialogsStartOnThePrinterInEffect_data();
    void dialogsStartOnThePrinterInEffect();
    void printSetupOkStoresAndMakesDefault();
    void printSetupCancelAppliesNothing();
    void printSetupOkWithoutChoiceAppliesNothing_data();
    void printSetupOkWithoutChoiceAppliesNothing();
    void printSetupRefusedSettingsReported_data();
    void printSetupRefusedSettingsReported();
    void defaultOverriddenChangesNothing_data();
    void defaultOverriddenChangesNothing();
    void printSetupRefusedDefaultReported();
    void pageSetupMarginsInOrder();
    void pageSetupCancelKeepsMargins();
    void pageSetupMarginsReturnedWhenNotApplied_data();
    void pageSetupMarginsReturnedWhenNotApplied();
    void realPrintDialogAccepted_data();
    void realPrintDialogAccepted();
    void realPrintDialogStoresJobChoices();
    void realPageSetupDialogAccepted();
    void switchedPrinterShowsAndKeepsItsSettings_data();
    void switchedPrinterShowsAndKeepsItsSettings();
    void dialogsOfferOnlyWhatIsStored();
    void unchangedOkKeepsWhatCupsApplies_data();
    void unchangedOkKeepsWhatCupsApplies();
    void pageSetupStoresWhatItShows_data();
    void pageSetupStoresWhatItShows();
    void dialogsKeepTheDefaultInstance_data();
    void dialogsKeepTheDefaultInstance();
    void printDialogOffersNoPageRanges();
    void queueWithoutSettingsChosenInTheDialog_data();
    void queueWithoutSettingsChosenInTheDialog();
};

void tst_printer_dialogs::dialogsStartOnThePrinterInEffect_data()
{
    // pageSetup chooses which of the two dialog calls the test runs against the same printer
    // setup.
    QTest::addColumn<bool>("pageSetup");
    QTest::newRow("print dialog") << false;
    QTest::newRow("page setup") << true;
}

void tst_printer_dialogs::dialogsStartOnThePrinterInEffect()
{
    // The environment and the user's own Default line name the same printer: libcups marks none as the default,
    // yet that printer is the one in effect, and the dialogs start on it.
    QFETCH(bool, pageSetup);
    // The user's own options file is written with a Default line before any n_printer is created.
    writeUserOptions(QStringLiteral("Default fm_beta\n"));
    // The object is a named local, so the variable stays set while the dialog runs.
    const EnvironmentVariable environment("LPDEST", "fm_beta");
    QString shownOn;
    // The callback returns false until the modal is visible, and then records the printer
    // whichever of the two dialog types came up is bound to.
    const auto answer = acceptModalDialogLater([&shownOn](QWidget *modal) {
        if (!modal->isVisible())
            return false;
        if (auto *dialog = qobject_cast<QPrintDialog *>(modal))
            shownOn = dialog->printer()->printerName();
        else if (auto *setup = qobject_cast<QPageSetupDialog *>(modal))
            shownOn = setup->printer()->printerName();
        return true;
    });
    // This object is built without a TestPlatform, unlike the scripted tests below, so a real Qt
    // dialog is shown and can be inspected.
    n_printer object;
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    // A null parent window is passed to both calls; only the return code and the side effects are
    // checked.
    const int result = pageSetup ? object.of_pagesetup(nullptr, left, right, top, bottom)
                                 : object.of_printsetup(nullptr);
    QCOMPARE(shownOn, kBeta);
    QCOMPARE(result, 1);
    // OK without a change leaves the options file exactly as it was written at the start of the
    // test.
    QCOMPARE(userOptions(), QStringLiteral("Default fm_beta\n"));
}

void tst_printer_dialogs::printSetupOkStoresAndMakesDefault()
{
    // The TestPlatform replaces the dialog with a script that fills the dialog record directly.
    TestPlatform platform;
    // The script answers with an A5 landscape device mode whose size, 1480 x 2100, is in tenths of
    // a millimetre (148 x 210 mm).
    platform.printDialog = choosing(kBeta, devMode(n_printer::dmpaper_a5, 1480, 2100, n_printer::dmorient_landscape));
    n_printer object(platform);
    // A return of 1 means the choice was applied: the settings were stored and the printer was
    // made the default.
    QCOMPARE(object.of_printsetup(nullptr), 1);

    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kBeta, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a5));
    QVariant orientation;
    // of_printer, with the selector used here, fills orientation, which must come back as
    // landscape.
    QCOMPARE(object.of_printer(kBeta, 7, orientation, paper, width, length), 1);
    QCOMPARE(orientation.toUInt(), n_printer::dmorient_landscape);
    // Accepting the dialog also made the chosen printer the default.
    QCOMPARE(object.of_getpbprinter(), kBeta);

    // A user size chosen in the dialog is stored with its width and length.
    platform.printDialog = choosing(kAlpha, devMode(n_printer::dmpaper_user, 1200, 1800, n_printer::dmorient_portrait));
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(256, 1200, 1800));
    QCOMPARE(object.of_getpbprinter(), kAlpha);
}

void tst_printer_dialogs::printSetupCancelAppliesNothing()
{
    TestPlatform platform;
    bool asked = false;
    // The script records that it was called and then answers false, which is how a cancelled
    // dialog is reported.
    platform.printDialog = [&asked](printer::PrintDlg &record) {
        asked = true;
        // The dialog is asked for printer settings only: no selection, no page numbers, no file.
        return record.flags == 0x8002C && false;
    };
    n_printer object(platform);
    // A cancel returns -1. It writes no options file and sets no default.
    QCOMPARE(object.of_printsetup(nullptr), -1);
    // This proves that the -1 came from the dialog's answer and not from a failure before the
    // dialog was reached.
    QVERIFY(asked);
    QCOMPARE(userOptions(), QString());
    QCOMPARE(object.of_getpbprinter(), QString());
}

void tst_printer_dialogs::printSetupOkWithoutChoiceAppliesNothing_data()
{
    QTest::addColumn<bool>("withPrinter");
    QTest::addColumn<bool>("withSettings");
    QTest::addColumn<QByteArray>("names");
    // Each row leaves out part of the choice, or gives a device-names block that cannot be read;
    // the last row builds a block whose device name is empty.
    QTest::newRow("no printer") << false << true << QByteArray();
    QTest::newRow("no settings") << true << false << QByteArray();
    QTest::newRow("neither") << false << false << QByteArray();
    QTest::newRow("device-names block too short") << true << true << QByteArray("\x08\0", 2);
    QTest::newRow("device offset past the block") << true << true << QByteArray("\x08\0\x40\0\x08\0\0\0", 8);
    QTest::newRow("empty device name") << true << true
                                       << printer::makeDevNames(kGeneric, QString(), kNullDevice, false);
}

void tst_printer_dialogs::printSetupOkWithoutChoiceAppliesNothing()
{
    QFETCH(bool, withPrinter);
    QFETCH(bool, withSettings);
    QFETCH(QByteArray, names);
    TestPlatform platform;
    // The lambda captures the row's values by reference; they outlive the call made at 229.
    platform.printDialog = [&](printer::PrintDlg &record) {
        if (withPrinter)
            record.hDevNames = names.isNull() ? printer::makeDevNames(kGeneric, kBeta, kNullDevice, false) : names;
        if (withSettings)
            record.hDevMode = devMode(n_printer::dmpaper_a5, 1480, 2100, n_printer::dmorient_landscape);
        // The dialog always answers OK, so every result comes from what the record holds.
        return true;
    };
    n_printer object(platform);
    // OK without a usable printer and settings gives kDialogNotApplied, which is distinct from
    // both 1 and -1, and nothing is stored or made the default.
    QCOMPARE(object.of_printsetup(nullptr), n_printer::kDialogNotApplied);
    QCOMPARE(userOptions(), QString());
    QCOMPARE(object.of_getpbprinter(), QString());
}

void tst_printer_dialogs::printSetupRefusedSettingsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("paper");
    // A printer that refuses the settings is not made the default either: nothing changes.
    QTest::newRow("paper not among the driver's") << kBeta << int(n_printer::dmpaper_a3);
    QTest::newRow("raw queue takes no paper settings") << kRaw << int(n_printer::dmpaper_a4);
    QTest::newRow("printer the spooler does not know") << QStringLiteral("fm_none") << int(n_printer::dmpaper_a4);
}

void tst_printer_dialogs::printSetupRefusedSettingsReported()
{
    QFETCH(QString, name);
    QFETCH(int, paper);
    TestPlatform platform;
    // The paper arrives as an int from the data column and is narrowed to the device mode's 16-bit
    // field.
    platform.printDialog = choosing(name, devMode(std::uint16_t(paper), 2970, 4200, n_printer::dmorient_landscape));
    n_printer object(platform);
    // A refused choice is reported as not applied, and neither the default nor the options file
    // changes.
    QCOMPARE(object.of_printsetup(nullptr), n_printer::kDialogNotApplied);
    QCOMPARE(object.of_getpbprinter(), QString());
    QCOMPARE(userOptions(), QString());
}

void tst_printer_dialogs::defaultOverriddenChangesNothing_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    // The user's programs would go on taking the environment's default: the choice is not applied, and the chosen
    // printer's settings are not stored either.
    QTest::newRow("LPDEST names another printer") << QByteArray("LPDEST") << QByteArray("fm_alpha");
    QTest::newRow("PRINTER names another printer") << QByteArray("PRINTER") << QByteArray("fm_alpha");
    // An empty LPDEST still counts as set. This row checks that an empty value also blocks the
    // choice.
    QTest::newRow("LPDEST set but empty") << QByteArray("LPDEST") << QByteArray("");
}

void tst_printer_dialogs::defaultOverriddenChangesNothing()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    const EnvironmentVariable environment(variable.constData(), value);
    TestPlatform platform;
    platform.printDialog = choosing(kBeta, devMode(n_printer::dmpaper_a5, 1480, 2100, n_printer::dmorient_landscape));
    // The page dialog reuses the print-dialog script. It runs the script on a fresh PrintDlg and
    // copies the device records across, so both dialogs return the same kBeta choice.
    platform.pageDialog = [&platform](printer::PageSetupDlg &record) {
        printer::PrintDlg print;
        const bool ok = platform.printDialog(print);
        record.hDevMode = print.hDevMode;
        record.hDevNames = print.hDevNames;
        return ok;
    };
    // platform is captured by reference and outlives the object, so both calls reach the same
    // scripts.
    n_printer object(platform);
    QCOMPARE(object.of_printsetup(nullptr), n_printer::kDialogNotApplied);
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), n_printer::kDialogNotApplied);
    // Neither dialog wrote the options file, so the chosen printer's settings were not stored.
    QCOMPARE(userOptions(), QString());
}

void tst_printer_dialogs::printSetupRefusedDefaultReported()
{
    // The settings are stored, but the spooler refuses the default-printer change.
    TestPlatform platform;
    // The platform is told to fail the default-printer change, while storing the settings still
    // succeeds.
    platform.setPrinterFails = true;
    platform.printDialog = choosing(kBeta, devMode(n_printer::dmpaper_a5, 1480, 2100, n_printer::dmorient_landscape));
    n_printer object(platform);
    // The result is not applied and kBeta is not made the default, yet the A5 paper read back at
    // 298 shows the settings were kept.
    QCOMPARE(object.of_printsetup(nullptr), n_printer::kDialogNotApplied);
    QCOMPARE(object.of_getpbprinter(), QString());
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kBeta, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a5));
}

void tst_printer_dialogs::pageSetupMarginsInOrder()
{
    TestPlatform platform;
    std::uint32_t flags = 0;
    platform.pageDialog = [&flags](printer::PageSetupDlg &record) {
        // The flags the call put in the record are captured, so the test can check the unit it
        // asked for.
        flags = record.flags;
        record.hDevNames = printer::makeDevNames(kGeneric, kAlpha, kNullDevice, false);
        record.hDevMode = devMode(n_printer::dmpaper_letter, 2159, 2794, n_printer::dmorient_landscape);
        // The record holds the margins in left, top, right, bottom order, while of_pagesetup hands
        // them back as left, right, top, bottom.
        record.rtMargin = {1000, 2000, 2500, 4000}; // left, top, right, bottom
        return true;
    };
    n_printer object(platform);
    // The outputs start at -1, so any value the call fails to fill would show up in the
    // comparisons.
    qint32 left = -1, right = -1, top = -1, bottom = -1;
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), 1);
    // Only the hundredths-of-millimetre flag is set, so 2500 means 25 mm.
    QCOMPARE(flags, n_printer::psd_inhundredthsofmillimeters);
    QCOMPARE(left, 1000);
    // Right comes from the record's third field and not its second; swapped fields would give 2000
    // here.
    QCOMPARE(right, 2500); // 25 mm
    QCOMPARE(top, 2000);
    QCOMPARE(bottom, 4000);
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_letter));
    QCOMPARE(object.of_getpbprinter(), kAlpha);
}

void tst_printer_dialogs::pageSetupCancelKeepsMargins()
{
    TestPlatform platform;
    platform.pageDialog = [](printer::PageSetupDlg &record) {
        // Margins filled in before a cancel must not reach the caller.
        record.rtMargin = {1, 2, 3, 4};
        return false;
    };
    n_printer object(platform);
    qint32 left = 11, right = 12, top = 13, bottom = 14;
    // The cancel returns -1 and leaves the caller's 11..14 untouched.
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), -1);
    QCOMPARE(std::tuple(left, right, top, bottom), std::tuple(11, 12, 13, 14));
    QCOMPARE(userOptions(), QString());
}

void tst_printer_dialogs::pageSetupMarginsReturnedWhenNotApplied_data()
{
    QTest::addColumn<bool>("withPrinter");
    QTest::addColumn<QString>("name");
    // The first row leaves hDevNames unset, and the other two name printers that take no paper or
    // are unknown to the spooler.
    QTest::newRow("OK without a printer") << false << QString();
    QTest::newRow("printer that takes no paper") << true << kRaw;
    QTest::newRow("printer the spooler does not know") << true << QStringLiteral("fm_none");
}

void tst_printer_dialogs::pageSetupMarginsReturnedWhenNotApplied()
{
    // The user accepted the margins: they come back though the printer did not take the rest.
    QFETCH(bool, withPrinter);
    QFETCH(QString, name);
    TestPlatform platform;
    platform.pageDialog = [&](printer::PageSetupDlg &record) {
        if (withPrinter)
            record.hDevNames = printer::makeDevNames(kGeneric, name, kNullDevice, false);
        // Every row gives an A4 portrait device mode, so the only differences between rows lie in
        // the device names.
        record.hDevMode = devMode(n_printer::dmpaper_a4, 2100, 2970, n_printer::dmorient_portrait);
        record.rtMargin = {1000, 2000, 2500, 4000};
        return true;
    };
    n_printer object(platform);
    qint32 left = 11, right = 12, top = 13, bottom = 14;
    // The printer refused the choice, yet the accepted margins are still copied out, in left,
    // right, top, bottom order.
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), n_printer::kDialogNotApplied);
    QCOMPARE(std::tuple(left, right, top, bottom), std::tuple(1000, 2500, 2000, 4000));
    // No paper was stored for a choice that was not applied.
    QVERIFY2(!userOptions().contains(QStringLiteral("media=")), qPrintable(userOptions()));
}

void tst_printer_dialogs::realPrintDialogAccepted_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("stored"); // the user's options, set with the lpoptions tool before the dialog
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");
    QTest::addColumn<uint>("orientation");

    // The driver's default paper is reported as 9, A4 by the numbering noted at paperShownBy, with
    // 2100 x 2970 tenths of a millimetre.
    QTest::newRow("driver's defaults") << kBeta << QStringList() << 9 << 2100 << 2970 << n_printer::dmorient_portrait;
    QTest::newRow("user's A5 landscape") << kBeta << QStringList{"media=iso_a5_148x210mm", "orientation-requested=4"}
                                         << 11 << 1480 << 2100 << n_printer::dmorient_landscape;
    QTest::newRow("user size 120 x 180 mm") << kAlpha << QStringList{"media=custom_120x180mm_120x180mm"} << 256 << 1200
                                            << 1800 << n_printer::dmorient_portrait;
    // This size has no Windows number of its own, so it is stored as 256 with its own
    // measurements: 889 x 1270 tenths of a millimetre is 3.5 x 5 inches.
    QTest::newRow("3.5 x 5 in, no number, no custom sizes")
        << kPhoto << QStringList() << 256 << 889 << 1270 << n_printer::dmorient_portrait;
    // A media value that also names a tray still reads as plain A4.
    QTest::newRow("A4 beside a tray") << kPhoto << QStringList{"media=A4,Upper"} << 9 << 2100 << 2970
                                      << n_printer::dmorient_portrait;
    // Job options alone leave the paper at kPhoto's default 3.5 x 5 inch size.
    QTest::newRow("copies, duplex and grey")
        << kPhoto << QStringList{"copies=3", "sides=two-sided-long-edge", "print-color-mode=monochrome"} << 256 << 889
        << 1270 << n_printer::dmorient_portrait;
}

void tst_printer_dialogs::realPrintDialogAccepted()
{
    // The dialog opens on the user's default printer with its stored settings; OK without a change keeps them
    // as they were, keeps that printer the default, and reports the choice applied.
    QFETCH(QString, name);
    QFETCH(QStringList, stored);
    QFETCH(int, paper);
    QFETCH(int, width);
    QFETCH(int, length);
    QFETCH(uint, orientation);
    n_printer object;
    // The test printer is made the default first, so the dialog opens on it.
    QCOMPARE(object.of_setdefault(name), 1);
    // Each stored option is written with lpoptions for that printer before the dialog opens, and a
    // failing run reports the tool's error.
    for (const QString &option : stored)
        QVERIFY2(cups_.run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), name, QStringLiteral("-o"), option}),
                 qPrintable(cups_.error()));
    // This snapshot lets the test prove that OK without a change rewrites nothing.
    const QString before = userOptions();

    QString shownOn;
    QPageLayout shown;
    const auto answer = acceptModalDialogLater([&](QWidget *modal) {
        // The callback waits until the real print dialog is shown, then records the printer and
        // the layout it starts on.
        QPrintDialog *dialog = shownPrintDialog(modal);
        if (!dialog)
            return false;
        shownOn = dialog->printer()->printerName();
        shown = dialog->printer()->pageLayout();
        return true;
    });
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QCOMPARE(shownOn, name);
    // The shown paper is compared only when it has a number; 256 is the number used for sizes
    // without one, and the shown layout cannot match it.
    if (paper != 256)
        QCOMPARE(shown.pageSize().windowsId(), paper);
    // Qt's orientation is mapped onto the dmorient constants so it can be compared with the data
    // column.
    QCOMPARE(shown.orientation() == QPageLayout::Landscape ? n_printer::dmorient_landscape
                                                           : n_printer::dmorient_portrait,
             orientation);

    QCOMPARE(userOptions(), before);
    QCOMPARE(object.of_getpbprinter(), name);
    int readPaper = 0, readWidth = 0, readLength = 0;
    QCOMPARE(object.of_getpapersize(name, readPaper, readWidth, readLength), 1);
    // The stored paper read back matches the row, which shows that OK kept what lpoptions wrote.
    QCOMPARE(std::tuple(readPaper, readWidth, readLength), std::tuple(paper, width, length));
}

void tst_printer_dialogs::realPrintDialogStoresJobChoices()
{
    // Copies, collation and duplex chosen in the dialog become the user's options for the printer.
    n_printer object;
    QCOMPARE(object.of_setdefault(kPhoto), 1);
    const auto answer = acceptModalDialogLater([](QWidget *modal) {
        QPrintDialog *dialog = shownPrintDialog(modal);
        if (!dialog)
            return false;
        // The callback returns false until all three widgets can be found, and tries again on the
        // next tick.
        auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"));
        auto *collate = dialog->findChild<QCheckBox *>(QStringLiteral("collate"));
        auto *longSide = dialog->findChild<QRadioButton *>(QStringLiteral("duplexLong"));
        if (!copies || !collate || !longSide)
            return false;
        copies->setValue(2);
        collate->setChecked(true);
        // click, rather than setChecked, goes through the radio group the way a user's press
        // would.
        longSide->click();
        return true;
    });
    QCOMPARE(object.of_printsetup(nullptr), 1);
    // Only the printer and the job choices that changed are written, all on the Default line.
    QCOMPARE(userOptions(),
             QStringLiteral("Default fm_photo copies=2 multiple-document-handling=separate-documents-"
                            "collated-copies sides=two-sided-long-edge\n"));

    // They are what the dialog shows next time.
    int shownCopies = 0;
    bool shownCollated = false;
    QPrinter::DuplexMode shownDuplex = QPrinter::DuplexNone;
    // A second OK without a change must leave the file exactly as the first one wrote it.
    const QString before = userOptions();
    const auto again = acceptModalDialogLater([&](QWidget *modal) {
        QPrintDialog *dialog = shownPrintDialog(modal);
        if (!dialog)
            return false;
        // The values are read from the dialog's printer, which the dialog loaded from the stored
        // options.
        shownCopies = dialog->printer()->copyCount();
        shownCollated = dialog->printer()->collateCopies();
        shownDuplex = dialog->printer()->duplex();
        return true;
    });
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QCOMPARE(shownCopies, 2);
    QVERIFY(shownCollated);
    QCOMPARE(shownDuplex, QPrinter::DuplexLongSide);
    QCOMPARE(userOptions(), before);
}

void tst_printer_dialogs::realPageSetupDialogAccepted()
{
    // The dialog starts from the stored paper and orientation and hands back the margins it showed.
    n_printer object;
    QCOMPARE(object.of_setdefault(kAlpha), 1);
    // A named size is given with zero width and length; A5 is checked in the dialog at 500.
    QCOMPARE(object.of_setpapersize(kAlpha, n_printer::dmpaper_a5, 0, 0), 1);
    // The orientation is set through of_printer; the dialog must then start in landscape, as
    // checked at 501.
    QVariant landscape(2);
    // The same variable takes all three outputs, none of which is read.
    int unused = 0;
    QCOMPARE(object.of_printer(kAlpha, 103, landscape, unused, unused, unused), 1);

    QPageLayout shown;
    const auto answer = acceptModalDialogLater([&shown](QWidget *modal) {
        auto *dialog = qobject_cast<QPageSetupDialog *>(modal);
        if (!dialog || !dialog->isVisible())
            return false;
        shown = dialog->printer()->pageLayout();
        return true;
    });
    qint32 left = -1, right = -1, top = -1, bottom = -1;
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), 1);
    QCOMPARE(shown.pageSize().windowsId(), int(n_printer::dmpaper_a5));
    QCOMPARE(shown.orientation(), QPageLayout::Landscape);
    // The margins the dialog showed, in millimetres, are converted to hundredths and rounded; for
    // example, 6.35 mm becomes 635.
    const QMarginsF mm = shown.margins(QPageLayout::Millimeter);
    QCOMPARE(left, qint32(qRound(mm.left() * 100)));
    QCOMPARE(right, qint32(qRound(mm.right() * 100)));
    QCOMPARE(top, qint32(qRound(mm.top() * 100)));
    QCOMPARE(bottom, qint32(qRound(mm.bottom() * 100)));

    QCOMPARE(object.of_getpbprinter(), kAlpha);
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a5));
    QVariant orientation;
    // This reads the orientation with the same selector as at 173.
    QCOMPARE(object.of_printer(kAlpha, 7, orientation, paper, width, length), 1);
    QCOMPARE(orientation.toUInt(), n_printer::dmorient_landscape);
}

void tst_printer_dialogs::switchedPrinterShowsAndKeepsItsSettings_data()
{
    // touch runs on the dialog after the printer has been switched and the values shown have been
    // read.
    QTest::addColumn<Touch>("touch");
    QTest::addColumn<QString>("after"); // the user's options file once the dialog closed with OK

    // Only the options the row changes differ from the stored ones. For example, copies go from 4
    // to 2 while media, orientation and sides stay the same.
    QTest::newRow("nothing touched") << Touch([](QPrintDialog &) {
    }) << "Default fm_photo copies=4 media=na_letter_8.5x11in orientation-requested=4 sides=two-sided-short-edge\n";
    QTest::newRow("copies changed") << Touch([](QPrintDialog &dialog) {
        dialog.findChild<QSpinBox *>(QStringLiteral("copies"))->setValue(2);
    }) << "Default fm_photo copies=2 media=na_letter_8.5x11in orientation-requested=4 sides=two-sided-short-edge\n";
    QTest::newRow("duplex turned off") << Touch([](QPrintDialog &dialog) {
        dialog.findChild<QRadioButton *>(QStringLiteral("noDuplex"))->click();
    }) << "Default fm_photo copies=4 media=na_letter_8.5x11in orientation-requested=4 sides=one-sided\n";
}

void tst_printer_dialogs::switchedPrinterShowsAndKeepsItsSettings()
{
    // The dialog opens on another printer; the printer chosen in it shows its stored settings, and OK stores only
    // what the user changed.
    QFETCH(Touch, touch);
    // fm_alpha is the default, and fm_photo's options sit on its own Dest line, so the dialog
    // opens on fm_alpha.
    writeUserOptions(QStringLiteral("Default fm_alpha\nDest fm_photo copies=4 media=na_letter_8.5x11in "
                                    "orientation-requested=4 sides=two-sided-short-edge\n"));
    int shownCopies = 0;
    QPrinter::DuplexMode shownDuplex = QPrinter::DuplexNone;
    QPageLayout shownLayout;
    const auto answer = acceptModalDialogLater([&](QWidget *modal) {
        QPrintDialog *dialog = shownPrintDialog(modal);
        if (!dialog)
            return false;
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        // The switch is made by the combo's text. The values read after it show what the dialog
        // loaded for fm_photo.
        printers->setCurrentIndex(printers->findText(kPhoto));
        shownCopies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"))->value();
        // Only the short-edge button is checked; any other state is recorded as no duplex.
        shownDuplex = dialog->findChild<QRadioButton *>(QStringLiteral("duplexShort"))->isChecked()
            ? QPrinter::DuplexShortSide
            : QPrinter::DuplexNone;
        shownLayout = dialog->printer()->pageLayout();
        // The values are recorded before the touch, so they show what was loaded and not what the
        // row set.
        touch(*dialog);
        return true;
    });
    n_printer object;
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QCOMPARE(shownCopies, 4);
    QCOMPARE(shownDuplex, QPrinter::DuplexShortSide);
    QCOMPARE(shownLayout.pageSize().id(), QPageSize::Letter);
    QCOMPARE(shownLayout.orientation(), QPageLayout::Landscape);
    // The fm_photo options move onto the Default line, with only the touched option changed.
    QTEST(userOptions(), "after");
}

void tst_printer_dialogs::dialogsOfferOnlyWhatIsStored()
{
    // The print dialog offers the printer, copies, collation, duplex, and under Properties the paper and the
    // orientation; each of them is stored. It does not offer what would not be: the page order and page set, the
    // Properties' job options and the driver's own options (paper source, colour mode), pages per sheet and
    // margins (the caller gets none).
    n_printer object;
    QCOMPARE(object.of_setdefault(kPhoto), 1);
    QStringList offered;
    bool propertiesDone = false;
    // A hand-run timer is used here, with its own 20 s deadline, because the print dialog has to
    // be answered twice.
    QTimer timer;
    timer.setInterval(50);
    const QDeadlineTimer deadline(20000);
    connect(&timer, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // Past the deadline the open modal is rejected on each tick, and the timer keeps running.
        if (!modal || !modal->isVisible() || deadline.hasExpired()) {
            if (deadline.hasExpired() && modal)
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        // The print dialog comes up twice. The first time, its options are collected and
        // Properties is opened; after the Properties have been accepted, it is accepted itself.
        if (QPrintDialog *dialog = shownPrintDialog(modal)) {
            if (propertiesDone) {
                timer.stop();
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                return;
            }
            // Its options pane starts folded away: taken out is what is hidden itself.
            for (const char *name : {"copies", "collate", "duplexLong", "reverse", "pageSetCombo", "colorMode"})
                if (const auto *widget = dialog->findChild<QWidget *>(QLatin1String(name));
                    widget && !widget->isHidden())
                    offered << QLatin1String(name);
            // The click is queued, so the nested Properties exec starts after this tick returns.
            QMetaObject::invokeMethod(dialog->findChild<QPushButton *>(QStringLiteral("properties")), "click",
                                      Qt::QueuedConnection);
            return;
        }
        // The Properties, opened from the print dialog.
        if (auto *tabs = modal->findChild<QTabWidget *>(QStringLiteral("tabs")))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    offered << tabs->tabText(i);
        // From here on the modal is the Properties dialog: its visible tab titles and page
        // settings are recorded, then US Letter and landscape are chosen and accepted.
        offered << pageSettingsOffered(*modal);
        auto *sizes = modal->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        sizes->setCurrentIndex(sizes->findText(QStringLiteral("US Letter")));
        modal->findChild<QRadioButton *>(QStringLiteral("landscape"))->click();
        propertiesDone = true;
        QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
    });
    timer.start();
    QCOMPARE(object.of_printsetup(nullptr), 1);
    // Only copies, collation, duplex, the "Page" tab, the paper and the orientation are offered.
    QCOMPARE(offered, (QStringList{"copies", "collate", "duplexLong", "Page", "pageSizeCombo", "landscape"}));
    // The Properties choices reach the options file as a media option and an orientation option.
    QCOMPARE(userOptions(), QStringLiteral("Default fm_photo media=na_letter_8.5x11in orientation-requested=4\n"));

    // Page setup returns its margins, but stores no pages per sheet.
    QStringList setupOffers;
    // The same object's page setup is answered as soon as it is visible.
    const auto answer = acceptModalDialogLater([&setupOffers](QWidget *modal) {
        auto *dialog = qobject_cast<QPageSetupDialog *>(modal);
        if (!dialog || !dialog->isVisible())
            return false;
        setupOffers = pageSettingsOffered(*dialog);
        return true;
    });
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), 1);
    // The margins are offered but pages per sheet is not, unlike what pageSettingsOffered could
    // find.
    QCOMPARE(setupOffers, (QStringList{"pageSizeCombo", "landscape", "topMargin"}));
}

void tst_printer_dialogs::unchangedOkKeepsWhatCupsApplies_data()
{
    QTest::addColumn<bool>("pageSetup");
    QTest::addColumn<QString>("before");     // the user's options file
    QTest::addColumn<QString>("switchTo");   // the printer chosen in the print dialog
    QTest::addColumn<QString>("properties"); // how the print dialog's Properties were left, when opened
    QTest::addColumn<int>("copies");         // set in the print dialog; 0 leaves them
    QTest::addColumn<QString>("shown");      // the paper the page settings showed
    QTest::addColumn<QString>("after");

    // In most rows the file must come back unchanged after OK.
    const QString pageRegion = QStringLiteral("Default fm_photo PageRegion=A4\n");
    const QString accepted = QStringLiteral("accepted");
    const QString letterCancelled = QStringLiteral("US Letter chosen, cancelled");
    // With properties empty, the Properties dialog is never opened, so shown stays empty:
    // paperShownBy runs only in the Properties dialog or in page setup.
    QTest::newRow("print dialog, PageRegion") << false << pageRegion << ""
                                              << "" << 0 << "" << pageRegion;
    QTest::newRow("print dialog, PageRegion, Properties accepted")
        << false << pageRegion << "" << accepted << 0 << "9" << pageRegion;
    // A paper chosen in the Properties and then cancelled must not reach the file.
    QTest::newRow("print dialog, PageRegion, Properties changed and cancelled")
        << false << pageRegion << "" << letterCancelled << 0 << "9" << pageRegion;
    QTest::newRow("print dialog, PageRegion, copies changed") << false << pageRegion << ""
                                                              << "" << 2 << ""
                                                              << "Default fm_photo copies=2 PageRegion=A4\n";
    // Switching in the dialog to the printer whose Dest line holds the option makes that line the
    // Default, with the same option.
    QTest::newRow("print dialog, PageRegion of the printer chosen in it")
        << false << "Default fm_alpha\nDest fm_photo PageRegion=A4\n"
        << kPhoto << "" << 0 << "" << pageRegion;
    QTest::newRow("print dialog, PageRegion of an instance chosen in it")
        << false << "Default fm_alpha\nDest fm_photo/inst PageRegion=A4\n"
        << "fm_photo/inst"
        << "" << 0 << ""
        << "Default fm_photo/inst PageRegion=A4\n";
    QTest::newRow("page setup, PageRegion") << true << pageRegion << ""
                                            << "" << 0 << "9" << pageRegion;
    // A PageSize spelled with the PPD's own name is shown as 256 and kept in that spelling.
    QTest::newRow("page setup, PageSize of the PPD's own name") << true << "Default fm_photo PageSize=w288h432\n"
                                                                << ""
                                                                << "" << 0 << "256"
                                                                << "Default fm_photo PageSize=w288h432\n";
    QTest::newRow("page setup, A4 beside a tray") << true << "Default fm_photo media=A4,Upper\n"
                                                  << ""
                                                  << "" << 0 << "9"
                                                  << "Default fm_photo media=A4,Upper\n";
    QTest::newRow("page setup, user size") << true << "Default fm_alpha media=custom_120x180mm_120x180mm\n"
                                           << ""
                                           << "" << 0 << "256"
                                           << "Default fm_alpha media=custom_120x180mm_120x180mm\n";
    QTest::newRow("print dialog, user size, Properties accepted")
        << false << "Default fm_alpha media=custom_120x180mm_120x180mm\n"
        << "" << accepted << 0 << "256"
        << "Default fm_alpha media=custom_120x180mm_120x180mm\n";
}

void tst_printer_dialogs::unchangedOkKeepsWhatCupsApplies()
{
    // OK on the stored settings leaves what CUPS applies as it was, whichever spelling stores them.
    QFETCH(bool, pageSetup);
    QFETCH(QString, before);
    QFETCH(QString, switchTo);
    QFETCH(QString, properties);
    QFETCH(int, copies);
    writeUserOptions(before);
    // The settings in effect for both printers are taken before the dialog, and they must be the
    // same afterwards (733).
    const QStringList applied{settingsOf(kPhoto), settingsOf(kAlpha)};

    QString shown;
    bool propertiesDone = false;
    const auto answer = answerDialogs([&](QWidget *modal) {
        // For page setup there is a single dialog: it records the paper and accepts.
        if (pageSetup) {
            shown = paperShownBy(*modal);
            pressLater(modal, "accept");
            return true;
        }
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        // Any modal other than the print dialog is taken to be its Properties dialog.
        if (!dialog) { // the Properties
            shown = paperShownBy(*modal);
            propertiesDone = true;
            // After accepting the Properties, the callback returns false, so the timer keeps
            // polling for the print dialog to come back.
            if (properties == QLatin1String("accepted")) {
                pressLater(modal, "accept");
                return false;
            }
            // US Letter is chosen and then the dialog is cancelled, so a choice the user discarded
            // is tested too.
            auto *sizes = modal->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
            sizes->setCurrentIndex(sizes->findText(QStringLiteral("US Letter")));
            pressLater(modal, "reject");
            return false;
        }
        if (!switchTo.isEmpty()) {
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            // std::exchange empties switchTo, so the switch is made only on the first tick. When
            // the print dialog comes back after Properties, the selection is not made again.
            printers->setCurrentIndex(printers->findText(std::exchange(switchTo, QString())));
        }
        if (copies)
            dialog->findChild<QSpinBox *>(QStringLiteral("copies"))->setValue(copies);
        // Properties is opened only once; propertiesDone sends the print dialog's second
        // appearance on to accept.
        if (!properties.isEmpty() && !propertiesDone) {
            pressLater(dialog->findChild<QPushButton *>(QStringLiteral("properties")), "click");
            return false;
        }
        // Returning true stops the polling once the print dialog has been accepted.
        pressLater(dialog, "accept");
        return true;
    });
    n_printer object;
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    const int result = pageSetup ? object.of_pagesetup(nullptr, left, right, top, bottom)
                                 : object.of_printsetup(nullptr);
    QCOMPARE(result, 1);
    QTEST(shown, "shown");
    QTEST(userOptions(), "after");
    QCOMPARE((QStringList{settingsOf(kPhoto), settingsOf(kAlpha)}), applied);
}

void tst_printer_dialogs::pageSetupStoresWhatItShows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("paper"); // chosen by its text in the dialog; empty leaves it
    QTest::addColumn<bool>("landscape");
    // width and height are used only by the custom row; 0 leaves the size alone.
    QTest::addColumn<double>("width"); // of a custom size, in millimetres
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("left"); // typed, in millimetres; below 0 leaves it
    QTest::addColumn<double>("top");
    QTest::addColumn<QString>("after"); // the user's options file, which held only the printer as the default

    // The photo driver's sizes have printable margins; the dialog lets them down to 0.
    QTest::newRow("photo driver: US Letter, left 20 mm, top 15 mm")
        << kPhoto << "US Letter" << false << 0.0 << 0.0 << 20.0 << 15.0
        << "Default fm_photo media=na_letter_8.5x11in\n";
    QTest::newRow("photo driver: US Letter alone") << kPhoto << "US Letter" << false << 0.0 << 0.0 << -1.0 << -1.0
                                                   << "Default fm_photo media=na_letter_8.5x11in\n";
    QTest::newRow("photo driver: landscape alone")
        << kPhoto << "" << true << 0.0 << 0.0 << -1.0 << -1.0 << "Default fm_photo orientation-requested=4\n";
    // This row combines a named size, landscape and a typed left margin, with the top margin left
    // alone.
    QTest::newRow("photo driver: 4 x 6 in landscape, left 5 mm")
        << kPhoto << "4 x 6 in" << true << 0.0 << 0.0 << 5.0 << -1.0
        << "Default fm_photo media=na_index-4x6_4x6in orientation-requested=4\n";
    QTest::newRow("generic driver: US Letter, left 25 mm") << kAlpha << "US Letter" << false << 0.0 << 0.0 << 25.0
                                                           << -1.0 << "Default fm_alpha media=na_letter_8.5x11in\n";
    // The sizes are typed as the landscape dialog shows them, long side first; the file stores
    // them short side first, along with the orientation.
    QTest::newRow("generic driver: custom 150 x 200 mm landscape")
        << kAlpha << "Custom" << true << 200.0 << 150.0 << -1.0 << -1.0
        << "Default fm_alpha media=custom_150x200mm_150x200mm orientation-requested=4\n";
}

void tst_printer_dialogs::pageSetupStoresWhatItShows()
{
    // The paper and orientation chosen are stored, and the margins handed back are those the dialog showed at OK.
    QFETCH(QString, name);
    QFETCH(QString, paper);
    QFETCH(bool, landscape);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, left);
    QFETCH(double, top);
    // The options file holds only the default printer, so everything in after comes from this OK.
    writeUserOptions(QStringLiteral("Default %1\n").arg(name));
    bool chosen = false;
    QMarginsF shownMm;
    const auto answer = answerDialogs([&](QWidget *modal) {
        auto *unit = modal->findChild<QComboBox *>(QStringLiteral("unitCombo"));
        auto *sizes = modal->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        // The callback waits until the unit combo reads millimetres, so that the typed values and
        // those read back are in millimetres.
        if (!unit || !sizes || unit->currentData().value<QPageLayout::Unit>() != QPageLayout::Millimeter)
            return false;
        // chosen records whether the paper's text exists; a missing text would make
        // setCurrentIndex(-1) clear the combo, and 807 catches that.
        chosen = paper.isEmpty() || sizes->findText(paper) >= 0;
        if (!paper.isEmpty())
            sizes->setCurrentIndex(sizes->findText(paper));
        if (landscape)
            modal->findChild<QRadioButton *>(QStringLiteral("landscape"))->click();
        if (width > 0) { // as shown: the long side first in landscape
            modal->findChild<QDoubleSpinBox *>(QStringLiteral("pageWidth"))->setValue(width);
            modal->findChild<QDoubleSpinBox *>(QStringLiteral("pageHeight"))->setValue(height);
        }
        auto *leftMargin = modal->findChild<QDoubleSpinBox *>(QStringLiteral("leftMargin"));
        auto *topMargin = modal->findChild<QDoubleSpinBox *>(QStringLiteral("topMargin"));
        if (left >= 0)
            leftMargin->setValue(left);
        if (top >= 0)
            topMargin->setValue(top);
        // All four margins are read after the edits, so the comparison uses what the dialog showed
        // at OK, including any value it adjusted.
        shownMm = QMarginsF(leftMargin->value(), topMargin->value(),
                            modal->findChild<QDoubleSpinBox *>(QStringLiteral("rightMargin"))->value(),
                            modal->findChild<QDoubleSpinBox *>(QStringLiteral("bottomMargin"))->value());
        pressLater(modal, "accept");
        return true;
    });
    n_printer object;
    qint32 marginLeft = -1, marginRight = -1, marginTop = -1, marginBottom = -1;
    const int result = object.of_pagesetup(nullptr, marginLeft, marginRight, marginTop, marginBottom);
    QVERIFY(chosen);
    QCOMPARE(result, 1);
    QTEST(userOptions(), "after");
    // Millimetres are turned into hundredths with rounding; for example, 20 mm gives 2000.
    const auto hundredths = [](double mm) { return qint32(qRound(mm * 100)); };
    QCOMPARE(std::tuple(marginLeft, marginRight, marginTop, marginBottom),
             std::tuple(hundredths(shownMm.left()), hundredths(shownMm.right()), hundredths(shownMm.top()),
                        hundredths(shownMm.bottom())));
    // The typed value also survives unchanged; for example, 25 mm typed comes back as 2500.
    if (left >= 0)
        QCOMPARE(marginLeft, hundredths(left));
    if (top >= 0)
        QCOMPARE(marginTop, hundredths(top));
}

void tst_printer_dialogs::dialogsKeepTheDefaultInstance_data()
{
    QTest::addColumn<bool>("pageSetup");
    QTest::addColumn<QByteArray>("lpdest"); // empty: not set
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("shownOn");
    QTest::addColumn<QString>("shownPaper"); // Windows number of the paper shown
    QTest::addColumn<int>("shownCopies");    // in the print dialog
    QTest::addColumn<QString>("after");

    // As `lpoptions -d fm_photo/inst` and `lpoptions -p fm_beta/inst` write them.
    const QString instanceDefault = QStringLiteral("Default fm_photo/inst copies=3 media=na_letter_8.5x11in\n");
    // With no LPDEST set, the instance named on the Default line is the one in effect, and its
    // line must come back unchanged.
    QTest::newRow("print dialog, an instance is the default")
        << false << QByteArray() << instanceDefault << "fm_photo/inst"
        << "1" << 3 << instanceDefault;
    QTest::newRow("page setup, an instance is the default")
        << true << QByteArray() << instanceDefault << "fm_photo/inst"
        << "1" << 0 << instanceDefault;
    // The environment's default becomes the user's own, as for a printer without an instance.
    QTest::newRow("print dialog, LPDEST names an instance")
        << false << QByteArray("fm_beta/inst") << "Dest fm_beta/inst copies=2\n"
        << "fm_beta/inst"
        << "9" << 2 << "Default fm_beta/inst copies=2\n";
    // Here LPDEST names the instance, so after OK its Dest line becomes the Default line.
    QTest::newRow("page setup, LPDEST names an instance")
        << true << QByteArray("fm_beta/inst") << "Dest fm_beta/inst copies=2\n"
        << "fm_beta/inst"
        << "9" << 0 << "Default fm_beta/inst copies=2\n";
}

void tst_printer_dialogs::dialogsKeepTheDefaultInstance()
{
    // The dialogs start on the instance in effect with its settings, and OK keeps it the default.
    QFETCH(bool, pageSetup);
    QFETCH(QByteArray, lpdest);
    QFETCH(QString, before);
    QFETCH(QString, shownOn);
    writeUserOptions(before);
    // An empty lpdest leaves the variable unset, unlike the set-but-empty LPDEST row at 264.
    std::optional<EnvironmentVariable> environment;
    if (!lpdest.isEmpty())
        environment.emplace("LPDEST", lpdest);

    QString printerShown, paperShown;
    int copiesShown = 0;
    const auto answer = answerDialogs([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) {
            printerShown = dialog->printer()->printerName();
            // The print dialog's paper is taken from its printer's layout, while page setup's is
            // taken from its size combo through paperShownBy.
            paperShown = QString::number(dialog->printer()->pageLayout().pageSize().windowsId());
            copiesShown = dialog->findChild<QSpinBox *>(QStringLiteral("copies"))->value();
        } else if (auto *setup = qobject_cast<QPageSetupDialog *>(modal)) {
            printerShown = setup->printer()->printerName();
            paperShown = paperShownBy(*setup);
        }
        // Either dialog is accepted on its first tick without a change.
        pressLater(modal, "accept");
        return true;
    });
    n_printer object;
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    const int result = pageSetup ? object.of_pagesetup(nullptr, left, right, top, bottom)
                                 : object.of_printsetup(nullptr);
    QCOMPARE(printerShown, shownOn);
    QTEST(paperShown, "shownPaper");
    // Copies are checked only for the print dialog, which is the only one that shows them.
    if (!pageSetup)
        QTEST(copiesShown, "shownCopies");
    QCOMPARE(result, 1);
    QTEST(userOptions(), "after");
    QCOMPARE(object.of_getpbprinter(), shownOn);
    // The instance carries the default attribute bit, and not only the name returned at 885.
    QCOMPARE(object.of_getattribute(shownOn) & kIsDefault, kIsDefault);
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(shownOn, paper, width, length), 1);
    // The paper stored for the instance matches the number the dialog showed.
    QCOMPARE(QString::number(paper), paperShown);
}

void tst_printer_dialogs::printDialogOffersNoPageRanges()
{
    // Selection and page ranges are not stored: the print dialog does not offer them, on any printer chosen in it.
    writeUserOptions(QStringLiteral("Default fm_alpha\n"));
    // These widget names cover the selection and page-range controls; each is checked for being
    // present, enabled and shown.
    const char *const ranges[] = {"printSelection", "printRange", "from", "to", "pagesRadioButton", "pagesLineEdit"};
    QStringList offered;
    QStringList otherDialogs;
    // step counts the print-dialog ticks. At 0 the dialog is on fm_alpha and is switched to
    // kPhoto; at 1 the check is repeated on kPhoto, and then a range is typed and Print is
    // pressed; from 2 on nothing more is done.
    int step = 0;
    const auto answer = answerDialogs([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        // A message raised over the dialog is recorded and rejected; none is expected (933).
        if (!dialog) { // a message over the dialog
            otherDialogs << modal->windowTitle();
            pressLater(modal, "reject");
            return false;
        }
        if (step == 2)
            return false; // Print pressed
        for (const char *name : ranges) {
            auto *widget = dialog->findChild<QWidget *>(QLatin1String(name));
            // A missing widget is reported too, so a renamed control cannot pass by no longer
            // being found.
            if (!widget)
                offered << QStringLiteral("%1 missing").arg(QLatin1String(name));
            else if (widget->isEnabled() && !widget->isHidden())
                offered << QStringLiteral("%1 on %2").arg(QLatin1String(name), dialog->printer()->printerName());
        }
        // The post-increment means the switch happens on the first tick only.
        if (step++ == 0) {
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            printers->setCurrentIndex(printers->findText(kPhoto));
            return false;
        }
        // As a user would try it: "Pages" clicked, a range typed, Print pressed.
        QTest::mouseClick(dialog->findChild<QRadioButton *>(QStringLiteral("pagesRadioButton")), Qt::LeftButton);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("pagesLineEdit")), QStringLiteral("1-3"));
        pressLater(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), "click");
        // Returning false keeps the polling going, so a message box raised by the Print press
        // would be caught.
        return false;
    });
    n_printer object;
    QElapsedTimer clock;
    clock.start();
    const int result = object.of_printsetup(nullptr);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(offered.join(QLatin1String(", ")), QString());
    QCOMPARE(otherDialogs.join(QLatin1String(", ")), QString());
    QCOMPARE(step, 2);
    QCOMPARE(result, 1);
    // Finishing within kAnsweredDialogMs shows the dialog closed on Print, and not through
    // answerDialogs's 15 s deadline rejecting it.
    QVERIFY2(elapsed <= kAnsweredDialogMs, qPrintable(QString::number(elapsed)));
    // Only the switch of the default to fm_photo is stored; the typed range is not.
    QCOMPARE(userOptions(), QStringLiteral("Default fm_photo\n"));
}

void tst_printer_dialogs::queueWithoutSettingsChosenInTheDialog_data()
{
    QTest::addColumn<int>("copies"); // set in the dialog; 0 leaves them
    QTest::addColumn<QString>("after");

    // The raw queue has no paper of its own; the settings of its jobs are stored all the same.
    QTest::newRow("nothing changed: made the default") << 0 << "Default fm_raw\n";
    QTest::newRow("copies changed: stored and made the default") << 2 << "Default fm_raw copies=2\n";
}

void tst_printer_dialogs::queueWithoutSettingsChosenInTheDialog()
{
    QFETCH(int, copies);
    writeUserOptions(QStringLiteral("Default fm_alpha\n"));
    // copies is captured by value, since the callback needs nothing else from the row.
    const auto answer = answerDialogs([copies](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return false;
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        // The switch is to the raw queue, which has no paper of its own; its job settings are
        // still written.
        printers->setCurrentIndex(printers->findText(kRaw));
        if (copies)
            dialog->findChild<QSpinBox *>(QStringLiteral("copies"))->setValue(copies);
        pressLater(dialog, "accept");
        return true;
    });
    n_printer object;
    // Even without paper settings the choice counts as applied, and the raw queue becomes the
    // default.
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QTEST(userOptions(), "after");
    QCOMPARE(object.of_getpbprinter(), kRaw);
}

// QTEST_MAIN creates the application and runs the slots in order; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_printer_dialogs)
#include "tst_printer_dialogs.moc"
