/*
 * Runs a poll loop on a thread of its own that joins each accepted loopback client to a new
 * connection to the server and copies bytes both ways. Along the way it splits the client's stream
 * into protocol messages, so that their statements can be matched against the words loseNext set.
 * start must run before anything is relayed. loseNext and the poll thread share the words, the
 * after-words, the mode and the callback under the mutex, while the stop flag, the refuse flag and
 * the lost count are atomics.
 */
#include "statement_proxy.h"

#include "test_data_source.h"

#include <QList>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The requests that come before the startup message and get a one-byte answer (SSL, GSS encryption).
constexpr quint32 kSslRequest = 80877103;
constexpr quint32 kGssEncRequest = 80877104;

// Reads four bytes at the offset as a network-order unsigned integer; memcpy avoids an unaligned
// read, and callers first check that at least offset plus four bytes are there.
quint32 be32(const QByteArray &bytes, int at)
{
    quint32 value = 0;
    std::memcpy(&value, bytes.constData() + at, 4);
    return ntohl(value);
}

// send may take only part of the data, so it loops until all of it is written; EINTR retries, any
// other failure or a zero return gives false, and MSG_NOSIGNAL turns a closed peer into that false
// instead of a SIGPIPE.
bool sendAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// The statements of a simple query ('Q') or of a statement being prepared ('P'), else none.
QList<QByteArray> statementsOf(char type, const QByteArray &body)
{
    // A simple query's body is the query text and its terminator; a Parse body is the statement
    // name, a zero byte, then the query, so the text between the first and the next zero byte is
    // taken. E.g. "s1\0insert into t values (1)\0" gives "insert into t values (1)". The text is
    // split at every semicolon and blank pieces are dropped.
    QByteArray text;
    if (type == 'Q')
        text = body.left(body.indexOf('\0'));
    else if (type == 'P')
        text = body.mid(body.indexOf('\0') + 1).split('\0').value(0);
    QList<QByteArray> statements;
    for (const QByteArray &statement : text.split(';'))
        if (!statement.trimmed().isEmpty())
            statements << statement.trimmed();
    return statements;
}

} // namespace

// One relayed connection: both sockets, the client-side reassembly buffer and the state of a lost
// statement whose answer is being swallowed; run owns these and closes both sockets when one is
// dropped.
struct StatementProxy::Pair {
    int client = -1;
    int server = -1;
    bool startup = true;         // the client's messages carry no type byte yet
    QByteArray fromClient;       // the client's bytes of a message not yet whole
    QByteArray answer;           // the server's bytes of the lost statement's answer not yet whole
    bool awaitingAnswer = false; // the lost statement went on: its answer is dropped
    // Moved here from the proxy when this pair's statement matched, so it runs for this pair only.
    std::function<void()> afterwards;
};

StatementProxy::StatementProxy(int serverPort) : serverPort_(serverPort) {}

// Takes the digits between ";Port=" and the next ";" of the fixture's connect string; the SQLite
// string has none, and toInt of the empty capture gives 0.
int StatementProxy::testServerPort()
{
    static const QRegularExpression port(QStringLiteral(";Port=(\\d+);"));
    return port.match(TestDataSource::connectString()).captured(1).toInt();
}

StatementProxy::~StatementProxy()
{
    // Only a started proxy has a thread; the byte written to the pipe ends run's indefinite poll
    // so the loop sees stopping_ before join.
    if (thread_.joinable()) {
        stopping_ = true;
        const char wake = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &wake, 1);
        thread_.join();
    }
    // Descriptors still at -1 were never opened, as when start failed early or never ran.
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

bool StatementProxy::start()
{
    // The zeroed address has port 0, so the system picks a free port, which getsockname reads
    // back; the pipe's read end lets the destructor wake run.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener_, 16) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || ::pipe2(wake_, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("the proxy cannot listen: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    port_ = ntohs(address.sin_port);
    // The thread starts only after port_ and the pipe are set.
    thread_ = std::thread([this] { run(); });
    return true;
}

// Replaces any request that has not fired yet; pass reads and clears these fields under the same
// mutex.
void StatementProxy::loseNext(const QByteArray &words, Lose how, std::function<void()> afterwards,
                              const QByteArray &after)
{
    std::lock_guard lock(mutex_);
    words_ = words;
    after_ = after;
    how_ = how;
    afterwards_ = std::move(afterwards);
}

void StatementProxy::run()
{
    std::vector<Pair> pairs;
    auto close = [](Pair &pair) {
        ::close(pair.client);
        ::close(pair.server);
    };
    while (!stopping_) {
        // Rebuilt every round: wake pipe, listener, then each pair's client and server, so pair i
        // sits at 2+2i and 3+2i.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Pair &pair : pairs) {
            fds.push_back({pair.client, POLLIN, 0});
            fds.push_back({pair.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                sockaddr_in server{};
                server.sin_family = AF_INET;
                server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                server.sin_port = htons(quint16(serverPort_));
                // While refusing, no server socket is made, so the accepted client is closed at
                // once and sees its connection end.
                const int fd = refusing_ ? -1 : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0) {
                    // Each message goes on as it comes, as on a direct connection: no wait for the
                    // peer's acknowledgement of the one before (Nagle's algorithm).
                    const int on = 1;
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    Pair pair;
                    pair.client = client;
                    pair.server = fd;
                    pairs.push_back(std::move(pair));
                } else {
                    if (fd >= 0)
                        ::close(fd);
                    ::close(client);
                }
            }
        }
        // The pairs polled above are the first ones; one just accepted waits for the next round.
        std::vector<Pair> kept;
        // (fds.size()-2)/2 is the number of pairs polled this round; e.g. with three pairs fds has
        // 8 entries, so pairs 0 to 2 are checked and a fourth, accepted just now, is carried over
        // by the next loop.
        for (size_t i = 0; i < (fds.size() - 2) / 2; ++i) {
            Pair &pair = pairs[i];
            const short client = fds[2 + 2 * i].revents, server = fds[3 + 2 * i].revents;
            // Client data goes first; if that closes the pair, the short-circuit skips the server
            // side. A hang-up or error also goes to pass, whose recv then gives 0 or fails, so
            // pass returns false.
            const bool open = (!(client & (POLLIN | POLLHUP | POLLERR)) || pass(pair, true))
                && (!(server & (POLLIN | POLLHUP | POLLERR)) || pass(pair, false));
            if (open)
                kept.push_back(std::move(pair));
            else
                close(pair);
        }
        for (size_t i = (fds.size() - 2) / 2; i < pairs.size(); ++i)
            kept.push_back(std::move(pairs[i]));
        pairs = std::move(kept);
    }
    for (Pair &pair : pairs)
        close(pair);
}

// One recv of up to 64 KiB per call; a larger burst is handled over several poll rounds.
bool StatementProxy::pass(Pair &pair, bool fromClient)
{
    char buffer[65536];
    const ssize_t got = ::recv(fromClient ? pair.client : pair.server, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    if (!fromClient) {
        if (!pair.awaitingAnswer)
            return sendAll(pair.client, buffer, got);
        // Dropped; once the server is ready for the next statement the answer is whole.
        pair.answer.append(buffer, got);
        // Each server message is a type byte and a four-byte length that counts itself, so it
        // takes 1+length bytes; 'Z', ready for query, ends the swallowed answer, and the false
        // return closes the pair before the client sees any of it.
        while (pair.answer.size() >= 5 && pair.answer.size() >= 1 + qsizetype(be32(pair.answer, 1))) {
            const char type = pair.answer.at(0);
            pair.answer.remove(0, 1 + be32(pair.answer, 1));
            if (type == 'Z') {
                if (pair.afterwards)
                    pair.afterwards();
                return false;
            }
        }
        return true;
    }

    pair.fromClient.append(buffer, got);
    for (;;) {
        qsizetype size = 0;
        char type = 0;
        // Before typed messages begin, a message is a self-counting length and a code; an SSL or
        // GSS encryption request keeps this mode for the startup message that follows. type stays
        // 0 here, so these messages are never matched.
        if (pair.startup) {
            if (pair.fromClient.size() < 8 || pair.fromClient.size() < qsizetype(be32(pair.fromClient, 0)))
                return true;
            size = be32(pair.fromClient, 0);
            const quint32 code = be32(pair.fromClient, 4);
            pair.startup = code == kSslRequest || code == kGssEncRequest;
        } else {
            if (pair.fromClient.size() < 5 || pair.fromClient.size() < 1 + qsizetype(be32(pair.fromClient, 1)))
                return true;
            type = pair.fromClient.at(0);
            size = 1 + be32(pair.fromClient, 1);
        }
        const QByteArray message = pair.fromClient.left(size);
        pair.fromClient.remove(0, size);
        // Once this pair has lost a statement, its later messages only go on to the server.
        if (type && !pair.awaitingAnswer) {
            std::unique_lock lock(mutex_);
            const auto beginsWith = [](const QByteArray &statement, const QByteArray &words) {
                return !words.isEmpty() && statement.left(words.size()).compare(words, Qt::CaseInsensitive) == 0;
            };
            bool match = false;
            // mid(5) skips the type and the length. While after_ is set, the statement that clears
            // it lets later statements in the same message match already: with after "select" and
            // words "update", "select 1; update t" loses the update. Empty words never match.
            for (const QByteArray &statement : statementsOf(type, message.mid(5))) {
                if (after_.isEmpty())
                    match = match || beginsWith(statement, words_);
                else if (beginsWith(statement, after_))
                    after_.clear();
            }
            // Clearing words_ makes a request fire only once. The mutex is released before the
            // callback can run, so a callback may call loseNext without a deadlock.
            if (match) {
                words_.clear();
                ++lost_;
                pair.afterwards = std::move(afterwards_);
                const Lose how = how_;
                lock.unlock();
                // The message is never sent; shutting the server socket down ends its session, and
                // false makes run close both ends.
                if (how == Lose::Statement) {
                    ::shutdown(pair.server, SHUT_RDWR); // the server ends the session and its transaction
                    if (pair.afterwards)
                        pair.afterwards();
                    return false;
                }
                // The matched message still goes to the server below; every reply after it is
                // swallowed until 'Z'.
                pair.awaitingAnswer = true;
            }
        }
        if (!sendAll(pair.server, message.constData(), message.size()))
            return false;
    }
}
