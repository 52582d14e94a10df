/*
 * Holds in memory the xmsz rows of one nj code and writes them back through the transaction
 * object. retrieve() fills rows_ with each column as a string or NULL and records the key each row
 * was read with; setItem() changes values and marks their columns. update() writes only rows with
 * a marked writable column: new rows by upsert, retrieved rows by UPDATE on their old key. look()
 * describes those same writes for a guard to check. A caller that commits itself calls
 * update(false), then resetUpdate() once the commit has succeeded.
 */
#include "settings/d_xmsz.h"

#include "runtime/busy_cursor.h"

#include <QStringList>
#include <algorithm>

namespace {

// A null QVariant that still has the QString type, so NULL columns stay typed as strings.
QVariant nullString() { return QVariant(QMetaType::fromType<QString>()); }

// Only a null QString becomes NULL; an empty but non-null string is stored as an empty value.
QVariant toValue(const QString &text) { return text.isNull() ? nullString() : QVariant(text); }

} // namespace

d_xmsz::d_xmsz(rt::Transaction &transaction) : transaction_(&transaction) {}

int d_xmsz::columnIndex(const QString &column)
{
    for (int i = 0; i < kColumnCount; ++i)
        if (column == QLatin1String(kColumns[i]))
            return i;
    return -1;
}

bool d_xmsz::isWritable(int column)
{
    // Expects an index from 0 to kColumnCount - 1.
    const QLatin1String name(kColumns[column]);
    return name != QLatin1String("xm_58_m") && name != QLatin1String("xm_58_w");
}

long d_xmsz::retrieve(const QString &nj)
{
    rt::BusyCursor busy;
    // The old rows are dropped before the query runs, so a failed read leaves the form empty with
    // current row 0.
    rows_.clear();
    current_ = 0;
    lastError_.clear();

    const rt::Transaction::Rows found = transaction_->execute(selectByKey(), {nj});
    if (transaction_->SQLCode == -1) {
        lastError_ = transaction_->SQLErrText;
        return -1;
    }
    if (found.isEmpty())
        return 0;
    for (const QVariantList &values : found) {
        Row row;
        for (int i = 0; i < kColumnCount; ++i) {
            const QVariant &v = values.value(i);
            // Every value is kept as its string form, for example an integer 1 becomes "1".
            row.values[i] = v.isNull() ? nullString() : QVariant(v.toString());
        }
        // The key is the nj as read; updateRowIn() uses it in its WHERE clause and writtenKeys()
        // reports it.
        row.key = row.values[0].toString();
        rows_.push_back(std::move(row));
    }
    // Row numbers are 1-based, so the first row read is row 1.
    current_ = 1;
    return rowCount();
}

QString d_xmsz::selectByKey()
{
    QStringList columns;
    for (const char *c : kColumns)
        columns << QStringLiteral("xmsz.") + QLatin1String(c);
    // Gives "SELECT xmsz.nj, xmsz.xm_z_m, … FROM xmsz WHERE xmsz.nj = ?", with all sixteen columns
    // in kColumns order.
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
        + QStringLiteral(" FROM xmsz WHERE xmsz.nj = ?");
}

long d_xmsz::insertRow(long)
{
    // The form holds the row of one study year at most.
    if (!rows_.empty())
        return -1;
    Row row;
    // Every column starts as NULL and unmarked, so the row reports New and update() skips it until
    // a column is set.
    row.values.fill(nullString());
    row.isNew = true;
    rows_.push_back(std::move(row));
    current_ = rowCount();
    return current_;
}

QString d_xmsz::getItemString(long row, const QString &column) const
{
    const int c = columnIndex(column);
    if (row < 1 || row > rowCount() || c < 0)
        return QString();
    const QVariant &v = rows_[size_t(row - 1)].values[c];
    return v.isNull() ? QString() : v.toString();
}

int d_xmsz::setItem(long row, const QString &column, const QString &value)
{
    const int c = columnIndex(column);
    if (row < 1 || row > rowCount() || c < 0)
        return -1;
    Row &r = rows_[size_t(row - 1)];
    r.values[c] = toValue(value);
    // The column is marked even when the value is unchanged, and read-only columns are marked too;
    // anyModified() and the writers leave those out.
    r.modified[c] = true;
    return 1;
}

bool d_xmsz::anyModified(const Row &row) const
{
    for (int i = 0; i < kColumnCount; ++i)
        if (row.modified[i] && isWritable(i))
            return true;
    return false;
}

d_xmsz::RowStatus d_xmsz::rowStatus(long row) const
{
    if (row < 1 || row > rowCount())
        return RowStatus::NotModified;
    const Row &r = rows_[size_t(row - 1)];
    if (r.isNew)
        return anyModified(r) ? RowStatus::NewModified : RowStatus::New;
    return anyModified(r) ? RowStatus::DataModified : RowStatus::NotModified;
}

bool d_xmsz::insertRowInto(const Row &row, bool everyColumn)
{
    QStringList names, marks, sets;
    QVariantList params;
    for (int i = 0; i < kColumnCount; ++i) {
        // With everyColumn, all fourteen writable columns go in; otherwise only the marked ones
        // do. The conflict target nj is written only when it is marked or everyColumn is set.
        if (!(row.modified[i] || everyColumn) || !isWritable(i))
            continue;
        const QLatin1String name(kColumns[i]);
        names << name;
        marks << QStringLiteral("?");
        sets << name + QStringLiteral(" = excluded.") + name;
        params << row.values[i];
    }
    // The year's row may have been stored meanwhile (by another PC, or by this Save's COMMIT whose
    // answer was lost): the new row's values then go into it, in the same statement, so the year keeps
    // one row and the last save wins. Columns not written keep what that row holds.
    return executeWrite(
        QStringLiteral("INSERT INTO xmsz (%1) VALUES (%2) ON CONFLICT (nj) DO UPDATE SET %3")
            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), sets.join(QStringLiteral(", "))),
        params);
}

bool d_xmsz::updateRowIn(const Row &row)
{
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < kColumnCount; ++i) {
        if (!row.modified[i] || !isWritable(i))
            continue;
        sets << QLatin1String(kColumns[i]) + QStringLiteral(" = ?");
        params << row.values[i];
    }
    // The key is bound last because its placeholder comes after those of the SET list.
    params << row.key;
    if (!executeWrite(QStringLiteral("UPDATE xmsz SET %1 WHERE nj = ?").arg(sets.join(QStringLiteral(", "))), params))
        return false;
    // The row it was retrieved as is gone (another program removed it): the row as the form holds it
    // is stored as a new one, as a row inserted into the form would be.
    return transaction_->SQLNRows > 0 || insertRowInto(row, true);
}

bool d_xmsz::executeWrite(const QString &sql, const QVariantList &params)
{
    transaction_->execute(sql, params);
    if (transaction_->SQLCode != 0) {
        lastError_ = transaction_->SQLErrText;
        return false;
    }
    return true;
}

int d_xmsz::update(bool resetFlags)
{
    rt::BusyCursor busy;
    lastError_.clear();
    for (const Row &row : rows_) {
        if (!anyModified(row))
            continue;
        // Stops at the first failed row; anything already written is left for the caller's
        // transaction to commit or roll back.
        if (!(row.isNew ? insertRowInto(row) : updateRowIn(row)))
            return -1;
    }
    if (resetFlags)
        resetUpdate();
    return 1;
}

rt::TransactionGuard::Look d_xmsz::look() const
{
    QStringList columns, marks;
    for (int i = 0; i < kColumnCount; ++i)
        if (isWritable(i))
            columns << QLatin1String(kColumns[i]);
    // Includes the old key of a row whose nj was changed, so the query also reads that old row.
    const QVariantList keys = writtenKeys();
    for (qsizetype i = 0; i < keys.size(); ++i)
        marks << QStringLiteral("?");
    // The written rows as update() stores them, in the order of their keys; a row moved to another key
    // leaves none under the key it had.
    std::vector<const Row *> written;
    for (const Row &row : rows_)
        if (anyModified(row))
            written.push_back(&row);
    // Sorted by nj so the expected rows line up with the query's ORDER BY nj.
    std::ranges::sort(written,
                      [](const Row *a, const Row *b) { return a->values[0].toString() < b->values[0].toString(); });
    rt::Transaction::Rows meant;
    for (const Row *row : written) {
        QVariantList values;
        for (int i = 0; i < kColumnCount; ++i)
            if (isWritable(i))
                values << row->values[i];
        meant << values;
    }
    // With no keys the list becomes IN (NULL), which matches no row but keeps the SQL valid.
    return {QStringLiteral("SELECT %1 FROM xmsz WHERE nj IN (%2) ORDER BY nj")
                .arg(columns.join(QStringLiteral(", ")),
                     marks.isEmpty() ? QStringLiteral("NULL") : marks.join(QStringLiteral(", "))),
            keys, meant};
}

QVariantList d_xmsz::writtenKeys() const
{
    QVariantList keys;
    for (const Row &row : rows_) {
        if (!anyModified(row))
            continue;
        keys << row.values[0];
        // For example, a row retrieved as "41" with nj then set to "42" adds "42" and then "41".
        if (!row.isNew && row.key != row.values[0].toString())
            keys << row.key;
    }
    return keys;
}

void d_xmsz::resetUpdate()
{
    for (Row &row : rows_) {
        // A new row that was never set stays new, so a later update() will still insert it once it
        // is set.
        if (row.isNew && !anyModified(row))
            continue; // nothing was inserted for it
        row.modified.fill(false);
        row.isNew = false;
        // The stored nj becomes the key for the next UPDATE.
        row.key = row.values[0].toString();
    }
}
