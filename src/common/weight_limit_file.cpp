/*
 * Turns the bytes of a weight-limit CSV file into a WeightLimitTable. The bytes are decoded as
 * UTF-8 and split into records under double-quote rules. The first non-blank record is the header
 * naming s and z1 to z4 in any order and case, and each later non-blank record is read as one
 * height with its four limits. Reader gathers every problem as "name:line: text" together with the
 * rows that pass, and any problem at all empties the rows, so a table comes back whole or without
 * rows. requireLookedUpHeights then checks the heights against the range the lookup uses for one
 * sex.
 */
#include "common/weight_limit_file.h"

#include "common/height_weight.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace common {

namespace {

// Index 0 is the height, 1 to 4 the limits; every `at` array follows this order.
constexpr const char *kColumns[] = {"s", "z1", "z2", "z3", "z4"};

struct Record {
    int line = 0; // where it starts: a quoted field may hold line ends
    QStringList fields;

    // A record with no fields or only blank ones, such as ",  ,", counts as blank and is skipped
    // wherever it stands.
    bool isBlank() const
    {
        for (const QString &f : fields)
            if (!f.trimmed().isEmpty())
                return false;
        return true;
    }
};

// Collects into the public table; each method stops at or reports problems through problem(), so
// one pass gives every message it can.
class Reader {
public:
    explicit Reader(const QString &name) { table.name = name; }

    void problem(int line, const QString &what)
    {
        // For example "limits.csv:7: z2 is empty".
        table.problems << QStringLiteral("%1:%2: %3").arg(table.name).arg(line).arg(what);
    }

    // The text of UTF-8 bytes, an initial byte-order mark dropped; nothing after a problem.
    std::optional<QString> decode(const QByteArray &bytes)
    {
        // The whole buffer is decoded first; only on an error are the lines decoded one by one to
        // name the first line that fails alone.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
        int line = 1;
        for (const QByteArray &bytesOfLine : bytes.split('\n')) {
            QStringDecoder lineDecoder(QStringDecoder::Utf8);
            const QString decoded = lineDecoder(bytesOfLine); // decoded only when converted
            if (lineDecoder.hasError())
                break;
            ++line;
        }
        problem(line, QStringLiteral("the file is not UTF-8 text (save it as CSV in UTF-8)"));
        return std::nullopt;
    }

    // The records of the text, split at commas and line ends outside double quotes; a quote inside a
    // quoted field is doubled. Nothing after a problem.
    std::optional<QList<Record>> split(const QString &text)
    {
        // FieldStart: nothing read for the field yet; Unquoted: plain text; Quoted: inside quotes;
        // AfterQuote: a closing quote seen, so only a comma or line end may follow.
        enum class State { FieldStart, Unquoted, Quoted, AfterQuote };
        QList<Record> records;
        Record record{1, {}};
        QString field;
        State state = State::FieldStart;
        int line = 1;
        // The line where the open quote began, for the message when the text ends inside it.
        int quoteLine = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (state == State::Quoted) {
                // A doubled quote stands for one: "a""b" gives a"b.
                if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += c;
                    ++i;
                } else if (c == u'"') {
                    state = State::AfterQuote;
                } else {
                    // A line end inside quotes stays in the field and counts toward later line
                    // numbers; the record keeps its starting line.
                    line += c == u'\n';
                    field += c;
                }
                continue;
            }
            // A line ends at LF or CRLF; a lone CR is no line end and stays in the field as text.
            const bool lineEnd = c == u'\n' || (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n');
            if (c == u',' || lineEnd) {
                // Fields are kept untrimmed; callers trim when they compare or parse.
                record.fields << field;
                field.clear();
                state = State::FieldStart;
                if (lineEnd) {
                    // Steps over the LF of a CRLF.
                    i += c == u'\r';
                    records << record;
                    record = Record{++line, {}};
                }
            } else if (state == State::AfterQuote) {
                // For example "12"3 fails here with field 1, the count being one-based.
                problem(line, QStringLiteral("text after the closing quote of field %1").arg(record.fields.size() + 1));
                return std::nullopt;
            } else if (state == State::FieldStart && c == u'"') {
                state = State::Quoted;
                quoteLine = line;
            } else {
                field += c;
                state = State::Unquoted;
            }
        }
        if (state == State::Quoted) {
            problem(quoteLine, QStringLiteral("a quoted field is not closed"));
            return std::nullopt;
        }
        // Text ending in a line end adds no empty last record; a last line such as "x", "," or ""
        // without a line end is still kept.
        if (state != State::FieldStart || !record.fields.isEmpty()) { // the last line has no line end
            record.fields << field;
            records << record;
        }
        return records;
    }

    // The position of each of s, z1..z4 in the header; nothing after a problem.
    std::optional<std::array<qsizetype, 5>> columnsOf(const Record &header)
    {
        // -1 marks a column not yet found.
        std::array<qsizetype, 5> at;
        at.fill(-1);
        bool found = true;
        // Each name is checked against every header field, so a second match is caught; the later
        // position is kept, but the reported problem stops the reading.
        for (int c = 0; c < 5; ++c) {
            const QLatin1String name(kColumns[c]);
            for (qsizetype i = 0; i < header.fields.size(); ++i) {
                if (header.fields[i].trimmed().compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                if (at[c] >= 0) {
                    problem(header.line, QStringLiteral("the header line names the column %1 twice").arg(name));
                    found = false;
                }
                at[c] = i;
            }
            // When a name is missing, every header field is listed quoted; a single field suggests
            // the file uses another separator.
            if (at[c] < 0) {
                QStringList names;
                for (const QString &f : header.fields)
                    names << quoted(f.trimmed());
                // One column alone: most likely another separator than the comma.
                problem(
                    header.line,
                    QStringLiteral("the header line has no column %1 (it has: %2%3)")
                        .arg(name, names.join(QLatin1String(", ")),
                             names.size() == 1 ? QLatin1String("; columns are separated by commas") : QLatin1String()));
                found = false;
            }
        }
        // All five names are checked and reported before giving up.
        if (!found)
            return std::nullopt;
        return at;
    }

    // One row; the problems of all its fields.
    void readRow(const Record &record, const std::array<qsizetype, 5> &at, qsizetype width)
    {
        // A row whose width differs from the header's is reported once and nothing else in it is
        // checked: a 4-field row under a 5-field header gives "4 fields, but the header line has
        // 5".
        if (record.fields.size() != width) {
            problem(record.line,
                    QStringLiteral("%1 fields, but the header line has %2").arg(record.fields.size()).arg(width));
            return;
        }
        WeightLimitRow row;
        row.line = record.line;
        bool ok = true;

        const QString height = record.fields[at[0]].trimmed();
        bool number = false;
        const double s = height.toDouble(&number);
        // "170.0" passes as 170; 170.5, 0, negatives and values above INT_MAX fail.
        if (!number || s != std::floor(s) || s < 1 || s > INT_MAX) {
            problem(
                record.line,
                QStringLiteral("the height s %1 is not a positive whole number of centimetres").arg(quoted(height)));
            ok = false;
        } else if (const auto first = lines_.constFind(int(s)); first != lines_.cend()) {
            problem(record.line,
                    QStringLiteral("the height %1 is there twice (first on line %2)").arg(int(s)).arg(*first));
            ok = false;
        } else {
            row.s = int(s);
            lines_.insert(row.s, row.line);
            table.heights << row.s;
        }

        std::array<std::optional<float>, 4> limits;
        // Each limit is read on its own, so every unreadable limit of the row is reported
        // together.
        for (int i = 0; i < 4; ++i) {
            const QString text = record.fields[at[i + 1]].trimmed();
            const double z = text.toDouble(&number);
            // Read as the lookup reads it: a single-precision real.
            if (number && std::isfinite(float(z))) {
                row.z[i] = z;
                limits[i] = float(z);
            } else {
                problem(record.line,
                        text.isEmpty()
                            ? QStringLiteral("z%1 is empty").arg(i + 1)
                            : QStringLiteral("z%1 %2 is not a number of kilograms").arg(i + 1).arg(quoted(text)));
                ok = false;
            }
        }
        // Range and order are checked only once the height and all four limits have been read.
        if (!ok)
            return;
        // As the tables' CHECK holds them, compared as the lookup reads them: above 0, each limit above
        // the one before it, so that every band holds some weight.
        const auto written = [&](int i) { return record.fields[at[i + 1]].trimmed(); };
        // The first failing limit ends the row, so a row reports at most one range or order
        // problem: z1 50 and z2 50 give "z2 50 is not above z1 50", in the text as written.
        for (int i = 0; i < 4; ++i) {
            if (!(*limits[i] > 0.0f)) {
                problem(record.line, QStringLiteral("z%1 %2 is not above 0 kg").arg(i + 1).arg(written(i)));
                return;
            }
            if (i > 0 && !(*limits[i] > *limits[i - 1])) {
                problem(record.line,
                        QStringLiteral("the limits are not in ascending order: z%1 %2 is not above z%3 %4")
                            .arg(i + 1)
                            .arg(written(i))
                            .arg(i)
                            .arg(written(i - 1)));
                return;
            }
        }
        // Only a row passing every check is kept.
        table.rows << row;
    }

    // Public so that readWeightLimitTable can return it as it stands at any step.
    WeightLimitTable table;

private:
    QString name_;
    // Height to the line of its first row, for the duplicate message.
    QHash<int, int> lines_; // the line of each height read
};

} // namespace

// Runs decode, split, header and rows in that order, returning the table as soon as one step
// fails.
WeightLimitTable readWeightLimitTable(const QByteArray &content, const QString &name)
{
    Reader reader(name);
    const std::optional<QString> text = reader.decode(content);
    // Splitting is skipped when decoding failed.
    const std::optional<QList<Record>> records = text ? reader.split(*text) : std::nullopt;
    if (!records)
        return reader.table;

    // Blank records before the header are skipped; the first non-blank one is the header.
    qsizetype next = 0;
    while (next < records->size() && records->at(next).isBlank())
        ++next;
    if (next == records->size()) {
        reader.problem(
            1, QStringLiteral("the file is empty: it needs a header line naming s, z1, z2, z3, z4, and the rows"));
        return reader.table;
    }
    const Record &header = records->at(next++);
    const std::optional<std::array<qsizetype, 5>> at = reader.columnsOf(header);
    if (!at)
        return reader.table;
    for (; next < records->size(); ++next) {
        if (!records->at(next).isBlank())
            reader.readRow(records->at(next), *at, header.fields.size());
    }
    // A header alone, with no other problem, still yields a problem, so an empty problem list
    // always comes with rows.
    if (reader.table.rows.isEmpty() && reader.table.problems.isEmpty())
        reader.problem(header.line, QStringLiteral("no rows below the header line"));
    // All or nothing: any problem, even on one row, leaves no rows.
    if (!reader.table.problems.isEmpty())
        reader.table.rows.clear();
    return reader.table;
}

WeightLimitTable readWeightLimitFile(const QString &path)
{
    // A file that cannot be opened gives a table named by the path with that one problem and no
    // rows.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        WeightLimitTable table;
        table.name = path;
        table.problems << QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return table;
    }
    return readWeightLimitTable(file.readAll(), path);
}

// From 140 to one below the sex's bound: 140 to 190 for men, 140 to 186 for women.
HeightRange lookedUpHeights(Sex sex)
{
    return {static_cast<int>(kLowestHeight), static_cast<int>(upperHeightBound(sex)) - 1};
}

// Lists the missing heights of the range and rebuilds `unused` from the heights outside it on each
// call.
void requireLookedUpHeights(WeightLimitTable &table, Sex sex)
{
    const HeightRange range = lookedUpHeights(sex);
    QList<int> missing;
    for (int s = range.lowest; s <= range.highest; ++s) {
        if (!table.heights.contains(s))
            missing << s;
    }
    table.unused.clear();
    for (const int s : table.heights) {
        if (s < range.lowest || s > range.highest)
            table.unused << s;
    }
    // A file that could not be read at all has said why already.
    if (!missing.isEmpty() && !(table.heights.isEmpty() && !table.problems.isEmpty()))
        table.problems
            << QStringLiteral(
                   "%1: no usable row for %2 cm: the %3 table needs one for every whole centimetre from %4 to %5")
                   .arg(table.name, heightRuns(missing),
                        sex == Sex::Male ? QLatin1String("men's") : QLatin1String("women's"))
                   .arg(range.lowest)
                   .arg(range.highest);
}

// Sorts its own copy and joins consecutive heights into runs: 3, 1, 2, 5, 7, 8 give "1-3, 5, 7-8".
QString heightRuns(QList<int> heights)
{
    std::sort(heights.begin(), heights.end());
    QStringList runs;
    for (qsizetype i = 0; i < heights.size();) {
        qsizetype last = i;
        while (last + 1 < heights.size() && heights[last + 1] == heights[last] + 1)
            ++last;
        runs << (last == i ? QString::number(heights[i]) : QStringLiteral("%1-%2").arg(heights[i]).arg(heights[last]));
        i = last + 1;
    }
    return runs.join(QLatin1String(", "));
}

QString quoted(const QString &text)
{
    // QDebug writes a string in quotes, with a quote, a backslash and every character that does not show
    // escaped.
    QString out;
    // The temporary QDebug writes into `out` when it is destroyed at the end of this statement, so
    // `out` is full before the return; nospace() drops the space QDebug would add after the text.
    QDebug(&out).nospace() << text;
    return out;
}

} // namespace common
