#pragma once
// One unit of work on a transaction object, from its first statement to its COMMIT, run by a caller
// that has to know what became of it: the Save of a year's settings, the loader's replacement of the
// weight-limit tables.
//
// A COMMIT whose answer is lost with its connection may have been carried out by the server or not,
// and one whose embedded database file was replaced or removed meanwhile went into a file that the
// data source no longer names; so did any write of a run that failed for that. The guard then finds
// out, on a new connection (one try to make it), by reading the data the work changes (the look) and
// comparing it with what the work found before it wrote and with what it had written just before its
// COMMIT: the data holds the work's rows, the rows it found, or neither (another program changed them
// meanwhile); where the look cannot be made, the outcome is unknown. The look sees what the data holds,
// not whose COMMIT put it there. The guard answers all it knows in one value, which each caller words.
//
// Everything the guard runs (the work, its COMMIT, a look, a second run) waits for other connections'
// locks once in all, as long as the data source's wait: on SQLite in all, where the transaction object
// waits once (setWaitOnce, as the program's data source sets it); on a server, each transaction's
// lock_timeout is cut to what is left of it. What is not committed is rolled back when the guard goes,
// whichever way the caller leaves.
#include "runtime/transaction.h"

#include <QString>
#include <QVariantList>
#include <functional>

namespace rt {

class TransactionGuard {
public:
    // What the data holds, as far as the guard knows it.
    enum class Outcome {
        Stored,           // what the work wrote
        NotStored,        // nothing of the work: the data is as the work found it, or in a file it never reached
        ChangedElsewhere, // neither what the work found nor what it wrote: another program changed it meanwhile
        Unknown,          // the data cannot be read now to find out
    };
    // How the outcome is known.
    enum class Known {
        Committed,  // the COMMIT's answer came
        RolledBack, // a statement, the work or the COMMIT failed, and nothing of the work was committed
        FoundOut,   // the COMMIT's answer was lost, or the database file replaced or removed during the run:
                    // a look on a new connection (at the file there now) told, or could not be made
    };
    // Where a run failed: reading the data (before or after the work), in the work, or at the COMMIT.
    enum class Step { Read, Work, Commit };

    // The guard's answer: one value holding all that is known of the last run.
    struct Answer {
        Outcome outcome = Outcome::Stored;
        Known known = Known::Committed;
        Step step = Step::Commit;                                   // where it failed (not for Committed)
        Transaction::Failure cause = Transaction::Failure::Refused; // why it failed
        QString failure;           // why, in the driver's words (or the work's own); empty after a plain success
        QString lookFailure;       // why the look could not be made (Unknown; a file that cannot be read)
        Transaction::Rows found;   // the data as the work found it before it wrote
        Transaction::Rows written; // the data as it stood once written, before the COMMIT; empty where not read
    };

    enum class Rerun {
        Never,
        // Where a run is known to have stored nothing because its connection was lost or its database
        // file replaced, and a new connection stands, the work runs once more on it: for work that
        // stores the same data however often it runs.
        OnceAfterALostConnection,
    };
    // The work: its statements on the transaction object; false when one failed, with why in `failure`
    // (left empty, the driver's words stand).
    using Work = std::function<bool(QString &failure)>;

    // `look` is a query that reads all the data the work changes, the same rows in the same order each
    // time it runs (ORDER BY).
    TransactionGuard(Transaction &transaction, QString look, QVariantList lookParameters = {});
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    // Reads the data, runs the work, reads what it wrote and commits; finds out where the COMMIT
    // leaves it open. A failed run is rolled back.
    Answer run(const Work &work, Rerun rerun = Rerun::Never);

private:
    Answer runOnce(const Work &work);
    // A run that failed before anything was committed: rolled back, nothing stored; looked at where
    // its database file is no longer there.
    Answer failed(Answer answer, Step step, const QString &why);
    void findOut(Answer &answer);

    Transaction &transaction_;
    const QString look_;
    const QVariantList lookParameters_;
    Transaction::OneWait wait_;
};

} // namespace rt
