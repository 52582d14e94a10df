// fitmarkel-load-limits MEN.csv WOMEN.csv: replaces the weight-limit tables dx1234_m and dx1234_w of
// the data source vemka with a school's own, whatever the driver behind it. Both files are read and
// checked whole before the database is touched; both tables are replaced in one transaction, so a
// program on another PC sees either the old rows of both or the new rows of both.
#include "common/data_source.h"
#include "common/weight_limit_file.h"
#include "runtime/transaction.h"
#include "runtime/transaction_guard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>

using common::Sex;

namespace {

struct Table {
    const char *name;
    Sex sex;
    QString file;
    common::WeightLimitTable limits;
};

// The rows in the order of their heights, whatever the order of their file.
QList<common::WeightLimitRow> byHeight(QList<common::WeightLimitRow> rows)
{
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.s < b.s; });
    return rows;
}

bool sameRows(const common::WeightLimitTable &a, const common::WeightLimitTable &b)
{
    return std::ranges::equal(byHeight(a.rows), byHeight(b.rows),
                              [](const auto &x, const auto &y) { return x.s == y.s && x.z == y.z; });
}

// One sex scored by the other's limits: the same file, or the same rows, given for both tables.
void refuseOneTableForBoth(QTextStream &err, const QStringList &files, const char *why)
{
    err << files[0] << " and " << files[1] << ' ' << why << ": both tables would hold the same limits.\n"
        << "Nothing was loaded: dx1234_m and dx1234_w are as they were.\n";
}

// A statement's failure: where the connection was lost under it, that, whatever the statement was.
QString failureOf(const rt::Transaction &tr, const QString &what)
{
    if (tr.failure() == rt::Transaction::Failure::ConnectionLost)
        return QStringLiteral("the connection to the data source vemka was lost: ") + tr.SQLErrText;
    return what + QStringLiteral(": ") + tr.SQLErrText;
}

// Both tables as they stand, row by row: what the load changes, and what tells its outcome where its
// COMMIT's answer is lost or its database file replaced.
const QString kBothTables = QStringLiteral(
    "SELECT 'dx1234_m', s, z1, z2, z3, z4 FROM dx1234_m "
    "UNION ALL SELECT 'dx1234_w', s, z1, z2, z3, z4 FROM dx1234_w ORDER BY 1, 2");

// Empties each table and inserts its rows; false with what failed, in the driver's words.
bool replace(rt::Transaction &tr, const std::array<Table, 2> &tables, QString &failure)
{
    for (const Table &t : tables) {
        const QString table = QLatin1String(t.name);
        tr.execute(QStringLiteral("DELETE FROM ") + table);
        if (tr.SQLCode < 0) {
            failure = failureOf(tr, QStringLiteral("the rows of %1 could not be deleted").arg(table));
            return false;
        }
        const QString insert = QStringLiteral("INSERT INTO %1 (s, z1, z2, z3, z4) VALUES (?, ?, ?, ?, ?)").arg(table);
        for (const common::WeightLimitRow &row : t.limits.rows) {
            tr.execute(insert, {row.s, row.z[0], row.z[1], row.z[2], row.z[3]});
            if (tr.SQLCode < 0) {
                // A row refused for its values is the file's; anything else is the table's (a column
                // missing, no right to insert), whichever row came first.
                failure = failureOf(
                    tr,
                    tr.failure() == rt::Transaction::Failure::ValuesRefused
                        ? QStringLiteral("%1:%2: %3 refused the row").arg(t.file).arg(row.line).arg(table)
                        : QStringLiteral("%1 takes no rows").arg(table));
                return false;
            }
        }
    }
    return true;
}

// Both tables as kBothTables reads them once the files' rows are loaded.
rt::Transaction::Rows rowsOfFiles(const std::array<Table, 2> &tables)
{
    rt::Transaction::Rows rows;
    for (const Table &t : tables)
        for (const common::WeightLimitRow &row : byHeight(t.limits.rows))
            rows << QVariantList{QLatin1String(t.name), row.s, row.z[0], row.z[1], row.z[2], row.z[3]};
    return rows;
}

// What the loader says, and its exit status: 0 where the tables hold the files' rows, 1 where they do
// not, 3 where that cannot be told.
struct Report {
    int exitCode = 0;
    QString out;
    QString err;
};

// What the tables hold where they hold the files' rows; `heading` before it.
QString rowsHeld(const QString &heading, const std::array<Table, 2> &tables)
{
    QString text = heading + QLatin1Char('\n');
    for (const Table &t : tables) {
        text +=
            QStringLiteral("  %1: %2 rows, from %3\n").arg(QLatin1String(t.name)).arg(t.limits.rows.size()).arg(t.file);
        if (!t.limits.unused.isEmpty()) {
            const common::HeightRange range = common::lookedUpHeights(t.sex);
            text += QStringLiteral("    (the rows of %1 cm are never looked up: heights are scored from %2 to %3 cm)\n")
                        .arg(common::heightRuns(t.limits.unused))
                        .arg(range.lowest)
                        .arg(range.highest);
        }
    }
    return text;
}

// The loader's words for the guard's answer. A look after a lost COMMIT answer or a replaced database
// file says what the tables hold, not whose COMMIT put it there: another loader may have loaded
// meanwhile. The COMMIT is named only where its answer came.
Report reportOf(const rt::TransactionGuard::Answer &answer, const std::array<Table, 2> &tables)
{
    using rt::TransactionGuard;
    using Failure = rt::Transaction::Failure;
    const QString files = QStringLiteral("%1 and %2").arg(tables[0].file, tables[1].file);
    switch (answer.known) {
    case TransactionGuard::Known::Committed:
        return {0, rowsHeld(QStringLiteral("Loaded into the data source vemka:"), tables), QString()};
    case TransactionGuard::Known::RolledBack: {
        QString why;
        if (answer.step == TransactionGuard::Step::Work)
            why = answer.failure; // worded by replace()
        else if (answer.cause == Failure::ConnectionLost)
            why = QStringLiteral("the connection to the data source vemka was lost: ") + answer.failure;
        else if (answer.step == TransactionGuard::Step::Commit)
            why = QStringLiteral("the COMMIT failed: ") + answer.failure;
        else
            why = QStringLiteral("the rows of dx1234_m and dx1234_w could not be read: ") + answer.failure;
        return {1, QString(), why + QStringLiteral("\nRolled back: dx1234_m and dx1234_w are as they were.\n")};
    }
    case TransactionGuard::Known::FoundOut:
        break;
    }

    // Found out: the COMMIT's answer was lost, or the database file replaced or removed.
    const bool lost = answer.cause == Failure::ConnectionLost;
    QString said = lost ? QStringLiteral("the connection to the data source vemka was lost at the COMMIT: ")
                        : QString();
    said += answer.failure + QLatin1Char('\n');
    const QString look = lost ? QStringLiteral("A look on a new connection shows that dx1234_m and dx1234_w hold ")
                              : QStringLiteral("Nothing was loaded into the file that the data source vemka names "
                                               "now; a look at it shows that dx1234_m and dx1234_w there hold ");
    const QString again = QStringLiteral("run the same command again.\n");
    switch (answer.outcome) {
    case TransactionGuard::Outcome::Stored: {
        const QString before = answer.heldBefore ? QStringLiteral(", as they did before the load") : QString();
        return {0, said + rowsHeld(look + QStringLiteral("the rows of ") + files + before + QLatin1Char(':'), tables),
                QString()};
    }
    case TransactionGuard::Outcome::NotStored:
        if (answer.lookFailure.isEmpty())
            said += look + QStringLiteral("the rows they held before the load, not those of ") + files
                + QStringLiteral("; to have the files' rows, ") + again;
        else
            said += QStringLiteral("Nothing was loaded into the file that the data source vemka names: no file is "
                                   "there now.\n");
        return {1, QString(), said};
    case TransactionGuard::Outcome::ChangedElsewhere:
        said += look + QStringLiteral("neither the rows of ") + files
            + QStringLiteral(" nor those they held before: another program changed them meanwhile. ")
            + (lost
                   ? QStringLiteral("Whether this load's COMMIT went through cannot be told; to have the files' rows, ")
                   : QStringLiteral("To have the files' rows, "))
            + again;
        return {1, QString(), said};
    case TransactionGuard::Outcome::Unknown:
        if (lost)
            said += QStringLiteral("Whether the COMMIT went through cannot be found out now: a look on a new "
                                   "connection failed: ")
                + answer.lookFailure + QStringLiteral("\nUnknown whether dx1234_m and dx1234_w hold the rows of ")
                + files + QStringLiteral(" or are as they were. Once the data source can be read, ");
        else
            said += QStringLiteral("Nothing was loaded into the file that the data source vemka names now, and that "
                                   "file cannot be read: ")
                + answer.lookFailure
                + QStringLiteral("\nWhat dx1234_m and dx1234_w there hold cannot be told. Once the file can be "
                                 "read, ");
        said += QStringLiteral("compare their rows (SELECT s, z1, z2, z3, z4 FROM dx1234_m ORDER BY s; the same for "
                               "dx1234_w) with the files, or run the same command again: it loads the files either "
                               "way.\n");
        return {3, QString(), said};
    }
    return {1, QString(), said};
}

// Replaces both tables in one transaction on the connected `tr` and says what became of it.
Report load(rt::Transaction &tr, const std::array<Table, 2> &tables)
{
    rt::TransactionGuard guard(tr, {kBothTables, {}, rowsOfFiles(tables)});
    return reportOf(guard.run([&](QString &failure) { return replace(tr, tables, failure); }), tables);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fitmarkel-load-limits"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    const common::HeightRange menHeights = common::lookedUpHeights(Sex::Male);
    const common::HeightRange womenHeights = common::lookedUpHeights(Sex::Female);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Replaces the weight-limit tables dx1234_m (men) and dx1234_w (women) of the data source vemka.\n"
            "Each CSV file has a header line naming at least the columns s,z1,z2,z3,z4 (whole-centimetre\n"
            "height, then four limits in kg, above 0 and strictly ascending); further columns are ignored.\n"
            "The men's file needs a row for every height from %1 to %2 cm, the women's from %3 to %4 cm.\n"
            "Nothing is changed unless every row of both files is usable.")
            .arg(menHeights.lowest)
            .arg(menHeights.highest)
            .arg(womenHeights.lowest)
            .arg(womenHeights.highest));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("MEN.csv"), QStringLiteral("The men's weight limits, for dx1234_m."));
    parser.addPositionalArgument(QStringLiteral("WOMEN.csv"),
                                 QStringLiteral("The women's weight limits, for dx1234_w."));
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) {
        err << "Usage: " << QCoreApplication::applicationName() << " MEN.csv WOMEN.csv (--help for more)\n";
        return 2;
    }

    const QString men = QFileInfo(files[0]).canonicalFilePath();
    if (!men.isEmpty() && men == QFileInfo(files[1]).canonicalFilePath()) {
        refuseOneTableForBoth(err, files, "are one file");
        return 1;
    }
    std::array<Table, 2> tables{Table{"dx1234_m", Sex::Male, files[0], common::readWeightLimitFile(files[0])},
                                Table{"dx1234_w", Sex::Female, files[1], common::readWeightLimitFile(files[1])}};
    bool usable = true;
    for (Table &t : tables) {
        common::requireLookedUpHeights(t.limits, t.sex);
        for (const QString &problem : t.limits.problems)
            err << problem << '\n';
        usable = usable && t.limits.usable();
    }
    if (usable && sameRows(tables[0].limits, tables[1].limits)) {
        refuseOneTableForBoth(err, files, "hold the same rows");
        return 1;
    }
    if (!usable) {
        err << "Nothing was loaded: dx1234_m and dx1234_w are as they were.\n";
        return 1;
    }

    rt::Transaction tr;
    // Under another program's lock the whole load gives up within the data source's wait, as a Save does.
    common::useProgramDataSource(tr);
    if (tr.connect() != 0) {
        err << "Cannot connect to the data source vemka: " << tr.SQLErrText << '\n' << "Nothing was loaded.\n";
        return 1;
    }
    const Report report = load(tr, tables);
    out << report.out;
    err << report.err;
    return report.exitCode;
}
