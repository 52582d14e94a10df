#include "runtime/transaction_guard.h"

#include <algorithm>

namespace rt {

namespace {

bool fileGone(Transaction::Failure cause)
{
    return cause == Transaction::Failure::FileReplaced || cause == Transaction::Failure::FileRemoved;
}

bool isReal(const QVariant &v) { return v.typeId() == QMetaType::Float || v.typeId() == QMetaType::Double; }

// One value as the data holds it, whichever type each side was read or meant as. A real number is
// compared at the single precision that a REAL column keeps on any source: SQLite's driver reads one
// as the double it was given, while Qt reads psqlODBC's as the text of the single-precision number
// that PostgreSQL keeps ("55.123455" for 55.123456789).
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (isReal(a) || isReal(b)) {
        bool numberA = false, numberB = false;
        const double x = a.toDouble(&numberA), y = b.toDouble(&numberB);
        if (numberA && numberB)
            return float(x) == float(y);
    }
    return a == b;
}

bool sameRows(const Transaction::Rows &a, const Transaction::Rows &b)
{
    return std::ranges::equal(
        a, b, [](const QVariantList &x, const QVariantList &y) { return std::ranges::equal(x, y, sameValue); });
}

} // namespace

TransactionGuard::TransactionGuard(Transaction &transaction, Look look)
    : transaction_(transaction), look_(std::move(look)), wait_(transaction)
{
}

TransactionGuard::~TransactionGuard()
{
    if (transaction_.inTransaction())
        transaction_.rollback();
}

TransactionGuard::Answer TransactionGuard::run(const Work &work, Rerun rerun)
{
    for (int round = 1;; ++round) {
        Answer answer = runOnce(work);
        // Known to have stored nothing, for the lost connection or the replaced file, with a new
        // connection to run on: a second run stores what the first meant to.
        const bool nothingAndANewConnection = answer.outcome == Outcome::NotStored
            && (answer.known == Known::FoundOut
                    ? answer.lookFailure.isEmpty()
                    : answer.cause == Transaction::Failure::ConnectionLost && transaction_.connectionMadeAgain());
        if (rerun == Rerun::Never || round == 2 || !nothingAndANewConnection)
            return answer;
    }
}

TransactionGuard::Answer TransactionGuard::runOnce(const Work &work)
{
    Answer answer;
    const Transaction::Rows found = transaction_.execute(look_.query, look_.parameters);
    if (transaction_.SQLCode < 0)
        return failed(std::move(answer), Step::Read, transaction_.SQLErrText, found);
    QString why;
    if (!work(why))
        return failed(std::move(answer), Step::Work, why.isEmpty() ? transaction_.SQLErrText : why, found);
    if (transaction_.commit() == 0)
        return answer;

    answer.step = Step::Commit;
    answer.failure = transaction_.SQLErrText;
    answer.cause = transaction_.failure();
    if (answer.cause == Transaction::Failure::ConnectionLost || fileGone(answer.cause)) {
        findOut(answer, found);
    } else {
        answer.known = Known::RolledBack; // the database refused it, and rolled it back
        answer.outcome = Outcome::NotStored;
    }
    return answer;
}

TransactionGuard::Answer TransactionGuard::failed(Answer answer, Step step, const QString &why,
                                                  const Transaction::Rows &found)
{
    answer.step = step;
    answer.failure = why;
    // A work that refused by its own judgement leaves no failure of the transaction's.
    answer.cause = transaction_.SQLCode < 0 ? transaction_.failure() : Transaction::Failure::Refused;
    transaction_.rollback();
    // Where the file went before the work wrote, there is nothing of the work to find, nor anything it
    // found to compare with.
    if (step == Step::Work && fileGone(answer.cause)) {
        findOut(answer, found);
    } else {
        answer.known = Known::RolledBack;
        answer.outcome = Outcome::NotStored;
    }
    return answer;
}

void TransactionGuard::findOut(Answer &answer, const Transaction::Rows &found)
{
    answer.known = Known::FoundOut;
    const Transaction::Rows now = transaction_.execute(look_.query, look_.parameters);
    if (transaction_.SQLCode < 0) {
        answer.lookFailure = transaction_.SQLErrText;
        // Without a database file the data source holds nothing, of the work or of anything else;
        // a file there that cannot be read may hold anything.
        answer.outcome = transaction_.failure() == Transaction::Failure::FileRemoved ? Outcome::NotStored
                                                                                     : Outcome::Unknown;
        return;
    }
    // Whichever step failed: the data may hold what the work meant (another program stored the same, or
    // a backup holding it was restored) as well as what it found. What it meant counts first.
    if (sameRows(now, look_.meant)) {
        answer.outcome = Outcome::Stored;
        answer.heldBefore = sameRows(found, look_.meant);
    } else if (sameRows(now, found)) {
        answer.outcome = Outcome::NotStored;
    } else {
        answer.outcome = Outcome::ChangedElsewhere;
    }
}

} // namespace rt
