#include "runtime/transaction_guard.h"

namespace rt {

TransactionGuard::TransactionGuard(Transaction &transaction, QString look, QVariantList lookParameters)
    : transaction_(transaction), look_(std::move(look)), lookParameters_(std::move(lookParameters))
{
    transaction_.beginGuardedWait();
}

TransactionGuard::~TransactionGuard()
{
    if (transaction_.isPending())
        transaction_.rollback();
    transaction_.endGuardedWait();
}

TransactionGuard::Outcome TransactionGuard::run(const Work &work, Rerun rerun)
{
    for (int round = 1;; ++round) {
        const Outcome outcome = runOnce(work);
        // Known to have stored nothing, for the lost connection or the replaced file, with a new
        // connection to run on: a second run stores what the first meant to.
        const bool nothingAndANewConnection = outcome == Outcome::NotStored
            && (foundOut_ ? lookFailure_.isEmpty() : connectionLost_ && madeAgain_);
        if (rerun == Rerun::Never || round == 2 || !nothingAndANewConnection)
            return outcome;
    }
}

TransactionGuard::Outcome TransactionGuard::runOnce(const Work &work)
{
    failure_.clear();
    lookFailure_.clear();
    connectionLost_ = madeAgain_ = foundOut_ = fileReplaced_ = false;
    found_.clear();
    written_.clear();

    found_ = transaction_.execute(look_, lookParameters_);
    if (transaction_.SQLCode < 0)
        return failed(Step::Read, transaction_.SQLErrText);
    QString why;
    if (!work(why))
        return failed(Step::Work, why.isEmpty() ? transaction_.SQLErrText : why);
    // Within the transaction: its own writes, as they will stand once committed.
    written_ = transaction_.execute(look_, lookParameters_);
    if (transaction_.SQLCode < 0)
        return failed(Step::Read, transaction_.SQLErrText);
    if (transaction_.commit() == 0)
        return Outcome::Stored;

    failedStep_ = Step::Commit;
    failure_ = transaction_.SQLErrText;
    connectionLost_ = transaction_.connectionWasLost();
    switch (transaction_.commitFailure()) {
    case Transaction::CommitFailure::Refused:
        return Outcome::NotStored; // and rolled back
    case Transaction::CommitFailure::FileReplaced:
        fileReplaced_ = true;
        return findOut();
    case Transaction::CommitFailure::AnswerLost:
        return findOut();
    }
    return Outcome::Unknown;
}

TransactionGuard::Outcome TransactionGuard::failed(Step step, const QString &why)
{
    failedStep_ = step;
    failure_ = why;
    connectionLost_ = transaction_.connectionWasLost();
    madeAgain_ = transaction_.connectionMadeAgain();
    transaction_.rollback();
    return Outcome::NotStored;
}

TransactionGuard::Outcome TransactionGuard::findOut()
{
    foundOut_ = true;
    const Transaction::Rows now = transaction_.lookUp(look_, lookParameters_);
    if (transaction_.SQLCode < 0) {
        lookFailure_ = transaction_.SQLErrText;
        // A replaced file holds nothing of the work, whatever keeps it from being read.
        return fileReplaced_ ? Outcome::NotStored : Outcome::Unknown;
    }
    if (now == written_)
        return Outcome::Stored;
    if (now == found_)
        return Outcome::NotStored;
    return Outcome::ChangedElsewhere;
}

} // namespace rt
