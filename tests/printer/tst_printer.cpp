// The printer object against a private CUPS scheduler with its queues on file:///dev/null.

#include "cups_scheduler.h"
#include "traced_call.h"

#include "printer/cups_budget.h"
#include "printer/cups_platform.h"
#include "printer/n_printer.h"

#include <cups/cups.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <future>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using printer::n_printer;

namespace {

const QString kAlpha = QStringLiteral("fm_alpha"); // generic driver, custom sizes
const QString kBeta = QStringLiteral("fm_beta");   // generic driver, not shared
const QString kRaw = QStringLiteral("fm_raw");     // raw queue: no driver, no paper of its own
// Photo driver: 3.5 x 5 in by default, 4 x 6 in, A4 and letter, no custom sizes; two trays, duplex, colour.
const QString kPhoto = QStringLiteral("fm_photo");
const QString kGroup = QStringLiteral("fm_class"); // class of fm_alpha and fm_beta
const QString kGeneric = QStringLiteral("Generic PostScript Printer");
const QString kNullDevice = QStringLiteral("file:///dev/null");
// The user whose options file a copy of the program run by root changes (Debian's nobody and nogroup).
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

constexpr qint64 kLocal = n_printer::printer_attribute_local;
constexpr qint64 kShared = n_printer::printer_attribute_shared;
constexpr qint64 kIsDefault = n_printer::printer_attribute_default;
constexpr qint32 kPaused = 0x1;
constexpr qint32 kNotAvailable = 0x1000;

// The system services with some answers replaced, to show what the object does with them.
class TestPlatform : public printer::CupsPlatform {
public:
    std::uint32_t extraAttributes = 0;
    bool documentReadFails = false;
    std::function<bool(printer::PrintDlg &)> printDialog;
    std::function<bool(printer::PageSetupDlg &)> pageDialog;
    std::optional<QString> deviceEntry;
    bool setPrinterFails = false;
    // Run once, right after a printer was opened or its document settings were read.
    std::function<void()> afterOpen;
    std::function<void()> afterDocumentRead;
    // Run once, between a write of the user's options file and the read-back of the change.
    std::function<void()> optionsWritten;
    // How long a call waits for the scheduler at most; the program's own time when unset.
    std::optional<std::chrono::milliseconds> schedulerWait;

    std::unique_ptr<printer::PrinterHandle> openPrinter(const QString &name) override
    {
        auto handle = CupsPlatform::openPrinter(name);
        if (const auto hook = std::exchange(afterOpen, nullptr))
            hook();
        return handle;
    }

    printer::SetPrinterResult setPrinter(printer::PrinterHandle &handle, const printer::PrinterInfo2 &info) override
    {
        return setPrinterFails ? printer::SetPrinterResult::Refused : CupsPlatform::setPrinter(handle, info);
    }

    QString profileString(const QString &section, const QString &key, const QString &defaultText) override
    {
        return deviceEntry ? *deviceEntry : CupsPlatform::profileString(section, key, defaultText);
    }

    std::optional<printer::PrinterInfo2> getPrinter(printer::PrinterHandle &handle) override
    {
        auto info = CupsPlatform::getPrinter(handle);
        if (info)
            info->attributes |= extraAttributes;
        return info;
    }
    std::optional<printer::DevMode> storedSettings(printer::PrinterHandle &handle) override
    {
        if (documentReadFails)
            return std::nullopt;
        auto devMode = CupsPlatform::storedSettings(handle);
        if (const auto hook = std::exchange(afterDocumentRead, nullptr))
            hook();
        return devMode;
    }
    std::chrono::milliseconds schedulerTime() const override
    {
        return schedulerWait ? *schedulerWait : CupsPlatform::schedulerTime();
    }
    void userOptionsWritten() override
    {
        if (const auto hook = std::exchange(optionsWritten, nullptr))
            hook();
    }
    bool printDlg(printer::PrintDlg &record) override
    {
        return printDialog ? printDialog(record) : CupsPlatform::printDlg(record);
    }
    bool pageSetupDlg(printer::PageSetupDlg &record) override
    {
        return pageDialog ? pageDialog(record) : CupsPlatform::pageSetupDlg(record);
    }
};

printer::DevMode devMode(std::uint16_t paper, std::uint16_t width, std::uint16_t length, std::uint16_t orientation)
{
    printer::DevMode mode;
    mode.dmFields = n_printer::dm_orientation | n_printer::dm_papersize | n_printer::dm_paperlength
        | n_printer::dm_paperwidth;
    mode.dmPaperSize = paper;
    mode.dmPaperWidth = width;
    mode.dmPaperLength = length;
    mode.dmOrientation = orientation;
    // A dialog gives the whole record: one copy, grey, one-sided, uncollated.
    mode.dmFields |= n_printer::dm_copies | n_printer::dm_color | n_printer::dm_duplex | n_printer::dm_collate;
    mode.dmCopies = 1;
    mode.dmColor = 1;
    mode.dmDuplex = 1;
    mode.dmCollate = 0;
    return mode;
}

// A dialog that closes with OK on the given printer and settings.
std::function<bool(printer::PrintDlg &)> choosing(std::optional<QString> name, std::optional<printer::DevMode> mode)
{
    return [name, mode](printer::PrintDlg &record) {
        if (name)
            record.hDevNames = printer::makeDevNames(kGeneric, *name, kNullDevice, false);
        record.hDevMode = mode;
        return true;
    };
}

// Restores an environment variable's absence at the end of a test.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char *name, const QByteArray &value) : name_(name) { qputenv(name, value); }
    ~EnvironmentVariable() { qunsetenv(name_); }
    EnvironmentVariable(const EnvironmentVariable &) = delete;
    EnvironmentVariable &operator=(const EnvironmentVariable &) = delete;

private:
    const char *name_;
};

// When a test freezes the scheduler, or points the object at an address that drops connection attempts or at
// one that answers one byte at a time.
enum class Freeze { BeforeTheCall, AfterTheOpen, AfterTheSettingsRead, Unreachable, Trickling };

// Keeps libcups pointed at a stand-in for the scheduler, and at the scheduler again afterwards.
template <class StandIn> class ReplacedScheduler {
public:
    explicit ReplacedScheduler(const CupsScheduler &scheduler) : socket_(QFile::encodeName(scheduler.socketPath()))
    {
        cupsSetServer(standIn_.address().constData());
    }
    ~ReplacedScheduler() { cupsSetServer(socket_.constData()); }
    ReplacedScheduler(const ReplacedScheduler &) = delete;
    ReplacedScheduler &operator=(const ReplacedScheduler &) = delete;
    bool isValid() const { return standIn_.isValid(); }

private:
    StandIn standIn_;
    QByteArray socket_;
};

// Silences the scheduler as a row says: frozen before the call or once the platform has opened the printer or
// read its settings, out of reach behind an address that drops connection attempts, or replaced by a server that
// answers one byte at a time. It answers again when this ends.
class Silence {
public:
    Silence(CupsScheduler &scheduler, Freeze freeze, TestPlatform &platform) : scheduler_(scheduler)
    {
        if (freeze == Freeze::BeforeTheCall)
            frozen_.emplace(scheduler);
        else if (freeze == Freeze::Unreachable)
            unreachable_.emplace(scheduler);
        else if (freeze == Freeze::Trickling)
            trickling_.emplace(scheduler);
        else
            (freeze == Freeze::AfterTheOpen ? platform.afterOpen : platform.afterDocumentRead) = [this] {
                frozen_.emplace(scheduler_);
            };
    }
    Silence(const Silence &) = delete;
    Silence &operator=(const Silence &) = delete;

    // False when no stand-in for the scheduler could be made.
    bool isValid() const
    {
        return (!unreachable_ || unreachable_->isValid()) && (!trickling_ || trickling_->isValid());
    }
    bool happened() const { return frozen_ || unreachable_ || trickling_; }
    void end()
    {
        frozen_.reset();
        unreachable_.reset();
        trickling_.reset();
    }

private:
    CupsScheduler &scheduler_;
    std::optional<CupsScheduler::Frozen> frozen_;
    std::optional<ReplacedScheduler<Blackhole>> unreachable_;
    std::optional<ReplacedScheduler<TricklingServer>> trickling_;
};

// The time the tests of a scheduler that does not answer give a call, and a dialog's step (whose first must also
// set the dialog up); each ends within it and what is still under way a fraction of a second after.
constexpr std::chrono::milliseconds kSilenceTime{300};
constexpr std::chrono::milliseconds kDialogStepTime{1000};
constexpr qint64 kAfterTheTimeMs = 1000;
// A dialog that is answered at once ends within this time.
constexpr qint64 kAnsweredDialogMs = 5000;

// A printer's paper, orientation and duplex as the object reads them: "9 2100x2970 portrait one-sided".
QString settingsOf(const QString &name)
{
    n_printer object;
    int paper = 0, width = 0, length = 0;
    QVariant orientation;
    if (object.of_getpapersize(name, paper, width, length) != 1
        || object.of_printer(name, 7, orientation, paper, width, length) != 1)
        return QStringLiteral("unread");
    printer::CupsPlatform platform;
    const auto handle = platform.openPrinter(name);
    const auto settings = handle ? platform.documentPropertiesOut(*handle) : std::nullopt;
    if (!settings)
        return QStringLiteral("unread");
    const char *sides[] = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
    return QStringLiteral("%1 %2x%3 %4 %5")
        .arg(paper)
        .arg(width)
        .arg(length)
        .arg(orientation.toUInt() == n_printer::dmorient_landscape ? "landscape" : "portrait")
        .arg(settings->dmDuplex >= 1 && settings->dmDuplex <= 3 ? sides[settings->dmDuplex - 1] : "?");
}

// The paper Qt's print support takes for the printer, as CUPS applies its options: "2100x2970".
QString paperQtTakes(const QString &name)
{
    const QSizeF mm = QPrinterInfo::printerInfo(name).defaultPageSize().size(QPageSize::Millimeter);
    return QStringLiteral("%1x%2").arg(std::lround(mm.width() * 10)).arg(std::lround(mm.height() * 10));
}

// The private home, the user nobody's while this lives, as a user's home is when root runs a program with it
// (su without -, sudo -E); root's again afterwards.
class UsersHome {
public:
    explicit UsersHome(const QString &home) : path_(QFile::encodeName(home))
    {
        valid_ = ::stat(path_.constData(), &before_) == 0 && ::chown(path_.constData(), kNobody, kNogroup) == 0;
    }
    ~UsersHome() { (void)::chown(path_.constData(), before_.st_uid, before_.st_gid); }
    UsersHome(const UsersHome &) = delete;
    UsersHome &operator=(const UsersHome &) = delete;
    bool isValid() const { return valid_; }

private:
    QByteArray path_;
    struct stat before_ {};
    bool valid_ = false;
};

// Starts one call of the printer object in a process of its own (printer_call), with this process's environment
// (the private scheduler and home, or the home given): as root, or as the user nobody.
void startCall(QProcess &process, const QStringList &arguments, bool asTheUser, const QString &home = QString())
{
    if (!home.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(environment);
    }
    if (asTheUser)
        process.setChildProcessModifier([] {
            const gid_t group = kNogroup;
            if (::setgroups(1, &group) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
                ::_exit(126);
        });
    process.start(QStringLiteral(FM_PRINTER_CALL), arguments);
}

// The call's result, or how its process ended.
QString callResult(const QStringList &arguments, bool asTheUser, const QString &home = QString())
{
    QProcess process;
    startCall(process, arguments, asTheUser, home);
    if (!process.waitForFinished(20000))
        return QStringLiteral("no end");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("exit %1: %2")
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromLocal8Bit(process.readAllStandardOutput().trimmed());
}

// A file's owner, group and mode: "65534:0 100644".
QString ownership(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("%1:%2 %3").arg(status.st_uid).arg(status.st_gid).arg(status.st_mode, 0, 8);
}

// What a folder holds, links not followed: each name with its owner, group and mode, and a file's text.
QStringList holding(const QString &folder)
{
    QStringList held{QStringLiteral(". ") + ownership(folder)};
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QString entry = QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + ownership(path);
        QFile file(path);
        if (!QFileInfo(path).isSymLink() && QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
            entry += QLatin1Char(' ') + QString::fromUtf8(file.readAll());
        held << entry;
    }
    held.sort();
    return held;
}

// The kernel's own rule for links in sticky folders that others may write (fs.protected_symlinks): at 1 it
// follows a link there only for the link's owner, or where the folder's owner owns the link.
bool kernelProtectsLinks()
{
    QFile setting(QStringLiteral("/proc/sys/fs/protected_symlinks"));
    return !setting.open(QIODevice::ReadOnly) || setting.readAll().trimmed() != "0";
}

// A system call of a traced program that changes a file in the folder: a write, cut, growth or change of
// attributes through a descriptor of a file there, or a rename, removal or link of a file there.
bool changesAFileIn(const TracedCall::Stop &stop, const QString &folder)
{
    static const long throughDescriptor[] = {SYS_write,    SYS_pwrite64,  SYS_writev,      SYS_pwritev,
                                             SYS_pwritev2, SYS_ftruncate, SYS_fallocate,   SYS_fchown,
                                             SYS_fchmod,   SYS_fsetxattr, SYS_fremovexattr};
    // The arguments that name a file, and those that name the folder it is in.
    struct ByName {
        long number;
        std::initializer_list<int> paths;
        std::initializer_list<int> folders;
    };
    static const ByName byName[] = {{SYS_rename, {0, 1}, {}},       {SYS_link, {0, 1}, {}},
                                    {SYS_unlink, {0}, {}},          {SYS_unlinkat, {1}, {0}},
                                    {SYS_renameat, {1, 3}, {0, 2}}, {SYS_renameat2, {1, 3}, {0, 2}},
                                    {SYS_linkat, {1, 3}, {0, 2}}};
    const QString inFolder = folder + QLatin1Char('/');
    if (std::find(std::begin(throughDescriptor), std::end(throughDescriptor), stop.number)
        != std::end(throughDescriptor))
        return TracedCall::fileOf(stop.pid, stop.arguments[0]).startsWith(inFolder);
    for (const ByName &call : byName) {
        if (call.number != stop.number)
            continue;
        for (const int at : call.paths)
            if (QFile::decodeName(TracedCall::textAt(stop.pid, stop.arguments[size_t(at)])).startsWith(inFolder))
                return true;
        for (const int at : call.folders)
            if (TracedCall::fileOf(stop.pid, stop.arguments[size_t(at)]) == folder)
                return true;
    }
    return false;
}

// A user's options file as one may find it: a comment, a blank line, another printer's options, an instance.
const QString kHandWritten = QStringLiteral("# kept by hand\n"
                                            "\n"
                                            "Default fm_alpha sides=two-sided-long-edge\n"
                                            "Dest fm_beta  job-sheets=none,none   print-quality=5\n"
                                            "Dest fm_alpha/draft print-quality=3 job-name=\"a \\\"b\\\"\"\n");

// The print dialog once it is on screen.
QPrintDialog *shownPrintDialog(QWidget *modal)
{
    auto *dialog = qobject_cast<QPrintDialog *>(modal);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The page settings a dialog offers, of the paper, the orientation, the margins and pages per sheet.
QStringList pageSettingsOffered(const QWidget &dialog)
{
    QStringList offered;
    for (const char *name : {"pageSizeCombo", "landscape", "topMargin", "pagesPerSheetCombo"})
        if (const auto *widget = dialog.findChild<QWidget *>(QLatin1String(name));
            widget && widget->isVisibleTo(&dialog))
            offered << QLatin1String(name);
    return offered;
}

} // namespace

using Change = std::function<QString(n_printer &)>;
using Touch = std::function<void(QPrintDialog &)>;
using Interpose = std::function<void()>;
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Interpose)

namespace {

// Changes that the tables of the options file's tests make.
Change paperChange(const QString &name, int paper)
{
    return [name, paper](n_printer &o) { return QString::number(o.of_setpapersize(name, paper, 0, 0)); };
}

Change landscapeChange(const QString &name)
{
    return [name](n_printer &o) {
        QVariant landscape(2);
        int unused = 0;
        return QString::number(o.of_printer(name, 103, landscape, unused, unused, unused));
    };
}

Change defaultChange(const QString &name)
{
    return [name](n_printer &o) { return QString::number(o.of_setdefault(name)); };
}

} // namespace
Q_DECLARE_METATYPE(Touch)
Q_DECLARE_METATYPE(Freeze)

// What a user has put on the way to the options file of a copy run by root.
enum class Planted {
    StickyLinkToRootOnly,     // HOME a sticky folder of root's, .cups there a user's link to a folder only root writes
    StickyLinkToRootsOptions, // the same, the link to root's own options folder
    SwappedHome,              // HOME a folder in the user's home, swapped for the user's link to such a sticky folder
    HomeALink,                // HOME the user's link to root's home
    Nothing,                  // HOME root's own home
    UsersOwnLink,             // HOME the user's, .cups the user's link to a folder of the user's
};
Q_DECLARE_METATYPE(Planted)

// What stands where the options file is.
enum class NoOptionsFile { Fifo, Device, LinkToZero, Huge, Leased };
Q_DECLARE_METATYPE(NoOptionsFile)

class tst_printer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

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

    void defaultPaperOfTheDriver();
    void paperSetAndReadBack_data();
    void paperSetAndReadBack();
    void paperRefusedStoresNothing_data();
    void paperRefusedStoresNothing();
    void namedPapersWithoutNumberRoundTrip_data();
    void namedPapersWithoutNumberRoundTrip();
    void paperBesideTrayKeyword();
    void classTakesItsMembersPaper();
    void spellingsReadAsCupsAppliesThem_data();
    void spellingsReadAsCupsAppliesThem();
    void orientation_data();
    void orientation();
    void aliasesAndOtherCommands();
    void printerWithoutDocumentDefaults();
    void failedDocumentReadStoresNothing();

    void setDefaultReadBack();
    void setDefaultRefused();
    void environmentDefaultOverrides_data();
    void environmentDefaultOverrides();
    void ownDefaultKeptWhenTheEnvironmentNamesOne_data();
    void ownDefaultKeptWhenTheEnvironmentNamesOne();
    void dialogsStartOnThePrinterInEffect_data();
    void dialogsStartOnThePrinterInEffect();
    void failedDefaultLookupFailsTheRecord();
    void optionsFileAsTheToolWritesIt_data();
    void optionsFileAsTheToolWritesIt();
    void defaultDeviceEntry();
    void defaultPrinterFromEntry_data();
    void defaultPrinterFromEntry();

    void stringFromBlob_data();
    void stringFromBlob();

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
    void instancesAsTheToolWritesThem_data();
    void instancesAsTheToolWritesThem();
    void undefinedInstanceIsNoPrinter_data();
    void undefinedInstanceIsNoPrinter();

    void silentSchedulerEndsEveryCall_data();
    void silentSchedulerEndsEveryCall();
    void silentSchedulerOpensNoDialog_data();
    void silentSchedulerOpensNoDialog();
    void dialogStepsEndWhenTheSchedulerFreezes_data();
    void dialogStepsEndWhenTheSchedulerFreezes();

    void paperTheRecordCannotHold_data();
    void paperTheRecordCannotHold();
    void linesAfterAChange_data();
    void linesAfterAChange();
    void defaultLineKeptWithoutHome();
    void programsChangingOptionsAtOnce();
    void instancesKeepTheirSettings_data();
    void instancesKeepTheirSettings();
    void failedReadBackKeepsWhatOthersWrote_data();
    void failedReadBackKeepsWhatOthersWrote();
    void fileStaysTheUsersUnderRoot_data();
    void fileStaysTheUsersUnderRoot();
    void madeForTheUserUnderRoot_data();
    void madeForTheUserUnderRoot();
    void rootWritesNothingWhereTheUserMayNot_data();
    void rootWritesNothingWhereTheUserMayNot();
    void filesOfTheUsersGroupTakeAChange_data();
    void filesOfTheUsersGroupTakeAChange();
    void rootLeavesWhatIsBehindAUsersLink_data();
    void rootLeavesWhatIsBehindAUsersLink();
    void noOptionsFileEndsTheCall_data();
    void noOptionsFileEndsTheCall();
    void changeTakesRoomFromItsFirstByte();
    void tracedProgramWritingMuchEnds();
    void killedCopyLeavesNoLockBehind();
    void changeBesideAWriterThatEmptiedTheFile();
    void killedChangeLeavesTheOptionsBeforeOrAfter_data();
    void killedChangeLeavesTheOptionsBeforeOrAfter();

    // Last: removes the queues.
    void emptySpoolerListsNothing();

private:
    QString userOptions() const;
    void writeUserOptions(const QString &text);
    QString optionsCupsReads(const QString &home);
    QString optionsOfDestination(const QString &name);
    void writeOptionsInPlace(const QString &text);
    std::unique_ptr<QTimer> acceptModalDialogLater(const std::function<bool(QWidget *)> &isTheDialog);

    CupsScheduler cups_;
};

void tst_printer::initTestCase()
{
    QVERIFY2(cups_.start(), qPrintable(cups_.error()));
    const QString ppd = QStringLiteral(FM_PRINTER_TEST_DIR "/generic.ppd");
    // Added out of order: the list comes in the spooler's order.
    QVERIFY2(cups_.addQueue(kRaw, QString()), qPrintable(cups_.error()));
    QVERIFY2(cups_.addQueue(kBeta, ppd, {QStringLiteral("-o"), QStringLiteral("printer-is-shared=false")}),
             qPrintable(cups_.error()));
    QVERIFY2(cups_.addQueue(kAlpha, ppd), qPrintable(cups_.error()));
    QVERIFY2(cups_.addQueue(kPhoto, QStringLiteral(FM_PRINTER_TEST_DIR "/photo.ppd")), qPrintable(cups_.error()));
    for (const QString &member : {kAlpha, kBeta})
        QVERIFY2(cups_.run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), member, QStringLiteral("-c"), kGroup}),
                 qPrintable(cups_.error()));
    for (const char *tool : {"cupsenable", "cupsaccept"})
        QVERIFY2(cups_.run(QLatin1String(tool), {kGroup}), qPrintable(cups_.error()));
}

void tst_printer::cleanupTestCase()
{
    const qint64 pid = cups_.pid();
    QVERIFY(pid > 0);
    QVERIFY(cups_.stop());
    QVERIFY(!cups_.isRunning());
}

void tst_printer::init()
{
    // Every test starts without options of the user's own and without a default printer.
    const QString folder = cups_.homePath() + QStringLiteral("/.cups");
    if (QFileInfo(folder).isSymLink())
        QFile::remove(folder);
    QDir(folder).removeRecursively();
}

QString tst_printer::userOptions() const
{
    QFile file(cups_.userOptionsPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void tst_printer::writeUserOptions(const QString &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(cups_.userOptionsPath()).path()));
    QFile file(cups_.userOptionsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(text.toUtf8()) == text.toUtf8().size());
}

QString tst_printer::optionsCupsReads(const QString &home)
{
    // The options of every printer and the default printer; empty when a tool fails.
    QString read;
    for (const QString &name : {kAlpha, kBeta, kGroup, kPhoto, kRaw}) {
        if (!cups_.run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), name}, home))
            return QString();
        read += name + QStringLiteral(": ") + cups_.output() + QLatin1Char('\n');
    }
    if (!cups_.run(QStringLiteral("lpstat"), {QStringLiteral("-d")}, home))
        return QString();
    return read + cups_.output();
}

QString tst_printer::optionsOfDestination(const QString &name)
{
    // What the lpoptions tool reads for the destination; empty when it fails.
    return cups_.run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), name}) ? cups_.output() : QString();
}

void tst_printer::writeOptionsInPlace(const QString &text)
{
    // As another program writes the file: in place, through a link.
    QFile file(cups_.userOptionsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(text.toUtf8()) == text.toUtf8().size());
}

std::unique_ptr<QTimer> tst_printer::acceptModalDialogLater(const std::function<bool(QWidget *)> &isTheDialog)
{
    // Lives as long as the caller keeps it, so it never answers a dialog of a later test.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(50);
    QTimer *ticking = timer.get();
    connect(ticking, &QTimer::timeout, this, [ticking, isTheDialog, deadline = QDeadlineTimer(10000)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && isTheDialog(modal)) {
            QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
            ticking->stop();
        } else if (deadline.hasExpired()) {
            // Never leave a test waiting in a dialog: cancel whatever dialog is open.
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        }
    });
    ticking->start();
    return timer;
}

void tst_printer::printerListInSpoolerOrder()
{
    n_printer object;
    QStringList list;
    QCOMPARE(object.of_getprinterlist(list), 5);
    QCOMPARE(list, (QStringList{kAlpha, kBeta, kGroup, kPhoto, kRaw}));
}

void tst_printer::printerListKeepsEntriesBehindTheCount()
{
    n_printer object;
    QStringList list{"one", "two", "three", "four", "five", "six", "seven"};
    QCOMPARE(object.of_getprinterlist(list), 5);
    QCOMPARE(list, (QStringList{kAlpha, kBeta, kGroup, kPhoto, kRaw, "six", "seven"}));
}

void tst_printer::unreachableScheduler()
{
    n_printer object;
    const QByteArray nowhere = QFile::encodeName(cups_.homePath() + QStringLiteral("/no-scheduler.sock"));
    cupsSetServer(nowhere.constData());
    QStringList list{"kept"};
    const int count = object.of_getprinterlist(list);
    const int direct = object.of_direct(kAlpha, QString());
    const QString driver = object.of_getdrivername(kAlpha);
    cupsSetServer(QFile::encodeName(cups_.socketPath()).constData());

    QCOMPARE(count, -1);
    QCOMPARE(list, QStringList{"kept"});
    QCOMPARE(direct, -1);
    QCOMPARE(driver, QString());
    QCOMPARE(object.of_getprinterlist(list), 5); // reachable again
}

void tst_printer::queueRecords_data()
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
    QTest::newRow("no such printer") << QStringLiteral("fm_none") << QString() << QString() << -1 << qint64(-1);
    QTest::newRow("empty name") << QString() << QString() << QString() << -1 << qint64(-1);
}

void tst_printer::queueRecords()
{
    QFETCH(QString, name);
    n_printer object;
    QTEST(object.of_getdrivername(name), "driver");
    QTEST(object.of_getportname(name), "port");
    QTEST(object.of_getstatus(name), "status");
    QTEST(object.of_getattribute(name), "attributes");
}

void tst_printer::queueStates_data()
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

void tst_printer::queueStates()
{
    QFETCH(QStringList, stop);
    QFETCH(QStringList, resume);
    n_printer object;
    for (const QString &tool : stop)
        QVERIFY2(cups_.run(tool, {kBeta}), qPrintable(cups_.error()));
    const qint32 status = object.of_getstatus(kBeta);
    const qint64 attributes = object.of_getattribute(kBeta);
    for (const QString &tool : resume)
        QVERIFY2(cups_.run(tool, {kBeta}), qPrintable(cups_.error()));

    QTEST(status, "status");
    QCOMPARE(attributes, kLocal); // neither is a printer used offline
    QCOMPARE(object.of_getstatus(kBeta), 0);
}

void tst_printer::namesAreCaseInsensitive()
{
    // The scheduler takes any case; what is stored carries the queue's own name, so every program sees it.
    n_printer object;
    const QString upper = kBeta.toUpper();
    QCOMPARE(object.of_getdrivername(upper), kGeneric);
    QCOMPARE(object.of_setdefault(upper), 1);
    QCOMPARE(object.of_setpapersize(upper, n_printer::dmpaper_a5, 0, 0), 1);
    QCOMPARE(userOptions(), QStringLiteral("Default fm_beta media=iso_a5_148x210mm\n"));
    QCOMPARE(object.of_getattribute(upper), kLocal | kIsDefault);
    QCOMPARE(object.of_getattribute(kBeta), kLocal | kIsDefault);
    QCOMPARE(object.of_getpbprinter(), kBeta);
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), kBeta}), qPrintable(cups_.error()));
    QVERIFY2(cups_.output().contains(QStringLiteral("media=iso_a5_148x210mm")), qPrintable(cups_.output()));
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(upper, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a5));
}

void tst_printer::attributeWithHighBitIsNotWrapped()
{
    TestPlatform platform;
    platform.extraAttributes = 0x8000 | 0x10000;
    n_printer object(platform);
    QCOMPARE(object.of_getattribute(kAlpha), kLocal | kShared | 0x8000 | 0x10000);
    QCOMPARE(object.of_getattribute(QStringLiteral("fm_none")), qint64(-1));
}

void tst_printer::directNeedsAPrinterThatOpens_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::newRow("queue with driver") << kAlpha << 1;
    QTest::newRow("raw queue") << kRaw << 1;
    QTest::newRow("no such printer") << QStringLiteral("fm_none") << -1;
    QTest::newRow("empty name") << QString() << -1;
}

void tst_printer::directNeedsAPrinterThatOpens()
{
    QFETCH(QString, name);
    n_printer object;
    QTEST(object.of_direct(name, QStringLiteral("ignored")), "result");
}

void tst_printer::defaultPaperOfTheDriver()
{
    n_printer object;
    int paper = -7, width = -7, length = -7;
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a4));
    QCOMPARE(width, 2100);
    QCOMPARE(length, 2970);
    QVariant orientation;
    QCOMPARE(object.of_printer(kAlpha, 7, orientation, paper, width, length), 1);
    QCOMPARE(orientation.toUInt(), n_printer::dmorient_portrait);
}

void tst_printer::paperSetAndReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("readWidth");
    QTest::addColumn<int>("readLength");
    QTest::addColumn<QString>("options"); // the user's options file afterwards

    QTest::newRow("A4 is 9, the driver's own: nothing to store") << kAlpha << 9 << 0 << 0 << 2100 << 2970 << "";
    QTest::newRow("letter is 1, width and length ignored")
        << kAlpha << 1 << 1500 << 2000 << 2159 << 2794 << "Dest fm_alpha media=na_letter_8.5x11in\n";
    QTest::newRow("A5 is 11 on the unshared queue")
        << kBeta << 11 << 0 << 0 << 1480 << 2100 << "Dest fm_beta media=iso_a5_148x210mm\n";
    QTest::newRow("user size 150 x 200 mm is 256")
        << kAlpha << 256 << 1500 << 2000 << 1500 << 2000 << "Dest fm_alpha media=custom_150x200mm_150x200mm\n";
}

void tst_printer::paperSetAndReadBack()
{
    QFETCH(QString, name);
    QFETCH(int, paper);
    QFETCH(int, width);
    QFETCH(int, length);
    n_printer object;
    QCOMPARE(object.of_setpapersize(name, paper, width, length), 1);
    QTEST(userOptions(), "options");

    int readPaper = 0, readWidth = 0, readLength = 0;
    QCOMPARE(object.of_getpapersize(name, readPaper, readWidth, readLength), 1);
    QCOMPARE(readPaper, paper);
    QTEST(readWidth, "readWidth");
    QTEST(readLength, "readLength");
}

void tst_printer::paperRefusedStoresNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");

    QTest::newRow("A3 not listed by the driver") << kAlpha << 8 << 0 << 0;
    QTest::newRow("no such paper number") << kAlpha << 999 << 0 << 0;
    QTest::newRow("negative paper number") << kAlpha << -9 << 0 << 0;
    QTest::newRow("user size above the driver's maximum") << kAlpha << 256 << 5000 << 6000;
    QTest::newRow("user size without width and length") << kAlpha << 256 << 0 << 0;
    QTest::newRow("raw queue lists no paper") << kRaw << 9 << 0 << 0;
    QTest::newRow("user size on a queue without custom sizes") << kPhoto << 256 << 1500 << 2000;
    QTest::newRow("A5 not listed by the photo driver") << kPhoto << 11 << 0 << 0;
    QTest::newRow("no such printer") << QStringLiteral("fm_none") << 9 << 0 << 0;
}

void tst_printer::paperRefusedStoresNothing()
{
    QFETCH(QString, name);
    QFETCH(int, paper);
    QFETCH(int, width);
    QFETCH(int, length);
    n_printer object;
    QCOMPARE(object.of_setpapersize(name, paper, width, length), -1);
    QCOMPARE(userOptions(), QString());
    int readPaper = 0, readWidth = 0, readLength = 0;
    if (name == kAlpha) {
        QCOMPARE(object.of_getpapersize(kAlpha, readPaper, readWidth, readLength), 1);
        QCOMPARE(readPaper, int(n_printer::dmpaper_a4));
    }
}

void tst_printer::namedPapersWithoutNumberRoundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("options"); // the user's options file once it is set

    QTest::newRow("3.5 x 5 in, the driver's default") << 889 << 1270 << "Dest fm_photo media=oe_photo-l_3.5x5in\n";
    QTest::newRow("4 x 6 in") << 1016 << 1524 << "Dest fm_photo media=na_index-4x6_4x6in\n";
}

void tst_printer::namedPapersWithoutNumberRoundTrip()
{
    // Papers the queue lists but Windows has no number for read as 256 with their size, and set back so, though
    // the queue takes no custom size; the object can always come back to them from a numbered paper.
    QFETCH(int, width);
    QFETCH(int, length);
    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_user, width, length), 1);
    QTEST(userOptions(), "options");
    int paper = 0, readWidth = 0, readLength = 0;
    QCOMPARE(object.of_getpapersize(kPhoto, paper, readWidth, readLength), 1);
    QCOMPARE(std::tuple(paper, readWidth, readLength), std::tuple(256, width, length));
    QCOMPARE(object.of_setpapersize(kPhoto, paper, readWidth, readLength), 1);
    QTEST(userOptions(), "options");
}

void tst_printer::paperBesideTrayKeyword()
{
    // A media option may name a tray (or a type) beside the size, as the lpoptions tool stores it.
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"),
                       {QStringLiteral("-p"), kPhoto, QStringLiteral("-o"), QStringLiteral("media=A4,Upper")}),
             qPrintable(cups_.error()));
    n_printer object;
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kPhoto, paper, width, length), 1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(9, 2100, 2970));
    QVariant orientation;
    QCOMPARE(object.of_printer(kPhoto, 7, orientation, paper, width, length), 1);
    QCOMPARE(orientation.toUInt(), n_printer::dmorient_portrait);

    // A new size keeps the tray.
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_letter, 0, 0), 1);
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo media=na_letter_8.5x11in,Upper\n"));
    QCOMPARE(object.of_getpapersize(kPhoto, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_letter));
    QVariant landscape(2);
    QCOMPARE(object.of_printer(kPhoto, 103, landscape, paper, width, length), 1);
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo media=na_letter_8.5x11in,Upper orientation-requested=4\n"));
}

void tst_printer::classTakesItsMembersPaper()
{
    // A job sent to a class prints on any member: the class offers the papers they all take, the first
    // member's default until the user sets one for the class.
    n_printer object;
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kGroup, paper, width, length), 1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(9, 2100, 2970));
    QCOMPARE(object.of_setpapersize(kGroup, n_printer::dmpaper_a5, 0, 0), 1);
    QCOMPARE(object.of_setpapersize(kGroup, n_printer::dmpaper_user, 1200, 1800), 1);
    QCOMPARE(object.of_setpapersize(kGroup, n_printer::dmpaper_a3, 0, 0), -1);
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_class media=custom_120x180mm_120x180mm\n"));
    QCOMPARE(object.of_getpapersize(kGroup, paper, width, length), 1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(256, 1200, 1800));
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1); // the members keep their own
    QCOMPARE(paper, int(n_printer::dmpaper_a4));
}

void tst_printer::spellingsReadAsCupsAppliesThem_data()
{
    QTest::addColumn<QStringList>("stored"); // the photo queue's options, set with the lpoptions tool
    QTest::addColumn<QString>("written");    // the user's options file as the tool writes it
    QTest::addColumn<QString>("before");     // paper, orientation and duplex read
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("after"); // the user's options file once changed
    QTest::addColumn<QString>("readBack");

    const auto setPaper = [](int paper) {
        return Change([paper](n_printer &o) { return QString::number(o.of_setpapersize(kPhoto, paper, 0, 0)); });
    };
    const auto turn = [](uint orientation) {
        return Change([orientation](n_printer &o) {
            QVariant value(orientation);
            int unused = 0;
            return QString::number(o.of_printer(kPhoto, 103, value, unused, unused, unused));
        });
    };
    // The print dialog gives back the settings read, one-sided.
    const Change oneSided = [](n_printer &) {
        printer::CupsPlatform read;
        const auto handle = read.openPrinter(kPhoto);
        auto settings = handle ? read.documentPropertiesOut(*handle) : std::nullopt;
        if (!settings)
            return QStringLiteral("unread");
        settings->dmDuplex = 1;
        TestPlatform platform;
        platform.printDialog = choosing(kPhoto, settings);
        n_printer dialog(platform);
        return QString::number(dialog.of_printsetup(nullptr));
    };
    const QString letter = QStringLiteral("1 2159x2794 portrait one-sided");
    const QString a4 = QStringLiteral("9 2100x2970 portrait one-sided");
    const QString small = QStringLiteral("256 889x1270 portrait one-sided"); // the queue's own 3.5 x 5 in

    // CUPS takes the PPD spellings over the IPP ones, and its own `landscape` over orientation-requested; a change
    // replaces the spelling that would overrule it.
    QTest::newRow("PageSize over the default") << QStringList{"PageSize=A4"} << "Dest fm_photo PageSize=A4\n"
                                               << a4 << setPaper(1) << "Dest fm_photo media=na_letter_8.5x11in\n"
                                               << letter;
    QTest::newRow("PageRegion over the default")
        << QStringList{"PageRegion=Letter"} << "Dest fm_photo PageRegion=Letter\n"
        << letter << setPaper(9) << "Dest fm_photo media=iso_a4_210x297mm\n"
        << a4;
    QTest::newRow("PageSize over media") << QStringList{"media=na_letter_8.5x11in", "PageSize=A4"}
                                         << "Dest fm_photo media=na_letter_8.5x11in PageSize=A4\n"
                                         << a4 << setPaper(1) << "Dest fm_photo media=na_letter_8.5x11in\n"
                                         << letter;
    QTest::newRow("landscape") << QStringList{"landscape"} << "Dest fm_photo landscape=true\n"
                               << "256 889x1270 landscape one-sided" << turn(1)
                               << "Dest fm_photo orientation-requested=3\n"
                               << small;
    QTest::newRow("landscape=false over orientation-requested")
        << QStringList{"nolandscape", "orientation-requested=4"}
        << "Dest fm_photo landscape=false orientation-requested=4\n"
        << small << turn(2) << "Dest fm_photo orientation-requested=4\n"
        << "256 889x1270 landscape one-sided";
    QTest::newRow("Duplex over the default")
        << QStringList{"Duplex=DuplexNoTumble"} << "Dest fm_photo Duplex=DuplexNoTumble\n"
        << "256 889x1270 portrait two-sided-long-edge" << oneSided << "Default fm_photo sides=one-sided\n"
        << small;
    // Media that only CUPS's own matching takes: a tray alone (the size stays the queue's own), a PPD name in
    // another case, the PPD's own name of a size.
    QTest::newRow("media of a tray alone") << QStringList{"media=Lower"} << "Dest fm_photo media=Lower\n"
                                           << small << setPaper(1) << "Dest fm_photo media=na_letter_8.5x11in,Lower\n"
                                           << letter;
    QTest::newRow("media in another case") << QStringList{"media=a4"} << "Dest fm_photo media=a4\n"
                                           << a4 << setPaper(1) << "Dest fm_photo media=na_letter_8.5x11in\n"
                                           << letter;
    QTest::newRow("media of the PPD's own name")
        << QStringList{"media=w288h432"} << "Dest fm_photo media=w288h432\n"
        << "256 1016x1524 portrait one-sided" << setPaper(1) << "Dest fm_photo media=na_letter_8.5x11in\n"
        << letter;
}

void tst_printer::spellingsReadAsCupsAppliesThem()
{
    // The object reads what CUPS applies, and after a change that returned 1 CUPS applies what it reads back
    // (Qt's print support, which takes the options as CUPS does, takes the same paper).
    QFETCH(QStringList, stored);
    QFETCH(Change, change);
    QStringList arguments{QStringLiteral("-p"), kPhoto};
    for (const QString &option : stored)
        arguments << QStringLiteral("-o") << option;
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"), arguments), qPrintable(cups_.error()));
    QTEST(userOptions(), "written");

    QTEST(settingsOf(kPhoto), "before");
    n_printer object;
    QCOMPARE(change(object), QStringLiteral("1"));
    QTEST(userOptions(), "after");
    const QString read = settingsOf(kPhoto);
    QTEST(read, "readBack");
    QCOMPARE(paperQtTakes(kPhoto), read.section(QLatin1Char(' '), 1, 1));
}

void tst_printer::orientation_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("readBack");

    QTest::newRow("landscape is 2") << QVariant(2) << 1 << n_printer::dmorient_landscape;
    QTest::newRow("portrait is 1") << QVariant(1) << 1 << n_printer::dmorient_portrait;
    QTest::newRow("landscape as text") << QVariant(QStringLiteral("2")) << 1 << n_printer::dmorient_landscape;
    QTest::newRow("3 refused by the driver") << QVariant(3) << -1 << n_printer::dmorient_portrait;
    QTest::newRow("no number refused") << QVariant(QStringLiteral("wide")) << -1 << n_printer::dmorient_portrait;
    QTest::newRow("beyond 16 bits refused") << QVariant(65538) << -1 << n_printer::dmorient_portrait;
    QTest::newRow("no value refused") << QVariant() << -1 << n_printer::dmorient_portrait;
}

void tst_printer::orientation()
{
    QFETCH(QVariant, value);
    QFETCH(int, result);
    n_printer object;
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_printer(kAlpha, 103, value, paper, width, length), result);
    if (result != 1)
        QCOMPARE(userOptions(), QString());
    QVariant read;
    QCOMPARE(object.of_printer(kAlpha, 7, read, paper, width, length), 1);
    QTEST(read.toUInt(), "readBack");
    // The orientation alone is stored: the paper stays the driver's.
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a4));
    QVERIFY2(!userOptions().contains(QStringLiteral("media=")), qPrintable(userOptions()));
}

void tst_printer::aliasesAndOtherCommands()
{
    n_printer object;
    QVariant unused;
    int paper = 11, width = 0, length = 0;
    QCOMPARE(object.of_printer(kAlpha, 102, unused, paper, width, length), 1);
    int paper5 = 0, width5 = 0, length5 = 0, paper6 = 0, width6 = 0, length6 = 0;
    QCOMPARE(object.of_printer(kAlpha, 5, unused, paper5, width5, length5), 1);
    QCOMPARE(object.of_printer(kAlpha, 6, unused, paper6, width6, length6), 1);
    QCOMPARE(paper5, int(n_printer::dmpaper_a5));
    QCOMPARE(std::tuple(paper6, width6, length6), std::tuple(paper5, width5, length5));
    QVERIFY(!unused.isValid());

    // Any other command writes the settings back as they are.
    for (const int command : {0, 8, 104}) {
        QCOMPARE(object.of_printer(kAlpha, command, unused, paper, width, length), 1);
        QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
        QCOMPARE(paper, int(n_printer::dmpaper_a5));
    }
    QCOMPARE(object.of_printer(kRaw, 8, unused, paper, width, length), -1);
}

void tst_printer::printerWithoutDocumentDefaults()
{
    // The raw queue has no paper of its own: nothing to read, and the outputs stay as they were.
    n_printer object;
    int paper = -5, width = -6, length = -7;
    QCOMPARE(object.of_getpapersize(kRaw, paper, width, length), -1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(-5, -6, -7));
    QVariant orientation(42);
    QCOMPARE(object.of_printer(kRaw, 7, orientation, paper, width, length), -1);
    QCOMPARE(orientation, QVariant(42));
}

void tst_printer::failedDocumentReadStoresNothing()
{
    TestPlatform platform;
    platform.documentReadFails = true;
    n_printer object(platform);
    QVariant landscape(2);
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_printer(kAlpha, 103, landscape, paper, width, length), -1);
    QCOMPARE(object.of_setpapersize(kAlpha, 11, 0, 0), -1);
    QCOMPARE(object.of_printer(kAlpha, 0, landscape, paper, width, length), -1);
    QCOMPARE(userOptions(), QString());
}

void tst_printer::setDefaultReadBack()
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

void tst_printer::setDefaultRefused()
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

void tst_printer::environmentDefaultOverrides_data()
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

void tst_printer::environmentDefaultOverrides()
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

void tst_printer::ownDefaultKeptWhenTheEnvironmentNamesOne_data()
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

void tst_printer::ownDefaultKeptWhenTheEnvironmentNamesOne()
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

void tst_printer::dialogsStartOnThePrinterInEffect_data()
{
    QTest::addColumn<bool>("pageSetup");
    QTest::newRow("print dialog") << false;
    QTest::newRow("page setup") << true;
}

void tst_printer::dialogsStartOnThePrinterInEffect()
{
    // The environment and the user's own Default line name the same printer: libcups marks none as the default,
    // yet that printer is the one in effect, and the dialogs start on it.
    QFETCH(bool, pageSetup);
    writeUserOptions(QStringLiteral("Default fm_beta\n"));
    const EnvironmentVariable environment("LPDEST", "fm_beta");
    QString shownOn;
    const auto answer = acceptModalDialogLater([&shownOn](QWidget *modal) {
        if (!modal->isVisible())
            return false;
        if (auto *dialog = qobject_cast<QPrintDialog *>(modal))
            shownOn = dialog->printer()->printerName();
        else if (auto *setup = qobject_cast<QPageSetupDialog *>(modal))
            shownOn = setup->printer()->printerName();
        return true;
    });
    n_printer object;
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    const int result = pageSetup ? object.of_pagesetup(nullptr, left, right, top, bottom)
                                 : object.of_printsetup(nullptr);
    QCOMPARE(shownOn, kBeta);
    QCOMPARE(result, 1);
    QCOMPARE(userOptions(), QStringLiteral("Default fm_beta\n"));
}

void tst_printer::failedDefaultLookupFailsTheRecord()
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

void tst_printer::optionsFileAsTheToolWritesIt_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("tool"); // the same change by the lpoptions tool

    QTest::newRow("paper") << Change([](n_printer &o) { return QString::number(o.of_setpapersize(kBeta, 11, 0, 0)); })
                           << QStringList{"-p", "fm_beta", "-o", "media=iso_a5_148x210mm"};
    QTest::newRow("user size") << Change([](n_printer &o) {
        return QString::number(o.of_setpapersize(kAlpha, 256, 1500, 2000));
    }) << QStringList{"-p", "fm_alpha", "-o", "media=custom_150x200mm_150x200mm"};
    QTest::newRow("orientation") << Change([](n_printer &o) {
        QVariant landscape(2);
        int unused = 0;
        return QString::number(o.of_printer(kAlpha, 103, landscape, unused, unused, unused));
    }) << QStringList{"-p", "fm_alpha", "-o", "orientation-requested=4"};
    QTest::newRow("default printer") << Change([](n_printer &o) { return QString::number(o.of_setdefault(kPhoto)); })
                                     << QStringList{"-d", "fm_photo"};
    QTest::newRow("paper of a name in capitals")
        << Change([](n_printer &o) { return QString::number(o.of_setpapersize(QStringLiteral("FM_ALPHA"), 1, 0, 0)); })
        << QStringList{"-p", "fm_alpha", "-o", "media=na_letter_8.5x11in"};
    QTest::newRow("default printer in capitals")
        << Change([](n_printer &o) { return QString::number(o.of_setdefault(QStringLiteral("FM_BETA"))); })
        << QStringList{"-d", "fm_beta"};
}

void tst_printer::optionsFileAsTheToolWritesIt()
{
    // What CUPS reads for the printers from the file after a change is what it reads after the same change by the
    // tool (which writes every line anew, where the object changes only the printer's own). The instance keeps
    // what it had, where the tool gives it the paper or orientation of its queue that it did not have.
    QFETCH(Change, change);
    QFETCH(QStringList, tool);
    const QTemporaryDir toolHome(cups_.homePath() + QStringLiteral("/../tool-XXXXXX"));
    const QString toolOptions = toolHome.path() + QStringLiteral("/.cups/lpoptions");
    QVERIFY(toolHome.isValid() && QDir().mkpath(QFileInfo(toolOptions).path()));
    writeUserOptions(kHandWritten);
    QVERIFY(QFile::copy(cups_.userOptionsPath(), toolOptions));
    const QString instance = optionsOfDestination(QStringLiteral("fm_alpha/draft"));
    QVERIFY2(!instance.isEmpty(), qPrintable(cups_.error()));

    n_printer object;
    QCOMPARE(change(object), QStringLiteral("1"));
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"), tool, toolHome.path()), qPrintable(cups_.error()));

    const QString read = optionsCupsReads(cups_.homePath());
    QVERIFY2(!read.isEmpty(), qPrintable(cups_.error()));
    QCOMPARE(read, optionsCupsReads(toolHome.path()));
    QVERIFY(userOptions() != kHandWritten);
    QCOMPARE(optionsOfDestination(QStringLiteral("fm_alpha/draft")), instance);
}

void tst_printer::defaultDeviceEntry()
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

void tst_printer::defaultPrinterFromEntry_data()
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

void tst_printer::defaultPrinterFromEntry()
{
    QFETCH(QString, entry);
    TestPlatform platform;
    platform.deviceEntry = entry;
    n_printer object(platform);
    QTEST(object.of_getpbprinter(), "name");
}

void tst_printer::stringFromBlob_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");

    const QByteArray five("ab\0cd", 5);
    QTest::newRow("offset 1: first two letters") << five << 1 << "ab";
    QTest::newRow("offset 2: inside the first text") << five << 2 << "b";
    QTest::newRow("offset 3: at the NUL byte") << five << 3 << "";
    QTest::newRow("offset 4: last two letters") << five << 4 << "cd";
    QTest::newRow("offset 6: beyond the end") << five << 6 << "";
    QTest::newRow("offset 0") << five << 0 << "";
    QTest::newRow("negative offset") << five << -1 << "";
    QTest::newRow("empty buffer") << QByteArray() << 1 << "";
    QTest::newRow("double-byte text passes through") << QByteArray("\xe5\xad\xa6\0x", 5) << 1 << "学";
    const QByteArray names = printer::makeDevNames(kGeneric, kAlpha, kNullDevice, true);
    QTest::newRow("device name of a device-names block") << names << int(names.at(2)) + 1 << kAlpha;
    QTest::newRow("output of a device-names block") << names << int(names.at(4)) + 1 << kNullDevice;
}

void tst_printer::stringFromBlob()
{
    QFETCH(QByteArray, source);
    QFETCH(int, offset);
    n_printer object;
    QTEST(object.of_getstringfromblob(source, offset), "text");
}

void tst_printer::printSetupOkStoresAndMakesDefault()
{
    TestPlatform platform;
    platform.printDialog = choosing(kBeta, devMode(n_printer::dmpaper_a5, 1480, 2100, n_printer::dmorient_landscape));
    n_printer object(platform);
    QCOMPARE(object.of_printsetup(nullptr), 1);

    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kBeta, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a5));
    QVariant orientation;
    QCOMPARE(object.of_printer(kBeta, 7, orientation, paper, width, length), 1);
    QCOMPARE(orientation.toUInt(), n_printer::dmorient_landscape);
    QCOMPARE(object.of_getpbprinter(), kBeta);

    // A user size chosen in the dialog is stored with its width and length.
    platform.printDialog = choosing(kAlpha, devMode(n_printer::dmpaper_user, 1200, 1800, n_printer::dmorient_portrait));
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
    QCOMPARE(std::tuple(paper, width, length), std::tuple(256, 1200, 1800));
    QCOMPARE(object.of_getpbprinter(), kAlpha);
}

void tst_printer::printSetupCancelAppliesNothing()
{
    TestPlatform platform;
    bool asked = false;
    platform.printDialog = [&asked](printer::PrintDlg &record) {
        asked = true;
        // The dialog is asked for printer settings only: no selection, no page numbers, no file.
        return record.flags == 0x8002C && false;
    };
    n_printer object(platform);
    QCOMPARE(object.of_printsetup(nullptr), -1);
    QVERIFY(asked);
    QCOMPARE(userOptions(), QString());
    QCOMPARE(object.of_getpbprinter(), QString());
}

void tst_printer::printSetupOkWithoutChoiceAppliesNothing_data()
{
    QTest::addColumn<bool>("withPrinter");
    QTest::addColumn<bool>("withSettings");
    QTest::addColumn<QByteArray>("names");
    QTest::newRow("no printer") << false << true << QByteArray();
    QTest::newRow("no settings") << true << false << QByteArray();
    QTest::newRow("neither") << false << false << QByteArray();
    QTest::newRow("device-names block too short") << true << true << QByteArray("\x08\0", 2);
    QTest::newRow("device offset past the block") << true << true << QByteArray("\x08\0\x40\0\x08\0\0\0", 8);
    QTest::newRow("empty device name") << true << true
                                       << printer::makeDevNames(kGeneric, QString(), kNullDevice, false);
}

void tst_printer::printSetupOkWithoutChoiceAppliesNothing()
{
    QFETCH(bool, withPrinter);
    QFETCH(bool, withSettings);
    QFETCH(QByteArray, names);
    TestPlatform platform;
    platform.printDialog = [&](printer::PrintDlg &record) {
        if (withPrinter)
            record.hDevNames = names.isNull() ? printer::makeDevNames(kGeneric, kBeta, kNullDevice, false) : names;
        if (withSettings)
            record.hDevMode = devMode(n_printer::dmpaper_a5, 1480, 2100, n_printer::dmorient_landscape);
        return true;
    };
    n_printer object(platform);
    QCOMPARE(object.of_printsetup(nullptr), n_printer::kDialogNotApplied);
    QCOMPARE(userOptions(), QString());
    QCOMPARE(object.of_getpbprinter(), QString());
}

void tst_printer::printSetupRefusedSettingsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("paper");
    // A printer that refuses the settings is not made the default either: nothing changes.
    QTest::newRow("paper not among the driver's") << kBeta << int(n_printer::dmpaper_a3);
    QTest::newRow("raw queue takes no paper settings") << kRaw << int(n_printer::dmpaper_a4);
    QTest::newRow("printer the spooler does not know") << QStringLiteral("fm_none") << int(n_printer::dmpaper_a4);
}

void tst_printer::printSetupRefusedSettingsReported()
{
    QFETCH(QString, name);
    QFETCH(int, paper);
    TestPlatform platform;
    platform.printDialog = choosing(name, devMode(std::uint16_t(paper), 2970, 4200, n_printer::dmorient_landscape));
    n_printer object(platform);
    QCOMPARE(object.of_printsetup(nullptr), n_printer::kDialogNotApplied);
    QCOMPARE(object.of_getpbprinter(), QString());
    QCOMPARE(userOptions(), QString());
}

void tst_printer::defaultOverriddenChangesNothing_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    // The user's programs would go on taking the environment's default: the choice is not applied, and the chosen
    // printer's settings are not stored either.
    QTest::newRow("LPDEST names another printer") << QByteArray("LPDEST") << QByteArray("fm_alpha");
    QTest::newRow("PRINTER names another printer") << QByteArray("PRINTER") << QByteArray("fm_alpha");
    QTest::newRow("LPDEST set but empty") << QByteArray("LPDEST") << QByteArray("");
}

void tst_printer::defaultOverriddenChangesNothing()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    const EnvironmentVariable environment(variable.constData(), value);
    TestPlatform platform;
    platform.printDialog = choosing(kBeta, devMode(n_printer::dmpaper_a5, 1480, 2100, n_printer::dmorient_landscape));
    platform.pageDialog = [&platform](printer::PageSetupDlg &record) {
        printer::PrintDlg print;
        const bool ok = platform.printDialog(print);
        record.hDevMode = print.hDevMode;
        record.hDevNames = print.hDevNames;
        return ok;
    };
    n_printer object(platform);
    QCOMPARE(object.of_printsetup(nullptr), n_printer::kDialogNotApplied);
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), n_printer::kDialogNotApplied);
    QCOMPARE(userOptions(), QString());
}

void tst_printer::printSetupRefusedDefaultReported()
{
    // The settings are stored, but the spooler refuses the default-printer change.
    TestPlatform platform;
    platform.setPrinterFails = true;
    platform.printDialog = choosing(kBeta, devMode(n_printer::dmpaper_a5, 1480, 2100, n_printer::dmorient_landscape));
    n_printer object(platform);
    QCOMPARE(object.of_printsetup(nullptr), n_printer::kDialogNotApplied);
    QCOMPARE(object.of_getpbprinter(), QString());
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kBeta, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_a5));
}

void tst_printer::pageSetupMarginsInOrder()
{
    TestPlatform platform;
    std::uint32_t flags = 0;
    platform.pageDialog = [&flags](printer::PageSetupDlg &record) {
        flags = record.flags;
        record.hDevNames = printer::makeDevNames(kGeneric, kAlpha, kNullDevice, false);
        record.hDevMode = devMode(n_printer::dmpaper_letter, 2159, 2794, n_printer::dmorient_landscape);
        record.rtMargin = {1000, 2000, 2500, 4000}; // left, top, right, bottom
        return true;
    };
    n_printer object(platform);
    qint32 left = -1, right = -1, top = -1, bottom = -1;
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), 1);
    QCOMPARE(flags, n_printer::psd_inhundredthsofmillimeters);
    QCOMPARE(left, 1000);
    QCOMPARE(right, 2500); // 25 mm
    QCOMPARE(top, 2000);
    QCOMPARE(bottom, 4000);
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
    QCOMPARE(paper, int(n_printer::dmpaper_letter));
    QCOMPARE(object.of_getpbprinter(), kAlpha);
}

void tst_printer::pageSetupCancelKeepsMargins()
{
    TestPlatform platform;
    platform.pageDialog = [](printer::PageSetupDlg &record) {
        record.rtMargin = {1, 2, 3, 4};
        return false;
    };
    n_printer object(platform);
    qint32 left = 11, right = 12, top = 13, bottom = 14;
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), -1);
    QCOMPARE(std::tuple(left, right, top, bottom), std::tuple(11, 12, 13, 14));
    QCOMPARE(userOptions(), QString());
}

void tst_printer::pageSetupMarginsReturnedWhenNotApplied_data()
{
    QTest::addColumn<bool>("withPrinter");
    QTest::addColumn<QString>("name");
    QTest::newRow("OK without a printer") << false << QString();
    QTest::newRow("printer that takes no paper") << true << kRaw;
    QTest::newRow("printer the spooler does not know") << true << QStringLiteral("fm_none");
}

void tst_printer::pageSetupMarginsReturnedWhenNotApplied()
{
    // The user accepted the margins: they come back though the printer did not take the rest.
    QFETCH(bool, withPrinter);
    QFETCH(QString, name);
    TestPlatform platform;
    platform.pageDialog = [&](printer::PageSetupDlg &record) {
        if (withPrinter)
            record.hDevNames = printer::makeDevNames(kGeneric, name, kNullDevice, false);
        record.hDevMode = devMode(n_printer::dmpaper_a4, 2100, 2970, n_printer::dmorient_portrait);
        record.rtMargin = {1000, 2000, 2500, 4000};
        return true;
    };
    n_printer object(platform);
    qint32 left = 11, right = 12, top = 13, bottom = 14;
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), n_printer::kDialogNotApplied);
    QCOMPARE(std::tuple(left, right, top, bottom), std::tuple(1000, 2500, 2000, 4000));
    QVERIFY2(!userOptions().contains(QStringLiteral("media=")), qPrintable(userOptions()));
}

void tst_printer::realPrintDialogAccepted_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("stored"); // the user's options, set with the lpoptions tool before the dialog
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");
    QTest::addColumn<uint>("orientation");

    QTest::newRow("driver's defaults") << kBeta << QStringList() << 9 << 2100 << 2970 << n_printer::dmorient_portrait;
    QTest::newRow("user's A5 landscape") << kBeta << QStringList{"media=iso_a5_148x210mm", "orientation-requested=4"}
                                         << 11 << 1480 << 2100 << n_printer::dmorient_landscape;
    QTest::newRow("user size 120 x 180 mm") << kAlpha << QStringList{"media=custom_120x180mm_120x180mm"} << 256 << 1200
                                            << 1800 << n_printer::dmorient_portrait;
    QTest::newRow("3.5 x 5 in, no number, no custom sizes")
        << kPhoto << QStringList() << 256 << 889 << 1270 << n_printer::dmorient_portrait;
    QTest::newRow("A4 beside a tray") << kPhoto << QStringList{"media=A4,Upper"} << 9 << 2100 << 2970
                                      << n_printer::dmorient_portrait;
    QTest::newRow("copies, duplex and grey")
        << kPhoto << QStringList{"copies=3", "sides=two-sided-long-edge", "print-color-mode=monochrome"} << 256 << 889
        << 1270 << n_printer::dmorient_portrait;
}

void tst_printer::realPrintDialogAccepted()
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
    QCOMPARE(object.of_setdefault(name), 1);
    for (const QString &option : stored)
        QVERIFY2(cups_.run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), name, QStringLiteral("-o"), option}),
                 qPrintable(cups_.error()));
    const QString before = userOptions();

    QString shownOn;
    QPageLayout shown;
    const auto answer = acceptModalDialogLater([&](QWidget *modal) {
        QPrintDialog *dialog = shownPrintDialog(modal);
        if (!dialog)
            return false;
        shownOn = dialog->printer()->printerName();
        shown = dialog->printer()->pageLayout();
        return true;
    });
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QCOMPARE(shownOn, name);
    if (paper != 256)
        QCOMPARE(shown.pageSize().windowsId(), paper);
    QCOMPARE(shown.orientation() == QPageLayout::Landscape ? n_printer::dmorient_landscape
                                                           : n_printer::dmorient_portrait,
             orientation);

    QCOMPARE(userOptions(), before);
    QCOMPARE(object.of_getpbprinter(), name);
    int readPaper = 0, readWidth = 0, readLength = 0;
    QCOMPARE(object.of_getpapersize(name, readPaper, readWidth, readLength), 1);
    QCOMPARE(std::tuple(readPaper, readWidth, readLength), std::tuple(paper, width, length));
}

void tst_printer::realPrintDialogStoresJobChoices()
{
    // Copies, collation and duplex chosen in the dialog become the user's options for the printer.
    n_printer object;
    QCOMPARE(object.of_setdefault(kPhoto), 1);
    const auto answer = acceptModalDialogLater([](QWidget *modal) {
        QPrintDialog *dialog = shownPrintDialog(modal);
        if (!dialog)
            return false;
        auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"));
        auto *collate = dialog->findChild<QCheckBox *>(QStringLiteral("collate"));
        auto *longSide = dialog->findChild<QRadioButton *>(QStringLiteral("duplexLong"));
        if (!copies || !collate || !longSide)
            return false;
        copies->setValue(2);
        collate->setChecked(true);
        longSide->click();
        return true;
    });
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QCOMPARE(userOptions(),
             QStringLiteral("Default fm_photo copies=2 multiple-document-handling=separate-documents-"
                            "collated-copies sides=two-sided-long-edge\n"));

    // They are what the dialog shows next time.
    int shownCopies = 0;
    bool shownCollated = false;
    QPrinter::DuplexMode shownDuplex = QPrinter::DuplexNone;
    const QString before = userOptions();
    const auto again = acceptModalDialogLater([&](QWidget *modal) {
        QPrintDialog *dialog = shownPrintDialog(modal);
        if (!dialog)
            return false;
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

void tst_printer::realPageSetupDialogAccepted()
{
    // The dialog starts from the stored paper and orientation and hands back the margins it showed.
    n_printer object;
    QCOMPARE(object.of_setdefault(kAlpha), 1);
    QCOMPARE(object.of_setpapersize(kAlpha, n_printer::dmpaper_a5, 0, 0), 1);
    QVariant landscape(2);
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
    QCOMPARE(object.of_printer(kAlpha, 7, orientation, paper, width, length), 1);
    QCOMPARE(orientation.toUInt(), n_printer::dmorient_landscape);
}

void tst_printer::switchedPrinterShowsAndKeepsItsSettings_data()
{
    QTest::addColumn<Touch>("touch");
    QTest::addColumn<QString>("after"); // the user's options file once the dialog closed with OK

    QTest::newRow("nothing touched") << Touch([](QPrintDialog &) {
    }) << "Default fm_photo copies=4 media=na_letter_8.5x11in orientation-requested=4 sides=two-sided-short-edge\n";
    QTest::newRow("copies changed") << Touch([](QPrintDialog &dialog) {
        dialog.findChild<QSpinBox *>(QStringLiteral("copies"))->setValue(2);
    }) << "Default fm_photo copies=2 media=na_letter_8.5x11in orientation-requested=4 sides=two-sided-short-edge\n";
    QTest::newRow("duplex turned off") << Touch([](QPrintDialog &dialog) {
        dialog.findChild<QRadioButton *>(QStringLiteral("noDuplex"))->click();
    }) << "Default fm_photo copies=4 media=na_letter_8.5x11in orientation-requested=4 sides=one-sided\n";
}

void tst_printer::switchedPrinterShowsAndKeepsItsSettings()
{
    // The dialog opens on another printer; the printer chosen in it shows its stored settings, and OK stores only
    // what the user changed.
    QFETCH(Touch, touch);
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
        printers->setCurrentIndex(printers->findText(kPhoto));
        shownCopies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"))->value();
        shownDuplex = dialog->findChild<QRadioButton *>(QStringLiteral("duplexShort"))->isChecked()
            ? QPrinter::DuplexShortSide
            : QPrinter::DuplexNone;
        shownLayout = dialog->printer()->pageLayout();
        touch(*dialog);
        return true;
    });
    n_printer object;
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QCOMPARE(shownCopies, 4);
    QCOMPARE(shownDuplex, QPrinter::DuplexShortSide);
    QCOMPARE(shownLayout.pageSize().id(), QPageSize::Letter);
    QCOMPARE(shownLayout.orientation(), QPageLayout::Landscape);
    QTEST(userOptions(), "after");
}

void tst_printer::dialogsOfferOnlyWhatIsStored()
{
    // The print dialog offers the printer, copies, collation, duplex, and under Properties the paper and the
    // orientation; each of them is stored. It does not offer what would not be: the page order and page set, the
    // Properties' job options and the driver's own options (paper source, colour mode), pages per sheet and
    // margins (the caller gets none).
    n_printer object;
    QCOMPARE(object.of_setdefault(kPhoto), 1);
    QStringList offered;
    bool propertiesDone = false;
    QTimer timer;
    timer.setInterval(50);
    const QDeadlineTimer deadline(20000);
    connect(&timer, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || deadline.hasExpired()) {
            if (deadline.hasExpired() && modal)
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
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
            QMetaObject::invokeMethod(dialog->findChild<QPushButton *>(QStringLiteral("properties")), "click",
                                      Qt::QueuedConnection);
            return;
        }
        // The Properties, opened from the print dialog.
        if (auto *tabs = modal->findChild<QTabWidget *>(QStringLiteral("tabs")))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    offered << tabs->tabText(i);
        offered << pageSettingsOffered(*modal);
        auto *sizes = modal->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        sizes->setCurrentIndex(sizes->findText(QStringLiteral("US Letter")));
        modal->findChild<QRadioButton *>(QStringLiteral("landscape"))->click();
        propertiesDone = true;
        QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
    });
    timer.start();
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QCOMPARE(offered, (QStringList{"copies", "collate", "duplexLong", "Page", "pageSizeCombo", "landscape"}));
    QCOMPARE(userOptions(), QStringLiteral("Default fm_photo media=na_letter_8.5x11in orientation-requested=4\n"));

    // Page setup returns its margins, but stores no pages per sheet.
    QStringList setupOffers;
    const auto answer = acceptModalDialogLater([&setupOffers](QWidget *modal) {
        auto *dialog = qobject_cast<QPageSetupDialog *>(modal);
        if (!dialog || !dialog->isVisible())
            return false;
        setupOffers = pageSettingsOffered(*dialog);
        return true;
    });
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    QCOMPARE(object.of_pagesetup(nullptr, left, right, top, bottom), 1);
    QCOMPARE(setupOffers, (QStringList{"pageSizeCombo", "landscape", "topMargin"}));
}

namespace {

// Answers the modal dialogs as they come up: handle gets the open modal dialog every 50 ms until it returns true.
// Past the deadline every open dialog is cancelled, so that no test is left waiting in one.
std::unique_ptr<QTimer> answerDialogs(std::function<bool(QWidget *)> handle)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(50);
    QTimer *ticking = timer.get();
    QObject::connect(ticking, &QTimer::timeout, ticking,
                     [ticking, handle = std::move(handle), deadline = QDeadlineTimer(15000)] {
                         if (deadline.hasExpired()) {
                             for (QWidget *widget : QApplication::topLevelWidgets())
                                 if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                                     QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                             return;
                         }
                         QWidget *modal = QApplication::activeModalWidget();
                         if (modal && modal->isVisible() && handle(modal))
                             ticking->stop();
                     });
    ticking->start();
    return timer;
}

void pressLater(QWidget *dialog, const char *slot) { QMetaObject::invokeMethod(dialog, slot, Qt::QueuedConnection); }

// The paper a page-settings pane shows, as its Windows number: "9" for A4, "256" for a size without one.
QString paperShownBy(const QWidget &pane)
{
    const auto *sizes = pane.findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
    if (!sizes || !sizes->currentData().canConvert<QPageSize>())
        return QStringLiteral("none");
    const QPageSize size = sizes->currentData().value<QPageSize>();
    return QString::number(size.id() == QPageSize::Custom ? 256 : size.windowsId());
}

} // namespace

void tst_printer::unchangedOkKeepsWhatCupsApplies_data()
{
    QTest::addColumn<bool>("pageSetup");
    QTest::addColumn<QString>("before");     // the user's options file
    QTest::addColumn<QString>("switchTo");   // the printer chosen in the print dialog
    QTest::addColumn<QString>("properties"); // how the print dialog's Properties were left, when opened
    QTest::addColumn<int>("copies");         // set in the print dialog; 0 leaves them
    QTest::addColumn<QString>("shown");      // the paper the page settings showed
    QTest::addColumn<QString>("after");

    const QString pageRegion = QStringLiteral("Default fm_photo PageRegion=A4\n");
    const QString accepted = QStringLiteral("accepted");
    const QString letterCancelled = QStringLiteral("US Letter chosen, cancelled");
    QTest::newRow("print dialog, PageRegion") << false << pageRegion << ""
                                              << "" << 0 << "" << pageRegion;
    QTest::newRow("print dialog, PageRegion, Properties accepted")
        << false << pageRegion << "" << accepted << 0 << "9" << pageRegion;
    QTest::newRow("print dialog, PageRegion, Properties changed and cancelled")
        << false << pageRegion << "" << letterCancelled << 0 << "9" << pageRegion;
    QTest::newRow("print dialog, PageRegion, copies changed") << false << pageRegion << ""
                                                              << "" << 2 << ""
                                                              << "Default fm_photo copies=2 PageRegion=A4\n";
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

void tst_printer::unchangedOkKeepsWhatCupsApplies()
{
    // OK on the stored settings leaves what CUPS applies as it was, whichever spelling stores them.
    QFETCH(bool, pageSetup);
    QFETCH(QString, before);
    QFETCH(QString, switchTo);
    QFETCH(QString, properties);
    QFETCH(int, copies);
    writeUserOptions(before);
    const QStringList applied{settingsOf(kPhoto), settingsOf(kAlpha)};

    QString shown;
    bool propertiesDone = false;
    const auto answer = answerDialogs([&](QWidget *modal) {
        if (pageSetup) {
            shown = paperShownBy(*modal);
            pressLater(modal, "accept");
            return true;
        }
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog) { // the Properties
            shown = paperShownBy(*modal);
            propertiesDone = true;
            if (properties == QLatin1String("accepted")) {
                pressLater(modal, "accept");
                return false;
            }
            auto *sizes = modal->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
            sizes->setCurrentIndex(sizes->findText(QStringLiteral("US Letter")));
            pressLater(modal, "reject");
            return false;
        }
        if (!switchTo.isEmpty()) {
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            printers->setCurrentIndex(printers->findText(std::exchange(switchTo, QString())));
        }
        if (copies)
            dialog->findChild<QSpinBox *>(QStringLiteral("copies"))->setValue(copies);
        if (!properties.isEmpty() && !propertiesDone) {
            pressLater(dialog->findChild<QPushButton *>(QStringLiteral("properties")), "click");
            return false;
        }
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

void tst_printer::pageSetupStoresWhatItShows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("paper"); // chosen by its text in the dialog; empty leaves it
    QTest::addColumn<bool>("landscape");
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
    QTest::newRow("photo driver: 4 x 6 in landscape, left 5 mm")
        << kPhoto << "4 x 6 in" << true << 0.0 << 0.0 << 5.0 << -1.0
        << "Default fm_photo media=na_index-4x6_4x6in orientation-requested=4\n";
    QTest::newRow("generic driver: US Letter, left 25 mm") << kAlpha << "US Letter" << false << 0.0 << 0.0 << 25.0
                                                           << -1.0 << "Default fm_alpha media=na_letter_8.5x11in\n";
    QTest::newRow("generic driver: custom 150 x 200 mm landscape")
        << kAlpha << "Custom" << true << 200.0 << 150.0 << -1.0 << -1.0
        << "Default fm_alpha media=custom_150x200mm_150x200mm orientation-requested=4\n";
}

void tst_printer::pageSetupStoresWhatItShows()
{
    // The paper and orientation chosen are stored, and the margins handed back are those the dialog showed at OK.
    QFETCH(QString, name);
    QFETCH(QString, paper);
    QFETCH(bool, landscape);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, left);
    QFETCH(double, top);
    writeUserOptions(QStringLiteral("Default %1\n").arg(name));
    bool chosen = false;
    QMarginsF shownMm;
    const auto answer = answerDialogs([&](QWidget *modal) {
        auto *unit = modal->findChild<QComboBox *>(QStringLiteral("unitCombo"));
        auto *sizes = modal->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        if (!unit || !sizes || unit->currentData().value<QPageLayout::Unit>() != QPageLayout::Millimeter)
            return false;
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
    const auto hundredths = [](double mm) { return qint32(qRound(mm * 100)); };
    QCOMPARE(std::tuple(marginLeft, marginRight, marginTop, marginBottom),
             std::tuple(hundredths(shownMm.left()), hundredths(shownMm.right()), hundredths(shownMm.top()),
                        hundredths(shownMm.bottom())));
    if (left >= 0)
        QCOMPARE(marginLeft, hundredths(left));
    if (top >= 0)
        QCOMPARE(marginTop, hundredths(top));
}

void tst_printer::dialogsKeepTheDefaultInstance_data()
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
    QTest::newRow("page setup, LPDEST names an instance")
        << true << QByteArray("fm_beta/inst") << "Dest fm_beta/inst copies=2\n"
        << "fm_beta/inst"
        << "9" << 0 << "Default fm_beta/inst copies=2\n";
}

void tst_printer::dialogsKeepTheDefaultInstance()
{
    // The dialogs start on the instance in effect with its settings, and OK keeps it the default.
    QFETCH(bool, pageSetup);
    QFETCH(QByteArray, lpdest);
    QFETCH(QString, before);
    QFETCH(QString, shownOn);
    writeUserOptions(before);
    std::optional<EnvironmentVariable> environment;
    if (!lpdest.isEmpty())
        environment.emplace("LPDEST", lpdest);

    QString printerShown, paperShown;
    int copiesShown = 0;
    const auto answer = answerDialogs([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) {
            printerShown = dialog->printer()->printerName();
            paperShown = QString::number(dialog->printer()->pageLayout().pageSize().windowsId());
            copiesShown = dialog->findChild<QSpinBox *>(QStringLiteral("copies"))->value();
        } else if (auto *setup = qobject_cast<QPageSetupDialog *>(modal)) {
            printerShown = setup->printer()->printerName();
            paperShown = paperShownBy(*setup);
        }
        pressLater(modal, "accept");
        return true;
    });
    n_printer object;
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    const int result = pageSetup ? object.of_pagesetup(nullptr, left, right, top, bottom)
                                 : object.of_printsetup(nullptr);
    QCOMPARE(printerShown, shownOn);
    QTEST(paperShown, "shownPaper");
    if (!pageSetup)
        QTEST(copiesShown, "shownCopies");
    QCOMPARE(result, 1);
    QTEST(userOptions(), "after");
    QCOMPARE(object.of_getpbprinter(), shownOn);
    QCOMPARE(object.of_getattribute(shownOn) & kIsDefault, kIsDefault);
    int paper = 0, width = 0, length = 0;
    QCOMPARE(object.of_getpapersize(shownOn, paper, width, length), 1);
    QCOMPARE(QString::number(paper), paperShown);
}

void tst_printer::printDialogOffersNoPageRanges()
{
    // Selection and page ranges are not stored: the print dialog does not offer them, on any printer chosen in it.
    writeUserOptions(QStringLiteral("Default fm_alpha\n"));
    const char *const ranges[] = {"printSelection", "printRange", "from", "to", "pagesRadioButton", "pagesLineEdit"};
    QStringList offered;
    QStringList otherDialogs;
    int step = 0;
    const auto answer = answerDialogs([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog) { // a message over the dialog
            otherDialogs << modal->windowTitle();
            pressLater(modal, "reject");
            return false;
        }
        if (step == 2)
            return false; // Print pressed
        for (const char *name : ranges) {
            auto *widget = dialog->findChild<QWidget *>(QLatin1String(name));
            if (!widget)
                offered << QStringLiteral("%1 missing").arg(QLatin1String(name));
            else if (widget->isEnabled() && !widget->isHidden())
                offered << QStringLiteral("%1 on %2").arg(QLatin1String(name), dialog->printer()->printerName());
        }
        if (step++ == 0) {
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            printers->setCurrentIndex(printers->findText(kPhoto));
            return false;
        }
        // As a user would try it: "Pages" clicked, a range typed, Print pressed.
        QTest::mouseClick(dialog->findChild<QRadioButton *>(QStringLiteral("pagesRadioButton")), Qt::LeftButton);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("pagesLineEdit")), QStringLiteral("1-3"));
        pressLater(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), "click");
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
    QVERIFY2(elapsed <= kAnsweredDialogMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(userOptions(), QStringLiteral("Default fm_photo\n"));
}

void tst_printer::queueWithoutSettingsChosenInTheDialog_data()
{
    QTest::addColumn<int>("copies"); // set in the dialog; 0 leaves them
    QTest::addColumn<QString>("after");

    // The raw queue has no paper of its own; the settings of its jobs are stored all the same.
    QTest::newRow("nothing changed: made the default") << 0 << "Default fm_raw\n";
    QTest::newRow("copies changed: stored and made the default") << 2 << "Default fm_raw copies=2\n";
}

void tst_printer::queueWithoutSettingsChosenInTheDialog()
{
    QFETCH(int, copies);
    writeUserOptions(QStringLiteral("Default fm_alpha\n"));
    const auto answer = answerDialogs([copies](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        if (!dialog)
            return false;
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        printers->setCurrentIndex(printers->findText(kRaw));
        if (copies)
            dialog->findChild<QSpinBox *>(QStringLiteral("copies"))->setValue(copies);
        pressLater(dialog, "accept");
        return true;
    });
    n_printer object;
    QCOMPARE(object.of_printsetup(nullptr), 1);
    QTEST(userOptions(), "after");
    QCOMPARE(object.of_getpbprinter(), kRaw);
}

void tst_printer::instancesAsTheToolWritesThem_data()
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

void tst_printer::instancesAsTheToolWritesThem()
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

void tst_printer::undefinedInstanceIsNoPrinter_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("instance the options do not define") << "fm_photo/none";
    QTest::newRow("empty instance") << "fm_photo/";
    QTest::newRow("instance of no queue") << "/inst";
}

void tst_printer::undefinedInstanceIsNoPrinter()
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

void tst_printer::silentSchedulerEndsEveryCall_data()
{
    QTest::addColumn<Change>("call");
    QTest::addColumn<Freeze>("freeze");
    QTest::addColumn<QString>("result");

    const Change list = [](n_printer &o) {
        QStringList names{"kept"};
        return QString::number(o.of_getprinterlist(names)) + names.join(QLatin1Char(','));
    };
    const Change driver = [](n_printer &o) { return o.of_getdrivername(kAlpha); };
    const Change attributes = [](n_printer &o) { return QString::number(o.of_getattribute(kBeta)); };
    const Change paper = [](n_printer &o) {
        int size = 0, width = 0, length = 0;
        return QString::number(o.of_getpapersize(kBeta, size, width, length));
    };
    const Change setPaper = [](n_printer &o) { return QString::number(o.of_setpapersize(kBeta, 11, 0, 0)); };
    const Change turn = [](n_printer &o) {
        QVariant landscape(2);
        int unused = 0;
        return QString::number(o.of_printer(kBeta, 103, landscape, unused, unused, unused));
    };
    const Change setDefault = [](n_printer &o) { return QString::number(o.of_setdefault(kBeta)); };
    const Change defaultName = [](n_printer &o) { return o.of_getpbprinter(); };
    const Change direct = [](n_printer &o) { return QString::number(o.of_direct(kBeta, QString())); };

    QTest::newRow("printer list") << list << Freeze::BeforeTheCall << "-1kept";
    QTest::newRow("driver name") << driver << Freeze::BeforeTheCall << "";
    QTest::newRow("attributes") << attributes << Freeze::BeforeTheCall << "-1";
    QTest::newRow("paper") << paper << Freeze::BeforeTheCall << "-1";
    QTest::newRow("set paper") << setPaper << Freeze::BeforeTheCall << "-1";
    QTest::newRow("set orientation") << turn << Freeze::BeforeTheCall << "-1";
    QTest::newRow("set default") << setDefault << Freeze::BeforeTheCall << "-1";
    QTest::newRow("default printer") << defaultName << Freeze::BeforeTheCall << "";
    QTest::newRow("device context") << direct << Freeze::BeforeTheCall << "-1";
    QTest::newRow("attributes, frozen after the open") << attributes << Freeze::AfterTheOpen << "-1";
    QTest::newRow("paper, frozen after the open") << paper << Freeze::AfterTheOpen << "-1";
    QTest::newRow("set paper, frozen after the open") << setPaper << Freeze::AfterTheOpen << "-1";
    QTest::newRow("set paper, frozen before it is stored") << setPaper << Freeze::AfterTheSettingsRead << "-1";
    QTest::newRow("set default, frozen after the open") << setDefault << Freeze::AfterTheOpen << "-1";
    // CUPS_SERVER=host:port of a server behind a firewall that drops connection attempts: libcups alone waits
    // 30 s for each connection.
    QTest::newRow("printer list, address drops connections") << list << Freeze::Unreachable << "-1kept";
    QTest::newRow("driver name, address drops connections") << driver << Freeze::Unreachable << "";
    QTest::newRow("attributes, address drops connections") << attributes << Freeze::Unreachable << "-1";
    QTest::newRow("paper, address drops connections") << paper << Freeze::Unreachable << "-1";
    QTest::newRow("set paper, address drops connections") << setPaper << Freeze::Unreachable << "-1";
    QTest::newRow("set default, address drops connections") << setDefault << Freeze::Unreachable << "-1";
    QTest::newRow("default printer, address drops connections") << defaultName << Freeze::Unreachable << "";
    QTest::newRow("device context, address drops connections") << direct << Freeze::Unreachable << "-1";
    // A server that takes the request and sends its answer one byte every 0.15 s: each of libcups's waits gets a
    // byte before it times out.
    QTest::newRow("printer list, answer trickles") << list << Freeze::Trickling << "-1kept";
    QTest::newRow("driver name, answer trickles") << driver << Freeze::Trickling << "";
    QTest::newRow("attributes, answer trickles") << attributes << Freeze::Trickling << "-1";
    QTest::newRow("paper, answer trickles") << paper << Freeze::Trickling << "-1";
    QTest::newRow("set paper, answer trickles") << setPaper << Freeze::Trickling << "-1";
    QTest::newRow("set orientation, answer trickles") << turn << Freeze::Trickling << "-1";
    QTest::newRow("set default, answer trickles") << setDefault << Freeze::Trickling << "-1";
    QTest::newRow("default printer, answer trickles") << defaultName << Freeze::Trickling << "";
    QTest::newRow("device context, answer trickles") << direct << Freeze::Trickling << "-1";
}

void tst_printer::silentSchedulerEndsEveryCall()
{
    // Every call ends with its failure value within its time, and writes nothing.
    QFETCH(Change, call);
    QFETCH(Freeze, freeze);
    writeUserOptions(kHandWritten);
    TestPlatform platform;
    platform.schedulerWait = kSilenceTime;
    Silence silence(cups_, freeze, platform);
    QVERIFY(silence.isValid());
    n_printer object(platform);
    QElapsedTimer clock;
    clock.start();
    const QString result = call(object);
    const qint64 elapsed = clock.elapsed();
    qInfo("%s: %lld ms", QTest::currentDataTag(), elapsed);
    QVERIFY(silence.happened());
    silence.end();

    QVERIFY2(elapsed <= kSilenceTime.count() + kAfterTheTimeMs, qPrintable(QString::number(elapsed)));
    QTEST(result, "result");
    QCOMPARE(userOptions(), kHandWritten);
    QCOMPARE(object.of_getdrivername(kAlpha), kGeneric); // the scheduler answers again
}

void tst_printer::silentSchedulerOpensNoDialog_data()
{
    QTest::addColumn<bool>("pageSetup");
    QTest::addColumn<Freeze>("freeze");
    QTest::newRow("print dialog, frozen before") << false << Freeze::BeforeTheCall;
    QTest::newRow("print dialog, frozen while Qt builds it") << false << Freeze::AfterTheSettingsRead;
    QTest::newRow("print dialog, address drops connections") << false << Freeze::Unreachable;
    QTest::newRow("page setup, frozen before") << true << Freeze::BeforeTheCall;
    QTest::newRow("page setup, frozen while Qt builds it") << true << Freeze::AfterTheSettingsRead;
    QTest::newRow("page setup, address drops connections") << true << Freeze::Unreachable;
    QTest::newRow("print dialog, answer trickles") << false << Freeze::Trickling;
    QTest::newRow("page setup, answer trickles") << true << Freeze::Trickling;
}

void tst_printer::silentSchedulerOpensNoDialog()
{
    // A dialog against a scheduler that does not answer would hang in Qt's own requests or show nothing
    // usable: the call ends with failure instead, within its time, and nothing is shown or stored.
    QFETCH(bool, pageSetup);
    QFETCH(Freeze, freeze);
    n_printer direct;
    QCOMPARE(direct.of_setdefault(kPhoto), 1);
    const QString before = userOptions();

    bool shown = false;
    const auto answer = acceptModalDialogLater([&shown](QWidget *) { return shown = true; });
    TestPlatform platform;
    platform.schedulerWait = kSilenceTime;
    Silence silence(cups_, freeze, platform);
    QVERIFY(silence.isValid());
    n_printer object(platform);
    qint32 left = 11, right = 12, top = 13, bottom = 14;
    QElapsedTimer clock;
    clock.start();
    const int result = pageSetup ? object.of_pagesetup(nullptr, left, right, top, bottom)
                                 : object.of_printsetup(nullptr);
    const qint64 elapsed = clock.elapsed();
    qInfo("%s: %lld ms", QTest::currentDataTag(), elapsed);
    QVERIFY(silence.happened());
    silence.end();

    QVERIFY2(elapsed <= kSilenceTime.count() + kAfterTheTimeMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(result, -1);
    QVERIFY(!shown);
    QCOMPARE(std::tuple(left, right, top, bottom), std::tuple(11, 12, 13, 14));
    QCOMPARE(userOptions(), before);
}

void tst_printer::dialogStepsEndWhenTheSchedulerFreezes_data()
{
    QTest::addColumn<bool>("pageSetup");
    QTest::addColumn<QString>("switchTo"); // the printer chosen in the dialog once the scheduler is frozen
    QTest::newRow("print dialog, OK") << false << QString();
    QTest::newRow("print dialog, another printer chosen, OK") << false << kPhoto;
    QTest::newRow("page setup, OK") << true << QString();
}

void tst_printer::dialogStepsEndWhenTheSchedulerFreezes()
{
    // The scheduler stops answering while a dialog is open: choosing another printer ends within its time, and
    // so does OK with all the work after it; nothing is stored, and OK reports the choice not applied.
    QFETCH(bool, pageSetup);
    QFETCH(QString, switchTo);
    TestPlatform platform;
    platform.schedulerWait = kDialogStepTime;
    n_printer object(platform);
    QCOMPARE(object.of_setdefault(kAlpha), 1);
    const QString before = userOptions();

    std::optional<CupsScheduler::Frozen> frozen;
    qint64 switchMs = 0;
    QElapsedTimer okClock;
    const auto answer = acceptModalDialogLater([&](QWidget *modal) {
        if (!modal->isVisible())
            return false;
        frozen.emplace(cups_);
        if (!switchTo.isEmpty()) {
            auto *printers = modal->findChild<QComboBox *>(QStringLiteral("printers"));
            if (!printers)
                return false;
            QElapsedTimer clock;
            clock.start();
            printers->setCurrentIndex(printers->findText(switchTo));
            switchMs = clock.elapsed();
        }
        okClock.start();
        return true;
    });
    qint32 left = 0, right = 0, top = 0, bottom = 0;
    const int result = pageSetup ? object.of_pagesetup(nullptr, left, right, top, bottom)
                                 : object.of_printsetup(nullptr);
    const qint64 okMs = okClock.isValid() ? okClock.elapsed() : -1;
    qInfo("%s: switch %lld ms, OK %lld ms", QTest::currentDataTag(), switchMs, okMs);
    QVERIFY(frozen.has_value());
    frozen.reset();

    const qint64 boundMs = kDialogStepTime.count() + kAfterTheTimeMs;
    QVERIFY2(switchMs <= boundMs, qPrintable(QString::number(switchMs)));
    QVERIFY2(okMs >= 0 && okMs <= boundMs, qPrintable(QString::number(okMs)));
    QCOMPARE(result, n_printer::kDialogNotApplied);
    QCOMPARE(userOptions(), before);
    QCOMPARE(object.of_getpbprinter(), kAlpha); // the scheduler answers again
}

void tst_printer::paperTheRecordCannotHold_data()
{
    QTest::addColumn<QString>("stored"); // the generic queue's option, set with the lpoptions tool
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");

    // The record holds a size in 16-bit tenths of a millimetre: 6553.5 mm at most. CUPS applies a custom PageSize
    // whatever its size.
    QTest::newRow("6600 x 6600 mm") << "PageSize=Custom.6600x6600mm" << -1 << -7 << -7 << -7;
    QTest::newRow("6553.6 mm, a tenth too wide") << "PageSize=Custom.6553.6x100mm" << -1 << -7 << -7 << -7;
    QTest::newRow("negative size") << "PageSize=Custom.-10x-10" << -1 << -7 << -7 << -7;
    QTest::newRow("6553.5 mm, the widest it holds") << "PageSize=Custom.6553.5x100mm" << 1 << 256 << 65535 << 1000;
    // A media size beyond the driver's custom sizes: CUPS applies the driver's default.
    QTest::newRow("media of 6600 x 6600 mm") << "media=custom_big_6600x6600mm" << 1 << 9 << 2100 << 2970;
}

void tst_printer::paperTheRecordCannotHold()
{
    // A stored paper that the record cannot hold fails the read, as the setter refuses it, and is never read as
    // another size.
    QFETCH(QString, stored);
    QVERIFY2(cups_.run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), kAlpha, QStringLiteral("-o"), stored}),
             qPrintable(cups_.error()));
    n_printer object;
    int paper = -7, width = -7, length = -7;
    QTEST(object.of_getpapersize(kAlpha, paper, width, length), "result");
    QTEST(paper, "paper");
    QTEST(width, "width");
    QTEST(length, "length");
}

void tst_printer::linesAfterAChange_data()
{
    QTest::addColumn<QString>("before"); // the user's options file
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("after");

    const Change photoA4 = paperChange(kPhoto, 9);
    const Change betaA5 = paperChange(kBeta, 11);
    const Change betaDefault = defaultChange(kBeta);
    const QString photoLine = QStringLiteral("Dest fm_photo media=iso_a4_210x297mm\n");

    // A queue of another server, or a temporary one, that the scheduler does not list now keeps its lines for
    // when it is there again.
    QTest::newRow("Default line of a queue not listed") << "Default fm_gone media=A4\n"
                                                        << photoA4 << "Default fm_gone media=A4\n" + photoLine;
    QTest::newRow("options of a queue not listed and of its instance")
        << "Dest fm_gone copies=2\nDest fm_gone/draft copies=3\n"
        << photoA4 << "Dest fm_gone copies=2\nDest fm_gone/draft copies=3\n" + photoLine;
    QTest::newRow("Default line of a queue not listed, another made the default")
        << "Default fm_gone media=A4\n"
        << betaDefault << "Dest fm_gone media=A4\nDefault fm_beta\n";
    QTest::newRow("comments, blank lines and spacing of other printers")
        << kHandWritten << photoA4 << kHandWritten + photoLine;
    QTest::newRow("the changed printer's line alone changes")
        << kHandWritten << betaA5
        << "# kept by hand\n\nDefault fm_alpha sides=two-sided-long-edge\n"
           "Dest fm_beta job-sheets=none,none media=iso_a5_148x210mm print-quality=5\n"
           "Dest fm_alpha/draft print-quality=3 job-name=\"a \\\"b\\\"\"\n";

    // The changed printer's lines become one that holds what they all held, with the change.
    QTest::newRow("two Dest lines of the printer") << "Dest fm_beta copies=2\nDest fm_beta media=iso_a4_210x297mm\n"
                                                   << betaA5 << "Dest fm_beta copies=2 media=iso_a5_148x210mm\n";
    QTest::newRow("a Default and a Dest line of the printer")
        << "Default fm_beta copies=2\nDest fm_beta sides=two-sided-long-edge\n"
        << betaA5 << "Default fm_beta copies=2 media=iso_a5_148x210mm sides=two-sided-long-edge\n";
    QTest::newRow("two lines, a later value over an earlier one, another printer's line between")
        << "Dest fm_alpha copies=2\nDest fm_beta copies=3\nDest fm_alpha copies=4\n"
        << landscapeChange(kAlpha) << "Dest fm_alpha copies=4 orientation-requested=4\nDest fm_beta copies=3\n";
    QTest::newRow("two lines, made the default") << "Dest fm_beta copies=2\nDest fm_beta media=iso_a4_210x297mm\n"
                                                 << betaDefault << "Default fm_beta copies=2 media=iso_a4_210x297mm\n";

    // Lines stay byte for byte: a line longer than libcups reads at once, and lines that end as on another system.
    const QString longComment = QStringLiteral("# ") + QString(9000, QLatin1Char('x')) + QLatin1Char('\n');
    QTest::newRow("a line of 9000 characters")
        << longComment + "Dest fm_beta copies=2\n"
        << betaA5 << longComment + "Dest fm_beta copies=2 media=iso_a5_148x210mm\n";
    QTest::newRow("lines ended by a carriage return and a line feed")
        << "Dest fm_alpha copies=2\r\nDest fm_beta copies=3\r\n# note\r\n"
        << betaA5 << "Dest fm_alpha copies=2\r\nDest fm_beta copies=3 media=iso_a5_148x210mm\n# note\r\n";
    QTest::newRow("a last line without a line end")
        << "Dest fm_alpha copies=2" << betaA5 << "Dest fm_alpha copies=2\nDest fm_beta media=iso_a5_148x210mm\n";
    QTest::newRow("a last line without a line end, the change before it")
        << "Dest fm_beta copies=3\nDest fm_alpha copies=2" << betaA5
        << "Dest fm_beta copies=3 media=iso_a5_148x210mm\nDest fm_alpha copies=2";
}

void tst_printer::linesAfterAChange()
{
    // A change rewrites the lines it means to change, and every other line of the file stays as it was.
    QFETCH(QString, before);
    QFETCH(Change, change);
    writeUserOptions(before);
    n_printer object;
    QCOMPARE(change(object), QStringLiteral("1"));
    QTEST(userOptions(), "after");
}

void tst_printer::defaultLineKeptWithoutHome()
{
    // With HOME unset libcups reads and writes the options file under the account's home, and so does the
    // object: a change there keeps the user's Default line, as the lpoptions tool does. The call runs with a
    // private folder mounted over the account's home, in a mount namespace of its own.
    const QTemporaryDir account(cups_.homePath() + QStringLiteral("/../account-XXXXXX"));
    QVERIFY(account.isValid());
    const QString options = account.path() + QStringLiteral("/.cups/lpoptions");
    QVERIFY(QDir().mkpath(QFileInfo(options).path()));
    QFile file(options);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("Default fm_alpha sides=two-sided-long-edge\n") > 0);
    file.close();

    QProcess call;
    call.start(
        QStringLiteral(FM_PRINTER_CALL),
        {QStringLiteral("--account-home"), account.path(), QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")});
    QVERIFY(call.waitForFinished(20000));
    if (call.exitCode() == 3)
        QSKIP(qPrintable(QString::fromLocal8Bit(call.readAllStandardError())));
    QCOMPARE(call.exitCode(), 0);
    QCOMPARE(call.readAllStandardOutput().trimmed(), QByteArray("1"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("Default fm_alpha sides=two-sided-long-edge\nDest fm_photo media=iso_a4_210x297mm\n"));
    QCOMPARE(userOptions(), QString()); // the test's own HOME is left alone
}

void tst_printer::programsChangingOptionsAtOnce()
{
    // Two programs change options at the same moment, each on a printer of its own, round after round: each
    // reports 1, and both changes are in effect.
    constexpr int kRounds = 20;
    const QStringList calls[] = {
        {QStringLiteral("--wait"), QStringLiteral("setpaper"), kAlpha, QStringLiteral("11")},
        {QStringLiteral("--wait"), QStringLiteral("setorientation"), kPhoto, QStringLiteral("2")}};
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(cups_.userOptionsPath());
        QProcess programs[2];
        for (int i = 0; i < 2; ++i)
            programs[i].start(QStringLiteral(FM_PRINTER_CALL), calls[i]);
        for (QProcess &program : programs)
            QVERIFY(program.waitForReadyRead(10000) && program.readLine() == "ready\n");
        for (QProcess &program : programs)
            program.write("\n");
        for (QProcess &program : programs)
            QVERIFY(program.waitForBytesWritten(10000));
        QByteArray results;
        for (QProcess &program : programs) {
            QVERIFY(program.waitForFinished(10000));
            results += program.readAllStandardOutput();
        }

        n_printer object;
        int paper = 0, width = 0, length = 0;
        QVariant orientation;
        QCOMPARE(object.of_printer(kPhoto, 7, orientation, paper, width, length), 1);
        QCOMPARE(object.of_getpapersize(kAlpha, paper, width, length), 1);
        QVERIFY2(results.simplified() == "1 1" && paper == n_printer::dmpaper_a5
                     && orientation.toUInt() == n_printer::dmorient_landscape,
                 qPrintable(QStringLiteral("round %1: results %2, paper of fm_alpha %3, orientation of fm_photo %4")
                                .arg(round)
                                .arg(QString::fromLatin1(results.simplified()))
                                .arg(paper)
                                .arg(orientation.toUInt())));
    }
}

void tst_printer::instancesKeepTheirSettings_data()
{
    QTest::addColumn<QString>("before"); // the user's options file, with the instance fm_alpha/x
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("queueAfter"); // the queue's settings after the change

    const Change alphaA5 = paperChange(kAlpha, 11);
    // libcups gives an instance the options of its queue's lines read before the instance's line.
    QTest::newRow("paper the instance inherits") << "Dest fm_alpha media=iso_a4_210x297mm\nDest fm_alpha/x copies=2\n"
                                                 << alphaA5 << "11 1480x2100 portrait one-sided";
    QTest::newRow("paper the instance did not inherit") << "Dest fm_alpha copies=3\nDest fm_alpha/x copies=2\n"
                                                        << alphaA5 << "11 1480x2100 portrait one-sided";
    QTest::newRow("instance read before its queue's line")
        << "Dest fm_alpha/x copies=2\nDest fm_alpha media=iso_a4_210x297mm\n"
        << alphaA5 << "11 1480x2100 portrait one-sided";
    QTest::newRow("instance between two lines of its queue")
        << "Dest fm_alpha media=iso_a4_210x297mm\nDest fm_alpha/x copies=2\nDest fm_alpha copies=3 landscape=no\n"
        << landscapeChange(kAlpha) << "9 2100x2970 landscape one-sided";
}

void tst_printer::instancesKeepTheirSettings()
{
    // A change of a queue is no change of the user's instances of it: each keeps what CUPS applied to it.
    QFETCH(QString, before);
    QFETCH(Change, change);
    writeUserOptions(before);
    const QString instance = optionsOfDestination(QStringLiteral("fm_alpha/x"));
    QVERIFY2(!instance.isEmpty(), qPrintable(cups_.error()));
    n_printer object;
    QCOMPARE(change(object), QStringLiteral("1"));
    QTEST(settingsOf(kAlpha), "queueAfter");
    QCOMPARE(optionsOfDestination(QStringLiteral("fm_alpha/x")), instance);
}

void tst_printer::failedReadBackKeepsWhatOthersWrote_data()
{
    QTest::addColumn<bool>("linked");    // the options file is a link to a file of a dotfiles folder
    QTest::addColumn<QString>("before"); // the user's options file; empty for none
    QTest::addColumn<Change>("change");
    QTest::addColumn<Interpose>("other"); // another program, between the object's write and its read-back
    QTest::addColumn<QString>("after");

    const Change betaA5 = paperChange(kBeta, 11);
    // A line of its own for the queue, read before the object's, so that libcups does not read the change; and a
    // change of another printer.
    const Interpose lineReadFirst = [this] {
        writeOptionsInPlace(QStringLiteral("Dest fm_beta copies=2\n") + userOptions()
                            + QStringLiteral("Dest fm_photo copies=3\n"));
    };
    const Interpose photoLineReadFirst = [this] {
        writeOptionsInPlace(QStringLiteral("Dest fm_photo copies=2\n") + userOptions());
    };
    // The file as a program writes it that read it before the object's change.
    const Interpose changeOverwritten = [this] { writeOptionsInPlace(QStringLiteral("Dest fm_photo copies=3\n")); };
    // The environment names another default from now on: libcups reads back the file as the object wrote it, but
    // not its default.
    const Interpose otherDefaultInEffect = [] { qputenv("LPDEST", "fm_photo"); };
    const QString a4 = QStringLiteral("Dest fm_beta media=iso_a4_210x297mm\n");

    QTest::newRow("another program's lines")
        << false << a4 << betaA5 << lineReadFirst
        << "Dest fm_beta copies=2 media=iso_a4_210x297mm\nDest fm_photo copies=3\n";
    QTest::newRow("another program's file without the change")
        << false << a4 << betaA5 << changeOverwritten << "Dest fm_photo copies=3\n";
    QTest::newRow("link, another program's line")
        << true << QString() << paperChange(kPhoto, 9) << photoLineReadFirst << "Dest fm_photo copies=2\n";
    QTest::newRow("link to a file not yet made")
        << true << QString() << defaultChange(kBeta) << otherDefaultInEffect << QString();
}

void tst_printer::failedReadBackKeepsWhatOthersWrote()
{
    // The change is taken back where the file still holds it; what another program wrote meanwhile stays, and so
    // does a link.
    QFETCH(bool, linked);
    QFETCH(QString, before);
    QFETCH(Change, change);
    QFETCH(Interpose, other);
    const QString link = cups_.userOptionsPath();
    const QString dotfiles = cups_.homePath() + QStringLiteral("/dotfiles");
    QVERIFY(QDir(dotfiles).removeRecursively() && QDir().mkpath(dotfiles) && QDir().mkpath(QFileInfo(link).path()));
    if (linked)
        QVERIFY(QFile::link(dotfiles + QStringLiteral("/lpoptions"), link));
    if (!before.isEmpty())
        writeUserOptions(before);

    TestPlatform platform;
    platform.optionsWritten = other;
    n_printer object(platform);
    const QString result = change(object);
    qunsetenv("LPDEST");
    QCOMPARE(result, QStringLiteral("-1"));
    QTEST(userOptions(), "after");
    QCOMPARE(QFileInfo(link).isSymLink(), linked);
}

void tst_printer::fileStaysTheUsersUnderRoot_data()
{
    QTest::addColumn<uint>("mode");
    QTest::newRow("the user's alone") << 0600u;
    QTest::newRow("readable by the group") << 0640u;
    QTest::newRow("made read-only") << 0400u;
}

void tst_printer::fileStaysTheUsersUnderRoot()
{
    // Run as root with a user's HOME (as sudo -E runs it), the object changes the user's options file and leaves
    // it the user's: its owner, group, mode, access list, other extended attributes and a hard link to it, as the
    // lpoptions tool keeps them.
    if (::geteuid() != 0)
        QSKIP("needs root");
    QFETCH(uint, mode);
    constexpr char kAccessList[] = "system.posix_acl_access";
    writeUserOptions(QStringLiteral("Dest fm_photo copies=2\n"));
    const QByteArray path = QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(::chown(path.constData(), kNobody, kNogroup) == 0 && ::chmod(path.constData(), mode) == 0);
    // An access list that lets one more user read, in the kernel's form: version 2, then per entry its tag,
    // permissions and id. Where the file system keeps none, the rest is still checked.
    QByteArray list;
    const auto append = [&list](auto value) { list.append(reinterpret_cast<const char *>(&value), sizeof value); };
    const auto entry = [&append](quint16 tag, uint permissions, quint32 id) {
        append(tag);
        append(quint16(permissions));
        append(id);
    };
    append(quint32(2));
    entry(0x01, (mode >> 6) & 7, quint32(-1));       // owner
    entry(0x02, 4, 65533);                           // one more user
    entry(0x04, (mode >> 3) & 7, quint32(-1));       // group
    entry(0x10, 4 | ((mode >> 3) & 7), quint32(-1)); // mask
    entry(0x20, mode & 7, quint32(-1));              // others
    const bool hasList = ::setxattr(path.constData(), kAccessList, list.constData(), size_t(list.size()), 0) == 0;
    // A note of the user's own, and the file's other name in a folder of dotfiles.
    constexpr char kNote[] = "user.fitmarkel-note";
    const bool hasNote = ::setxattr(path.constData(), kNote, "kept", 4, 0) == 0;
    const QString otherName = cups_.homePath() + QStringLiteral("/lpoptions-dotfile");
    QFile::remove(otherName);
    QVERIFY(::link(path.constData(), QFile::encodeName(otherName).constData()) == 0);
    struct stat before {};
    QVERIFY(::stat(path.constData(), &before) == 0);

    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo copies=2 media=iso_a4_210x297mm\n"));
    struct stat after {};
    QVERIFY(::stat(path.constData(), &after) == 0);
    QCOMPARE(std::tuple(after.st_ino, after.st_nlink, after.st_uid, after.st_gid, after.st_mode),
             std::tuple(before.st_ino, before.st_nlink, before.st_uid, before.st_gid, before.st_mode));
    QFile other(otherName);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(other.readAll()), userOptions());
    if (hasList) {
        QByteArray kept(list.size(), '\0');
        QCOMPARE(::getxattr(path.constData(), kAccessList, kept.data(), size_t(kept.size())), ssize_t(list.size()));
        QCOMPARE(kept, list);
    }
    if (hasNote) {
        char note[8] = {};
        QCOMPARE(::getxattr(path.constData(), kNote, note, sizeof note), ssize_t(4));
        QCOMPARE(QByteArray(note), QByteArray("kept"));
    }
}

void tst_printer::madeForTheUserUnderRoot_data()
{
    QTest::addColumn<bool>("folderThere");
    QTest::newRow("no options file yet") << true;
    QTest::newRow("no options folder yet") << false;
}

void tst_printer::madeForTheUserUnderRoot()
{
    // Run as root with a user's HOME, what the object makes there is the user's, as the folder it is made in: a
    // folder or file of root's would keep the user from their own options from then on.
    if (::geteuid() != 0)
        QSKIP("needs root");
    QFETCH(bool, folderThere);
    const QByteArray folder = QFile::encodeName(QFileInfo(cups_.userOptionsPath()).path());
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    if (folderThere)
        QVERIFY(::mkdir(folder.constData(), 0700) == 0 && ::chown(folder.constData(), kNobody, kNogroup) == 0);

    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo media=iso_a4_210x297mm\n"));
    for (const QByteArray &made : {folder, QFile::encodeName(cups_.userOptionsPath())}) {
        struct stat owned {};
        QVERIFY(::stat(made.constData(), &owned) == 0);
        QCOMPARE(std::pair(owned.st_uid, owned.st_gid), std::pair(kNobody, kNogroup));
    }
}

void tst_printer::rootWritesNothingWhereTheUserMayNot_data()
{
    QTest::addColumn<bool>("replacedWhenMade");
    QTest::addColumn<bool>("fileLinked"); // the options file, not the folder, is the link
    QTest::newRow("options folder a link to a folder only root may write") << false << false;
    QTest::newRow("options folder made, then replaced by such a link at once") << true << false;
    QTest::newRow("options file a link to a file only root may write") << false << true;
}

void tst_printer::rootWritesNothingWhereTheUserMayNot()
{
    // Run as root with a user's HOME, the object does in that home only what the user could: a link the user puts
    // in place of the options folder, before the object comes or right after it made the folder, or in place of
    // the options file, leads it nowhere the user may not write; what is behind it stays as it was.
    if (::geteuid() != 0)
        QSKIP("needs root");
    QFETCH(bool, replacedWhenMade);
    QFETCH(bool, fileLinked);
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    const QTemporaryDir rootOnly(cups_.homePath() + QStringLiteral("/../root-only-XXXXXX"));
    QVERIFY(rootOnly.isValid());
    QVERIFY(QFile::setPermissions(rootOnly.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther));
    const QByteArray folder = QFile::encodeName(cups_.homePath() + QStringLiteral("/.cups"));
    const QByteArray target = QFile::encodeName(rootOnly.path());
    const QString rootsFile = rootOnly.path() + QStringLiteral("/lpoptions");
    if (fileLinked) {
        QFile file(rootsFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Default root_only\n") > 0);
        file.close();
        QVERIFY(::mkdir(folder.constData(), 0700) == 0 && ::chown(folder.constData(), kNobody, kNogroup) == 0);
        QVERIFY(QFile::link(rootsFile, cups_.userOptionsPath()));
    } else if (!replacedWhenMade) {
        QVERIFY(::symlink(target.constData(), folder.constData()) == 0);
    }
    const QString before = ownership(rootOnly.path());

    bool replaced = false;
    const auto call = TracedCall::run(
        QStringLiteral(FM_PRINTER_CALL), {QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")},
        [&](const TracedCall::Stop &stop) {
            const bool made = !stop.entry && stop.result == 0
                && (stop.number == SYS_mkdir || stop.number == SYS_mkdirat);
            if (replacedWhenMade && !replaced && made
                && TracedCall::textAt(stop.pid, stop.arguments[stop.number == SYS_mkdirat ? 1 : 0]).endsWith(".cups"))
                replaced = ::rmdir(folder.constData()) == 0 && ::symlink(target.constData(), folder.constData()) == 0;
            return TracedCall::Next::GoOn;
        });
    if (!call.ran)
        QSKIP("the system lets no program be traced here");
    QCOMPARE(replaced, replacedWhenMade);
    QCOMPARE(call.output.trimmed(), QByteArray("-1"));
    QCOMPARE(ownership(rootOnly.path()), before);
    QCOMPARE(QDir(rootOnly.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             fileLinked ? QStringList{QStringLiteral("lpoptions")} : QStringList());
    if (fileLinked) {
        QFile file(rootsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Default root_only\n"));
    }
}

void tst_printer::filesOfTheUsersGroupTakeAChange_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("byRoot"); // root with the user's HOME; else the user

    // As a user's file is after `sudo chown $USER ~/.cups/lpoptions`, and root's file shared through a group:
    // the user may write it, and cannot give a file of their own its group.
    QTest::newRow("the user's file of group root, changed by the user") << uint(kNobody) << 0u << 0644u << false;
    QTest::newRow("root's file the user's group may write, changed by the user")
        << 0u << uint(kNogroup) << 0664u << false;
    QTest::newRow("the user's file of group root, changed by root") << uint(kNobody) << 0u << 0644u << true;
    QTest::newRow("root's file the user's group may write, changed by root") << 0u << uint(kNogroup) << 0664u << true;
}

void tst_printer::filesOfTheUsersGroupTakeAChange()
{
    // A file the user may write takes the user's change, as the lpoptions tool writes it, and keeps its owner,
    // group and mode.
    if (::geteuid() != 0)
        QSKIP("needs root to set the files up");
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(uint, mode);
    QFETCH(bool, byRoot);
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    writeUserOptions(QStringLiteral("Dest fm_photo copies=2\n"));
    const QByteArray folder = QFile::encodeName(QFileInfo(cups_.userOptionsPath()).path());
    const QByteArray file = QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(::chown(folder.constData(), kNobody, kNogroup) == 0 && ::chmod(folder.constData(), 0700) == 0);
    QVERIFY(::chown(file.constData(), owner, group) == 0 && ::chmod(file.constData(), mode) == 0);
    const QString before = ownership(cups_.userOptionsPath());

    QCOMPARE(callResult({QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")}, !byRoot), QStringLiteral("1"));
    QCOMPARE(userOptions(), QStringLiteral("Dest fm_photo copies=2 media=iso_a4_210x297mm\n"));
    QCOMPARE(ownership(cups_.userOptionsPath()), before);
}

void tst_printer::rootLeavesWhatIsBehindAUsersLink_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<bool>("inAStickyFolder"); // the user's link lies in a sticky folder that others may write
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("changed"); // the options file that takes the change, in the test's folder
    QTest::addColumn<uint>("owner");      // the owner it keeps

    QTest::newRow("sticky HOME, the user's .cups a link to a folder only root may write")
        << Planted::StickyLinkToRootOnly << true << "-1" << QString() << 0u;
    QTest::newRow("sticky HOME, the user's .cups a link to root's options folder")
        << Planted::StickyLinkToRootsOptions << true << "-1" << QString() << 0u;
    QTest::newRow("HOME in the user's home swapped for a link to a sticky folder with such a .cups")
        << Planted::SwappedHome << true << "-1" << QString() << 0u;
    QTest::newRow("HOME the user's link to root's home") << Planted::HomeALink << false << "-1" << QString() << 0u;
    QTest::newRow("HOME root's own home") << Planted::Nothing << false << "1"
                                          << "root/.cups/lpoptions" << 0u;
    QTest::newRow("the user's HOME, .cups the user's link to a folder of the user's")
        << Planted::UsersOwnLink << false << "1"
        << "user/dotfiles/lpoptions" << uint(kNobody);
}

void tst_printer::rootLeavesWhatIsBehindAUsersLink()
{
    // Run as root with a HOME that a user's link leads through, the object reaches what is behind the link as
    // that user or not at all: nothing of root's is made or changed. With root's own HOME it changes root's own
    // options, and a user's link to the user's own folder leads the user's change there.
    if (::geteuid() != 0)
        QSKIP("needs root");
    QFETCH(Planted, planted);
    QFETCH(bool, inAStickyFolder);
    QFETCH(QString, changed);
    QFETCH(uint, owner);
    if (inAStickyFolder && kernelProtectsLinks())
        QSKIP("shows the fault only at fs.protected_symlinks 0: at 1 the kernel itself refuses to follow a user's "
              "link in a sticky folder");
    const QTemporaryDir place(cups_.homePath() + QStringLiteral("/../links-XXXXXX"));
    QVERIFY(place.isValid() && ::chmod(QFile::encodeName(place.path()).constData(), 0755) == 0);
    const auto in = [&place](const QString &name) { return place.path() + QLatin1Char('/') + name; };
    const auto folder = [&in](const QString &name, mode_t mode, uid_t owner) {
        const QByteArray path = QFile::encodeName(in(name));
        return ::mkdir(path.constData(), mode) == 0 && ::chmod(path.constData(), mode) == 0
            && ::chown(path.constData(), owner, owner == 0 ? 0 : kNogroup) == 0;
    };
    // Root's home with root's options, a folder only root may write (as /etc/sudoers.d), a sticky folder all may
    // write (as /tmp), and the user's home with a folder of the user's dotfiles.
    QVERIFY(folder("root", 0700, 0) && folder("root/.cups", 0700, 0) && folder("root-only", 0755, 0)
            && folder("shared", 01777, 0) && folder("user", 0755, kNobody) && folder("user/dotfiles", 0700, kNobody));
    QFile rootsOptions(in("root/.cups/lpoptions"));
    QVERIFY(rootsOptions.open(QIODevice::WriteOnly) && rootsOptions.write("Dest fm_photo copies=2\n") > 0);
    rootsOptions.close();
    const auto usersLink = [&in](const QString &target, const QString &name) {
        const QByteArray path = QFile::encodeName(in(name));
        return ::symlink(QFile::encodeName(in(target)).constData(), path.constData()) == 0
            && ::lchown(path.constData(), kNobody, kNogroup) == 0;
    };
    QString home = in("shared");
    switch (planted) {
    case Planted::StickyLinkToRootOnly:
        QVERIFY(usersLink("root-only", "shared/.cups"));
        break;
    case Planted::StickyLinkToRootsOptions:
        QVERIFY(usersLink("root/.cups", "shared/.cups"));
        break;
    case Planted::SwappedHome:
        QVERIFY(usersLink("root/.cups", "shared/.cups") && usersLink("shared", "user/work"));
        home = in("user/work");
        break;
    case Planted::HomeALink:
        QVERIFY(usersLink("root", "user/home"));
        home = in("user/home");
        break;
    case Planted::Nothing:
        home = in("root");
        break;
    case Planted::UsersOwnLink:
        QVERIFY(usersLink("user/dotfiles", "user/.cups"));
        home = in("user");
        break;
    }
    const QStringList rootOnly = holding(in("root-only"));
    const QStringList rootsHome = holding(in("root"));

    QTEST(callResult({QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")}, false, home), "result");
    QCOMPARE(holding(in("root-only")), rootOnly);
    if (!changed.startsWith(QLatin1String("root/")))
        QCOMPARE(holding(in("root")), rootsHome);
    if (changed.isEmpty())
        return;
    QFile file(in(changed));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains("media=iso_a4_210x297mm"), qPrintable(changed));
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(in(changed)).constData(), &status) == 0);
    QCOMPARE(uint(status.st_uid), owner);
}

void tst_printer::noOptionsFileEndsTheCall_data()
{
    QTest::addColumn<NoOptionsFile>("standing");
    QTest::addColumn<bool>("asTheUser"); // the user's own call; else root's, with a HOME of root's
    QTest::addColumn<QStringList>("call");

    const QStringList change{QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")};
    const QStringList look{QStringLiteral("getpaper"), kPhoto};
    QTest::newRow("a fifo, root's change") << NoOptionsFile::Fifo << false << change;
    QTest::newRow("a fifo, the user's look") << NoOptionsFile::Fifo << true << look;
    QTest::newRow("a device, root's change") << NoOptionsFile::Device << false << change;
    QTest::newRow("a device, the user's look") << NoOptionsFile::Device << true << look;
    QTest::newRow("a link to /dev/zero, root's change") << NoOptionsFile::LinkToZero << false << change;
    QTest::newRow("a link to /dev/zero, the user's look") << NoOptionsFile::LinkToZero << true << look;
    QTest::newRow("a file of 6 GiB, root's change") << NoOptionsFile::Huge << false << change;
    QTest::newRow("a file of 6 GiB, the user's look") << NoOptionsFile::Huge << true << look;
    // A read lease makes a program that opens the file for writing wait until the holder lets go, or for 45 s.
    QTest::newRow("a file another program holds a read lease on, root's change")
        << NoOptionsFile::Leased << false << change;
    QTest::newRow("a file another program holds a read lease on, the user's change")
        << NoOptionsFile::Leased << true << change;
}

void tst_printer::noOptionsFileEndsTheCall()
{
    // What stands in the options file's place is no options file, or none that can be taken at once: the call
    // ends with its failure within its time, for root and for the user alike.
    if (::geteuid() != 0)
        QSKIP("needs root to set the files up");
    QFETCH(NoOptionsFile, standing);
    QFETCH(bool, asTheUser);
    QFETCH(QStringList, call);
    std::optional<UsersHome> home;
    if (asTheUser) {
        home.emplace(cups_.homePath());
        QVERIFY(home->isValid());
    }
    const uid_t owner = asTheUser ? kNobody : 0;
    const gid_t group = asTheUser ? kNogroup : 0;
    const QByteArray folder = QFile::encodeName(QFileInfo(cups_.userOptionsPath()).path());
    const QByteArray path = QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(::mkdir(folder.constData(), 0700) == 0 && ::chown(folder.constData(), owner, group) == 0);
    int leased = -1;
    switch (standing) {
    case NoOptionsFile::Fifo:
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        break;
    case NoOptionsFile::Device: // the one /dev/zero is
        if (::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
            QSKIP("the system lets no device be made here");
        break;
    case NoOptionsFile::LinkToZero:
        QVERIFY(::symlink("/dev/zero", path.constData()) == 0);
        break;
    case NoOptionsFile::Huge: {
        QFile file(cups_.userOptionsPath());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Dest fm_photo copies=2\n") > 0);
        QVERIFY(file.resize(qint64(6) << 30)); // sparse: it takes no room
        break;
    }
    case NoOptionsFile::Leased:
        writeUserOptions(QStringLiteral("Dest fm_photo copies=2\n"));
        leased = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(leased >= 0);
        // The holder is told of a program that wants to write by a signal that ends no program.
        if (::fcntl(leased, F_SETSIG, SIGURG) != 0 || ::fcntl(leased, F_SETLEASE, F_RDLCK) != 0) {
            ::close(leased);
            QSKIP("the file system takes no lease here");
        }
        break;
    }
    QVERIFY(::lchown(path.constData(), owner, group) == 0);

    QElapsedTimer clock;
    clock.start();
    const QString result = callResult(call, asTheUser);
    const qint64 elapsed = clock.elapsed();
    if (leased >= 0)
        ::close(leased);
    qInfo("%s: %lld ms", QTest::currentDataTag(), elapsed);
    QCOMPARE(result, QStringLiteral("-1"));
    QVERIFY2(elapsed <= printer::SchedulerBudget::kTime.count() + kAfterTheTimeMs,
             qPrintable(QString::number(elapsed)));
}

void tst_printer::changeTakesRoomFromItsFirstByte()
{
    // A change takes room in the file from its first changed byte on: the room a file with holes leaves free
    // before it stays free.
    const QByteArray path = QFile::encodeName(cups_.userOptionsPath());
    QVERIFY(QDir().mkpath(QFileInfo(cups_.userOptionsPath()).path()));
    const QByteArray head = "# notes\n";
    const QByteArray tail = "\nDest fm_beta copies=2\n";
    constexpr off_t kHole = 512 * 1024;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    const bool written = ::pwrite(fd, head.constData(), size_t(head.size()), 0) == head.size()
        && ::pwrite(fd, tail.constData(), size_t(tail.size()), kHole) == tail.size();
    ::close(fd);
    QVERIFY(written);
    struct stat before {};
    QVERIFY(::stat(path.constData(), &before) == 0);

    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    struct stat after {};
    QVERIFY(::stat(path.constData(), &after) == 0);
    QCOMPARE(after.st_size,
             off_t(kHole + tail.size() + qsizetype(sizeof "Dest fm_photo media=iso_a4_210x297mm\n") - 1));
    // The new line's block or two, in 512-byte units.
    QVERIFY2(after.st_blocks - before.st_blocks <= 16,
             qPrintable(QStringLiteral("%1 blocks before, %2 after").arg(before.st_blocks).arg(after.st_blocks)));
}

void tst_printer::tracedProgramWritingMuchEnds()
{
    // A traced program writes more than a pipe holds: what it writes is taken while it runs, and it ends.
    constexpr int kBytes = 200000;
    std::atomic<pid_t> traced{0};
    auto run = std::async(std::launch::async, [&traced] {
        return TracedCall::run(QStringLiteral("/usr/bin/head"),
                               {QStringLiteral("-c"), QString::number(kBytes), QStringLiteral("/dev/zero")},
                               [&traced](const TracedCall::Stop &stop) {
                                   traced = stop.pid;
                                   return TracedCall::Next::GoOn;
                               });
    });
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        if (traced > 0)
            ::kill(traced, SIGKILL);
        run.wait();
        QFAIL("the traced program did not end");
    }
    const TracedCall::Outcome outcome = run.get();
    if (!outcome.ran)
        QSKIP("the system lets no program be traced here");
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.output.size(), qsizetype(kBytes));
}

void tst_printer::killedCopyLeavesNoLockBehind()
{
    // A copy run as root with the user's HOME is killed while it holds the options file: the user's next change
    // goes through.
    if (::geteuid() != 0)
        QSKIP("needs root");
    const UsersHome home(cups_.homePath());
    QVERIFY(home.isValid());
    QProcess holder;
    startCall(holder, {QStringLiteral("--hold"), QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")}, false);
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine(), QByteArray("written\n"));
    holder.kill();
    QVERIFY(holder.waitForFinished(20000));

    QCOMPARE(callResult({QStringLiteral("setpaper"), kBeta, QStringLiteral("11")}, true), QStringLiteral("1"));
    QVERIFY2(optionsOfDestination(kBeta).contains(QStringLiteral("media=iso_a5_148x210mm")), qPrintable(userOptions()));
}

void tst_printer::changeBesideAWriterThatEmptiedTheFile()
{
    // Another program writes the options file as the lpoptions tool does: it empties the file, and writes it anew
    // a moment later, with the lines it read before and its own change. A change made in that moment meets that
    // write in the same file: once the writer has written, the user's other lines are in effect.
    writeUserOptions(kHandWritten);
    const auto others = [this] {
        return optionsOfDestination(kAlpha) + optionsOfDestination(kBeta)
            + optionsOfDestination(QStringLiteral("fm_alpha/draft"))
            + (cups_.run(QStringLiteral("lpstat"), {QStringLiteral("-d")}) ? cups_.output() : QString());
    };
    const QString before = others();
    QFile writer(cups_.userOptionsPath());
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Truncate));

    n_printer object;
    QCOMPARE(object.of_setpapersize(kPhoto, n_printer::dmpaper_a4, 0, 0), 1);
    const QByteArray written = (kHandWritten + QStringLiteral("Dest fm_raw copies=2\n")).toUtf8();
    QCOMPARE(writer.write(written), qint64(written.size()));
    writer.close();
    QCOMPARE(others(), before);
    QVERIFY2(optionsOfDestination(kRaw).contains(QStringLiteral("copies=2")), qPrintable(userOptions()));
}

void tst_printer::killedChangeLeavesTheOptionsBeforeOrAfter_data()
{
    QTest::addColumn<QString>("before"); // the user's options file
    QTest::addColumn<QStringList>("call");

    QTest::newRow("longer text") << kHandWritten
                                 << QStringList{QStringLiteral("setpaper"), kPhoto, QStringLiteral("9")};
    QTest::newRow("shorter text") << "Dest fm_beta copies=2\nDest fm_beta media=iso_a4_210x297mm\n" + kHandWritten
                                  << QStringList{QStringLiteral("setpaper"), kBeta, QStringLiteral("11")};
}

void tst_printer::killedChangeLeavesTheOptionsBeforeOrAfter()
{
    // A copy of the program killed at any moment of its change, before or after each of its writes to the options
    // folder, leaves the options file that libcups reads as the options before the change or after it.
    QFETCH(QString, before);
    QFETCH(QStringList, call);
    writeUserOptions(before);
    const QString readBefore = optionsCupsReads(cups_.homePath());
    QCOMPARE(callResult(call, false), QStringLiteral("1"));
    const QString readAfter = optionsCupsReads(cups_.homePath());
    QVERIFY(!readBefore.isEmpty() && !readAfter.isEmpty() && readAfter != readBefore);

    const QString folder = QFileInfo(QFileInfo(cups_.userOptionsPath()).path()).canonicalFilePath();
    int moments = 0;
    for (int killAt = 1;; ++killAt) {
        writeUserOptions(before);
        int seen = 0;
        const auto run = TracedCall::run(QStringLiteral(FM_PRINTER_CALL), call, [&](const TracedCall::Stop &stop) {
            if (!changesAFileIn(stop, folder))
                return TracedCall::Next::GoOn;
            return ++seen == killAt ? TracedCall::Next::Kill : TracedCall::Next::GoOn;
        });
        if (!run.ran)
            QSKIP("the system lets no program be traced here");
        if (!run.killed)
            break; // every moment has been tried
        const QString read = optionsCupsReads(cups_.homePath());
        QVERIFY2(read == readBefore || read == readAfter,
                 qPrintable(QStringLiteral("killed at %1: %2").arg(killAt).arg(userOptions())));
        ++moments;
    }
    qInfo("%s: killed at %d moments", QTest::currentDataTag(), moments);
    QVERIFY(moments >= 2); // before and after a write at least
}

void tst_printer::emptySpoolerListsNothing()
{
    for (const QString &name : {kGroup, kAlpha, kBeta, kRaw, kPhoto})
        QVERIFY2(cups_.run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}), qPrintable(cups_.error()));
    n_printer object;
    QStringList list{"kept"};
    QCOMPARE(object.of_getprinterlist(list), 0);
    QCOMPARE(list, QStringList{"kept"});
    QCOMPARE(object.of_getpbprinter(), QString());
}

QTEST_MAIN(tst_printer)
#include "tst_printer.moc"
