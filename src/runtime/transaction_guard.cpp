#include "runtime/transaction_guard.h"

namespace rt {

namespace {

bool fileGone(Transaction::Failure cause)
{
    return cause == Transaction::Failure::FileReplaced || cause == Transaction::Failure::FileRemoved;
}

} // namespace

TransactionGuard::TransactionGuard(Transaction &transaction, QString look, QVariantList lookParameters)
    : transaction_(transaction), look_(std::move(look)), lookParameters_(std::move(lookParameters)), wait_(transaction)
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
    answer.found = transaction_.execute(look_, lookParameters_);
    if (transaction_.SQLCode < 0)
        return failed(std::move(answer), Step::Read, transaction_.SQLErrText);
    QString why;
    if (!work(why))
        return failed(std::move(answer), Step::Work, why.isEmpty() ? transaction_.SQLErrText : why);
    // Within the transaction: its own writes, as they will stand once committed.
    answer.written = transaction_.execute(look_, lookParameters_);
    if (transaction_.SQLCode < 0)
        return failed(std::move(answer), Step::Read, transaction_.SQLErrText);
    if (transaction_.commit() == 0)
        return answer;

    answer.step = Step::Commit;
    answer.failure = transaction_.SQLErrText;
    answer.cause = transaction_.failure();
    if (answer.cause == Transaction::Failure::ConnectionLost || fileGone(answer.cause)) {
        findOut(answer);
    } else {
        answer.known = Known::RolledBack; // the database refused it, and rolled it back
        answer.outcome = Outcome::NotStored;
    }
    return answer;
}

TransactionGuard::Answer TransactionGuard::failed(Answer answer, Step step, const QString &why)
{
    answer.step = step;
    answer.failure = why;
    // A work that refused by its own judgement leaves no failure of the transaction's.
    answer.cause = transaction_.SQLCode < 0 ? transaction_.failure() : Transaction::Failure::Refused;
    answer.written.clear();
    transaction_.rollback();
    if (fileGone(answer.cause)) {
        findOut(answer);
    } else {
        answer.known = Known::RolledBack;
        answer.outcome = Outcome::NotStored;
    }
    return answer;
}

void TransactionGuard::findOut(Answer &answer)
{
    answer.known = Known::FoundOut;
    const Transaction::Rows now = transaction_.execute(look_, lookParameters_);
    if (transaction_.SQLCode < 0) {
        answer.lookFailure = transaction_.SQLErrText;
        // A file replaced or removed holds nothing of the work, whatever keeps the one there now from
        // being read.
        answer.outcome = fileGone(answer.cause) ? Outcome::NotStored : Outcome::Unknown;
        return;
    }
    // What the work wrote counts only where it reached its COMMIT.
    if (answer.step == Step::Commit && now == answer.written)
        answer.outcome = Outcome::Stored;
    else if (now == answer.found)
        answer.outcome = Outcome::NotStored;
    else
        answer.outcome = Outcome::ChangedElsewhere;
}

} // namespace rt
