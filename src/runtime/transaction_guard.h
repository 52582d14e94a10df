#pragma once
// One unit of work on a transaction object, from its first statement to its COMMIT, run by a caller
// that has to know what became of it: the Save of a year's settings, the loader's replacement of the
// weight-limit tables.
//
// A COMMIT whose answer is lost with its connection may have been carried out by the server or not,
// and one whose embedded database file was replaced meanwhile went into a file that the data source no
// longer names. The guard then finds out, on a new connection, by reading the data the work changes
// (the look) and comparing it with what the work found before it wrote and with what it had written
// just before its COMMIT: the data holds the work's rows (stored), the rows it found (not stored), or
// neither (another program changed them meanwhile); where the look cannot be made, the outcome is
// unknown. Callers only word the answer.
//
// Everything the guard runs (the work, its COMMIT, a look, a second run) waits for other connections'
// locks once in all, as long as the data source's wait. What is not committed is rolled back when the
// guard goes, whichever way the caller leaves.
#include "runtime/transaction.h"

#include <QString>
#include <QVariantList>
#include <functional>

namespace rt {

class TransactionGuard {
public:
    enum class Outcome {
        Stored,           // the data holds what the work wrote
        NotStored,        // nothing of the work is in the data: it is as the work found it
        ChangedElsewhere, // the data holds neither: another program changed it meanwhile
        Unknown,          // the data cannot be read now to find out
    };
    enum class Rerun {
        Never,
        // Where a run is known to have stored nothing because its connection was lost or its database
        // file replaced, and a new connection stands, the work runs once more on it: for work that
        // stores the same data however often it runs.
        OnceAfterALostConnection,
    };
    // The work: its statements on the transaction object; false when one failed, with why in `failure`.
    using Work = std::function<bool(QString &failure)>;

    // `look` is a query that reads all the data the work changes, the same rows in the same order each
    // time it runs (ORDER BY).
    TransactionGuard(Transaction &transaction, QString look, QVariantList lookParameters = {});
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    // Reads the data, runs the work, reads what it wrote and commits; finds out where the COMMIT
    // leaves it open. A failed run is rolled back.
    Outcome run(const Work &work, Rerun rerun = Rerun::Never);

    // Why the last run did not simply store: the failure of a statement or of the COMMIT, in the
    // driver's words (or the work's own). Empty after a plain success.
    QString failure() const { return failure_; }
    // Where that failure came: reading the data (before or after the work), in the work, or at the COMMIT.
    enum class Step { Read, Work, Commit };
    Step failedStep() const { return failedStep_; }
    // The failure was the loss of the connection.
    bool connectionLost() const { return connectionLost_; }
    // The outcome was found out by a look on a new connection: the COMMIT's answer was lost, or its
    // database file replaced (fileReplaced()).
    bool foundOut() const { return foundOut_; }
    bool fileReplaced() const { return fileReplaced_; }
    // Why the look could not be made: an unknown outcome; or, after a replaced file, why the file
    // that is there now cannot be read (nothing of the work is in it).
    QString lookFailure() const { return lookFailure_; }
    // The data as the work found it before it wrote, and as it stood once written (before the COMMIT).
    const Transaction::Rows &found() const { return found_; }
    const Transaction::Rows &written() const { return written_; }

private:
    Outcome runOnce(const Work &work);
    // The failure of a run before its COMMIT: rolled back, nothing stored.
    Outcome failed(Step step, const QString &why);
    Outcome findOut();

    Transaction &transaction_;
    const QString look_;
    const QVariantList lookParameters_;
    QString failure_;
    QString lookFailure_;
    Step failedStep_ = Step::Read;
    bool connectionLost_ = false;
    bool madeAgain_ = false; // after the lost connection, a new one stands
    bool foundOut_ = false;
    bool fileReplaced_ = false;
    Transaction::Rows found_;
    Transaction::Rows written_;
};

} // namespace rt
