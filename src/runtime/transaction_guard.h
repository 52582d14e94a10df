#pragma once
// One unit of work on a transaction object, from its first statement to its COMMIT, run by a caller
// that has to know what became of it: the Save of a year's settings, the loader's replacement of the
// weight-limit tables.
//
// A COMMIT whose answer is lost with its connection may have been carried out by the server or not,
// and one whose embedded database file was replaced or removed meanwhile went into a file that the
// data source no longer names; so did any write of a run that failed for that. The guard then finds
// out, on a new connection (one try to make it), by reading the data the work changes (the look) and
// comparing it with what the work meant to write and with what it found before it wrote, whichever
// step failed: the data holds what the work meant, what it found, or neither (another program changed
// it meanwhile); where the look cannot be made, what the data holds cannot be told. The look sees what
// the data holds, not whose COMMIT put it there. The guard answers all it knows in one value, which
// each caller words.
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
        Stored,           // what the work meant to write
        NotStored,        // nothing of the work: the data is as the work found it, or the data source names no
                          // database file any more
        ChangedElsewhere, // neither what the work found nor what it meant: another program changed it meanwhile
        Unknown,          // the data cannot be read now to find out
    };
    // How the outcome is known.
    enum class Known {
        Committed,  // the COMMIT's answer came
        RolledBack, // a statement, the work or the COMMIT failed, and nothing of the work was committed
        FoundOut,   // the COMMIT's answer was lost, or the database file replaced or removed during the run:
                    // a look on a new connection (at the file there now) told, or could not be made
    };
    // Where a run failed: reading the data (before the work), in the work, or at the COMMIT.
    enum class Step { Read, Work, Commit };

    // The guard's answer: one value holding all that is known of the last run.
    struct Answer {
        Outcome outcome = Outcome::Stored;
        Known known = Known::Committed;
        Step step = Step::Commit;                                   // where it failed (not for Committed)
        Transaction::Failure cause = Transaction::Failure::Refused; // why it failed
        QString failure;         // why, in the driver's words (or the work's own); empty after a plain success
        QString lookFailure;     // why the look could not be made: Unknown, or NotStored where no database
                                 // file stands at the data source's path
        bool heldBefore = false; // found out Stored: the data held what the work meant already before it wrote
    };

    // The data the work changes: a query that reads all of it, the same rows in the same order each time
    // it runs (ORDER BY), its parameters, and the rows it reads once the work is stored, in that order.
    // The rows are compared value by value as the data holds them, whatever type a driver reads a value
    // as: NULL as NULL, text as text, numbers as numbers, a real one at the single precision that a
    // REAL column keeps on any data source.
    struct Look {
        QString query;
        QVariantList parameters;
        Transaction::Rows meant;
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

    TransactionGuard(Transaction &transaction, Look look);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    // Reads the data, runs the work and commits; finds out where the COMMIT's answer is lost or the
    // database file is gone. A failed run is rolled back.
    Answer run(const Work &work, Rerun rerun = Rerun::Never);

private:
    Answer runOnce(const Work &work);
    // A run that failed before anything was committed: rolled back, nothing of it stored; looked at
    // where the work failed because its database file is no longer there.
    Answer failed(Answer answer, Step step, const QString &why, const Transaction::Rows &found);
    void findOut(Answer &answer, const Transaction::Rows &found);

    Transaction &transaction_;
    const Look look_;
    Transaction::OneWait wait_;
};

} // namespace rt
