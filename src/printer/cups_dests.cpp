#include "printer/cups_dests.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace printer {

namespace {

// libcups reads the options file in lines of this length.
constexpr int kLineLength = 8192;
// Another writer holds the options file for some milliseconds; one that holds it longer (stopped or hung) fails
// this change instead of holding the call.
constexpr int kLockWaitMs = 1000;
// Links followed to the file behind them, as Qt follows them when it replaces a file.
constexpr int kMaxLinkDepth = 128;
// The extended attribute that holds a file's access list.
constexpr char kAccessList[] = "system.posix_acl_access";

// The user's options file as libcups finds it: under HOME, or with HOME unset under the account's home; empty
// when there is neither.
QString userOptionsFile()
{
    QByteArray home;
    if (qEnvironmentVariableIsSet("HOME"))
        home = qgetenv("HOME");
    else if (const passwd *account = ::getpwuid(::getuid()))
        home = account->pw_dir;
    else
        return QString();
    return QFile::decodeName(home) + QStringLiteral("/.cups/lpoptions");
}

// Every destination with the user's options, as cupsGetDests2 gives them.
struct DestList {
    int count = 0;
    cups_dest_t *dests = nullptr;
    explicit DestList(http_t *http) { count = cupsGetDests2(http, &dests); }
    ~DestList() { cupsFreeDests(count, dests); }
    DestList(const DestList &) = delete;
    DestList &operator=(const DestList &) = delete;
};

// A Dest or Default line of the file, as libcups reads it.
struct DestLine {
    qsizetype index; // among the file's lines
    bool isDefault;
    DestName destination;
    QByteArray options;
};

struct OptionsFile {
    QList<QByteArray> lines; // as libcups reads them, without their line ends
    QList<DestLine> destLines;
};

// The text read with libcups's own readers of the file's lines, both over one copy of it: every line, then the
// Dest and Default lines among them (comments stripped) with their line numbers.
std::optional<OptionsFile> parse(const QByteArray &text)
{
    const int fd = ::memfd_create("lpoptions", MFD_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    cups_file_t *file = nullptr;
    if (::write(fd, text.constData(), size_t(text.size())) == text.size() && ::lseek(fd, 0, SEEK_SET) == 0)
        file = cupsFileOpenFd(fd, "r");
    if (!file) {
        ::close(fd);
        return std::nullopt;
    }
    OptionsFile parsed;
    std::array<char, kLineLength> line{};
    while (cupsFileGets(file, line.data(), line.size()))
        parsed.lines.append(QByteArray(line.data()));
    cupsFileRewind(file);
    char *value = nullptr;
    int number = 0;
    while (cupsFileGetConf(file, line.data(), line.size(), &value, &number)) {
        const bool isDefault = qstricmp(line.data(), "default") == 0;
        if (!value || (!isDefault && qstricmp(line.data(), "dest") != 0) || number > parsed.lines.size())
            continue;
        // The destination runs up to the first white space; its options follow.
        const QByteArray rest(value);
        qsizetype end = 0;
        while (end < rest.size() && !std::isspace(uchar(rest[end])))
            ++end;
        parsed.destLines.append({number - 1, isDefault, DestName(rest.left(end)), rest.mid(end)});
    }
    cupsFileClose(file);
    return parsed;
}

class OptionList {
public:
    OptionList() = default;
    ~OptionList() { cupsFreeOptions(count_, options_); }
    OptionList(const OptionList &other) { *this = other; }
    OptionList &operator=(const OptionList &other)
    {
        if (this == &other)
            return *this;
        cupsFreeOptions(count_, options_);
        count_ = 0;
        options_ = nullptr;
        for (int i = 0; i < other.count_; ++i)
            add(other.options_[i].name, other.options_[i].value);
        return *this;
    }

    void parse(const QByteArray &text) { count_ = cupsParseOptions(text.constData(), count_, &options_); }
    void add(const QByteArray &name, const QByteArray &value)
    {
        count_ = cupsAddOption(name.constData(), value.constData(), count_, &options_);
    }
    void remove(const QByteArray &name) { count_ = cupsRemoveOption(name.constData(), count_, &options_); }
    bool isEmpty() const { return count_ == 0; }
    // Null when the list does not hold the option.
    const char *value(const QByteArray &name) const { return cupsGetOption(name.constData(), count_, options_); }
    QList<QByteArray> names() const
    {
        QList<QByteArray> names;
        for (int i = 0; i < count_; ++i)
            names.append(options_[i].name);
        return names;
    }

    bool operator==(const OptionList &other) const
    {
        if (count_ != other.count_)
            return false;
        for (int i = 0; i < count_; ++i)
            if (qstrcmp(other.value(options_[i].name), options_[i].value) != 0)
                return false;
        return true;
    }

    // The options as libcups writes them: each as name=value, the value quoted where it holds a space, a quote or
    // a backslash, and a '#' escaped so that it is not read as a comment.
    QByteArray text() const
    {
        QByteArray text;
        for (int i = 0; i < count_; ++i) {
            const QByteArray value(options_[i].value);
            text += ' ';
            text += options_[i].name;
            if (value.isEmpty())
                continue;
            const bool quoted = value.contains(' ') || value.contains('\\') || value.contains('"')
                || value.contains('\'');
            text += quoted ? "=\"" : "=";
            for (const char ch : value) {
                if (ch == '#' || (quoted && (ch == '"' || ch == '\'' || ch == '\\')))
                    text += '\\';
                text += ch;
            }
            if (quoted)
                text += '"';
        }
        return text;
    }

private:
    int count_ = 0;
    cups_option_t *options_ = nullptr;
};

QByteArray lineOf(bool isDefault, const DestName &destination, const OptionList &options)
{
    QByteArray line = isDefault ? "Default " : "Dest ";
    line += destination.queue;
    if (!destination.instance.isEmpty())
        line += '/' + destination.instance;
    return line + options.text();
}

// The line with its Default keyword made Dest (libcups reads the keyword after any white space).
QByteArray demoted(const QByteArray &line)
{
    qsizetype at = 0;
    while (at < line.size() && std::isspace(uchar(line[at])))
        ++at;
    return line.left(at) + "Dest" + line.mid(at + qsizetype(sizeof "Default") - 1);
}

QList<const DestLine *> linesOf(const OptionsFile &file, const DestName &destination)
{
    QList<const DestLine *> lines;
    for (const DestLine &line : file.destLines)
        if (line.destination == destination)
            lines.append(&line);
    return lines;
}

// The options that lines give a destination as libcups reads them: each line's over those of the lines before.
OptionList optionsOf(const QList<const DestLine *> &lines)
{
    OptionList options;
    for (const DestLine *line : lines)
        options.parse(line->options);
    return options;
}

// The default printer as libcups finds it in the file: its first Default line.
std::optional<DestName> defaultIn(const OptionsFile &file)
{
    for (const DestLine &line : file.destLines)
        if (line.isDefault)
            return line.destination;
    return std::nullopt;
}

// A change of the file: options set on a destination and options taken out of it, and with setsDefault the
// default printer made defaultDest, or none.
struct FileChange {
    DestName destination;
    Options options;
    QList<QByteArray> removed;
    bool setsDefault = false;
    std::optional<DestName> defaultDest;

    bool isDefaultAfter(const DestName &other, const QList<const DestLine *> &lines) const
    {
        if (setsDefault)
            return defaultDest && *defaultDest == other;
        return std::any_of(lines.begin(), lines.end(), [](const DestLine *line) { return line->isDefault; });
    }
};

// The file's lines with some of them replaced or taken out and new ones put in.
class Rewrite {
public:
    explicit Rewrite(const OptionsFile &file)
        : lines_(file.lines.begin(), file.lines.end()),
          touched_(file.lines.size(), false),
          inserted_(file.lines.size() + 1)
    {
    }
    qsizetype end() const { return lines_.size(); }
    bool touched(qsizetype index) const { return touched_[index]; }
    void replace(qsizetype index, std::optional<QByteArray> line)
    {
        lines_[index] = std::move(line);
        touched_[index] = true;
    }
    void insertBefore(qsizetype index, const QByteArray &line) { inserted_[index].append(line); }

    // A destination's lines become one line at the place of its first with the options given (a line that names
    // nothing, no options, no instance and not the default, goes, as libcups writes none such); a destination
    // without lines gets one at the end. One line that already says so stays as it is.
    void write(const DestName &destination, const QList<const DestLine *> &lines, const OptionList &options,
               bool isDefault)
    {
        const bool namesSomething = isDefault || !options.isEmpty() || !destination.instance.isEmpty();
        if (lines.isEmpty()) {
            if (namesSomething)
                insertBefore(end(), lineOf(isDefault, destination, options));
            return;
        }
        if (lines.size() == 1 && lines.front()->isDefault == isDefault && optionsOf(lines) == options)
            return;
        replace(lines.front()->index,
                namesSomething ? std::optional(lineOf(isDefault, destination, options)) : std::nullopt);
        for (const DestLine *line : lines.mid(1))
            replace(line->index, std::nullopt);
    }

    QByteArray text() const
    {
        QByteArray text;
        for (qsizetype i = 0; i <= end(); ++i) {
            for (const QByteArray &line : inserted_[i])
                text += line + '\n';
            if (i < end() && lines_[i])
                text += *lines_[i] + '\n';
        }
        return text;
    }

private:
    QList<std::optional<QByteArray>> lines_;
    QList<bool> touched_;
    QList<QList<QByteArray>> inserted_;
};

// libcups gives an instance, when it reads the instance's first line, the options of its queue's lines read
// before: an instance keeps what it applied when its queue's line changes. Each option whose inherited value
// would change, it holds itself with the value it had; an instance that would inherit an option it had not, is
// put before its queue's line, holding itself every option it inherited.
void keepInstances(const OptionsFile &file, const FileChange &change, const QList<const DestLine *> &queueLines,
                   const OptionList &queueOptions, Rewrite &out)
{
    const qsizetype queueAt = queueLines.front()->index;
    QList<DestName> instances;
    for (const DestLine &line : file.destLines)
        if (!line.destination.instance.isEmpty()
            && line.destination.queue.compare(change.destination.queue, Qt::CaseInsensitive) == 0
            && !instances.contains(line.destination))
            instances.append(line.destination);

    for (const DestName &instance : instances) {
        const QList<const DestLine *> lines = linesOf(file, instance);
        const qsizetype at = lines.front()->index;
        QList<const DestLine *> before;
        for (const DestLine *line : queueLines)
            if (line->index < at)
                before.append(line);
        const OptionList inherited = optionsOf(before);
        const OptionList own = optionsOf(lines);
        const bool inheritsChange = at > queueAt;
        OptionList kept = own;
        bool changed = false, moved = false;
        QList<QByteArray> names = inherited.names();
        if (inheritsChange)
            names += queueOptions.names();
        for (const QByteArray &name : names) {
            const char *had = inherited.value(name);
            if (own.value(name) || qstrcmp(had, inheritsChange ? queueOptions.value(name) : nullptr) == 0)
                continue;
            changed = true;
            if (had)
                kept.add(name, had);
            else
                moved = true;
        }
        if (!changed)
            continue;
        const bool isDefault = change.isDefaultAfter(instance, lines);
        if (!moved) {
            out.write(instance, lines, kept, isDefault);
            continue;
        }
        for (const QByteArray &name : inherited.names())
            if (!own.value(name))
                kept.add(name, inherited.value(name));
        out.insertBefore(queueAt, lineOf(isDefault, instance, kept));
        for (const DestLine *line : lines)
            out.replace(line->index, std::nullopt);
    }
}

// The file with the change: the destination's lines become one holding what they all held with the change, and
// its instances keep what they had. With setsDefault the default printer's lines become its Default line and
// every other Default line a Dest line. Every other line stays as it was.
QByteArray changedText(const OptionsFile &file, const FileChange &change)
{
    Rewrite out(file);
    const DestName &target = change.destination;
    const QList<const DestLine *> targetLines = linesOf(file, target);
    OptionList options = optionsOf(targetLines);
    for (const QByteArray &name : change.removed)
        options.remove(name);
    for (const auto &[name, value] : change.options)
        options.add(name, value);
    if (target.instance.isEmpty() && !targetLines.isEmpty())
        keepInstances(file, change, targetLines, options, out);
    out.write(target, targetLines, options, change.isDefaultAfter(target, targetLines));

    if (!change.setsDefault)
        return out.text();
    if (change.defaultDest && !(*change.defaultDest == target)) {
        const QList<const DestLine *> lines = linesOf(file, *change.defaultDest);
        out.write(*change.defaultDest, lines, optionsOf(lines), true);
    }
    for (const DestLine &line : file.destLines)
        if (line.isDefault && !out.touched(line.index)
            && !(change.defaultDest && line.destination == *change.defaultDest))
            out.replace(line.index,
                        line.options.trimmed().isEmpty() && line.destination.instance.isEmpty()
                            ? std::nullopt
                            : std::optional(demoted(file.lines[line.index])));
    return out.text();
}

// The change that takes a change back where the file still holds what it wrote: each option it set or took out
// gets its earlier value again where the destination still has the one the change gave it, and the default
// printer is again the earlier one where it is still the one the change made. What others wrote stays.
FileChange undoing(const FileChange &change, const OptionsFile &before, const OptionsFile &now)
{
    FileChange undo{change.destination, {}, {}, false, std::nullopt};
    const OptionList was = optionsOf(linesOf(before, change.destination));
    const OptionList is = optionsOf(linesOf(now, change.destination));
    OptionList written;
    for (const auto &[name, value] : change.options)
        written.add(name, value);
    QList<QByteArray> names = change.removed;
    for (const auto &[name, value] : change.options)
        names.append(name);
    for (const QByteArray &name : names) {
        if (qstrcmp(is.value(name), written.value(name)) != 0)
            continue;
        if (const char *earlier = was.value(name))
            undo.options.append({name, earlier});
        else
            undo.removed.append(name);
    }
    const auto defaultNow = defaultIn(now);
    if (change.setsDefault && defaultNow && change.defaultDest && *defaultNow == *change.defaultDest) {
        undo.setsDefault = true;
        undo.defaultDest = defaultIn(before);
    }
    return undo;
}

// libcups reads the change: the destination's options, and with makeDefault the destination as the default.
bool inEffect(http_t *http, const DestName &target, const Options &options, const QList<QByteArray> &removed,
              bool makeDefault)
{
    const DestPtr dest(makeDefault ? cupsGetNamedDest(http, nullptr, nullptr)
                                   : cupsGetNamedDest(http, target.queue.constData(), target.instanceOrNull()));
    if (!dest || !(DestName(nameOf(dest.get())) == target))
        return false;
    for (const auto &[name, value] : options)
        if (qstrcmp(cupsGetOption(name.constData(), dest->num_options, dest->options), value) != 0)
            return false;
    for (const QByteArray &name : removed)
        if (cupsGetOption(name.constData(), dest->num_options, dest->options))
            return false;
    return true;
}

struct FileText {
    bool exists = false;
    QByteArray text;
};

// The file's text; nullopt when it cannot be read, or cannot be written as libcups would (one the user made
// read-only stays so).
std::optional<FileText> readText(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return FileText{};
    QFile file(path);
    if (!info.isFile() || !info.isWritable() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    FileText read{true, file.readAll()};
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return read;
}

// The file as it is on the disk, behind any links: the file that a write replaces.
QString fileBehindLinks(const QString &path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < kMaxLinkDepth && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.filePath();
}

// What root makes for a user (the options folder in the home, the options file in it) takes the owner and group
// of the folder it is made in, so that the user can still read and change it; `fd` is the new file's, or -1 for
// the folder at `path`. Anybody else makes it their own, as they would anyway.
bool ownedAsItsFolder(const QString &path, int fd = -1)
{
    if (::geteuid() != 0)
        return true;
    struct stat folder {};
    if (::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder) != 0)
        return false;
    return fd >= 0 ? ::fchown(fd, folder.st_uid, folder.st_gid) == 0
                   : ::chown(QFile::encodeName(path).constData(), folder.st_uid, folder.st_gid) == 0;
}

// The new file takes the owner, group, mode and access list of the one it replaces (behind any link), as a file
// libcups writes in place keeps them: a copy of the program run by root for a user leaves the user's file the
// user's. A file not there before is the owner's of its folder.
bool keepsAttributes(int fd, const QString &path)
{
    const QByteArray replaced = QFile::encodeName(path);
    struct stat old {};
    if (::stat(replaced.constData(), &old) != 0)
        return errno == ENOENT && ownedAsItsFolder(fileBehindLinks(path), fd);
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        return false;
    const ssize_t size = ::getxattr(replaced.constData(), kAccessList, nullptr, 0);
    if (size < 0)
        return errno == ENODATA || errno == ENOTSUP;
    QByteArray list(size, '\0');
    const ssize_t read = ::getxattr(replaced.constData(), kAccessList, list.data(), size_t(list.size()));
    return read >= 0 && ::fsetxattr(fd, kAccessList, list.constData(), size_t(read), 0) == 0;
}

// Readers of the file see it whole, before or after; a file behind a link is replaced there, the link kept.
bool writeText(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!keepsAttributes(file.handle(), path)) {
        file.cancelWriting();
        return false;
    }
    return file.write(text) == text.size() && file.commit();
}

// Takes back a change that libcups did not read: the file as it was when it still holds just what the change
// wrote (a file that was not there goes again, behind any link), else the change undone where the file still holds
// it, another writer's lines and options kept.
void takeBack(const QString &path, const FileText &before, const OptionsFile &parsedBefore, const QByteArray &written,
              const FileChange &change)
{
    const auto now = readText(path);
    if (!now || !now->exists)
        return;
    if (now->text == written) {
        if (before.exists)
            writeText(path, before.text);
        else
            QFile::remove(fileBehindLinks(path));
        return;
    }
    const auto parsedNow = parse(now->text);
    if (!parsedNow)
        return;
    const QByteArray undone = changedText(*parsedNow, undoing(change, parsedBefore, *parsedNow));
    if (undone != now->text)
        writeText(path, undone);
}

} // namespace

QString option(const cups_dest_t *dest, const char *name)
{
    return QString::fromUtf8(cupsGetOption(name, dest->num_options, dest->options));
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

DestName::DestName(const QByteArray &spelled)
{
    const qsizetype slash = spelled.indexOf('/');
    queue = slash < 0 ? spelled : spelled.left(slash);
    if (slash >= 0)
        instance = spelled.mid(slash + 1);
}

bool DestName::operator==(const DestName &other) const
{
    return qstricmp(queue.constData(), other.queue.constData()) == 0
        && qstricmp(instance.constData(), other.instance.constData()) == 0;
}

QString nameOf(const cups_dest_t *dest)
{
    const QString queue = QString::fromUtf8(dest->name);
    return dest->instance ? queue + QLatin1Char('/') + QString::fromUtf8(dest->instance) : queue;
}

DestPtr namedDest(http_t *http, const QString &name)
{
    if (!http || name.isEmpty())
        return nullptr;
    const DestName parts(name);
    if (!name.contains(QLatin1Char('/')))
        return DestPtr(cupsGetNamedDest(http, parts.queue.constData(), nullptr));
    // libcups makes up any instance it is asked for; the ones that exist are those the user's options define.
    if (parts.queue.isEmpty() || parts.instance.isEmpty())
        return nullptr;
    const DestList all(http);
    cups_dest_t *found = cupsGetDest(parts.queue.constData(), parts.instance.constData(), all.count, all.dests);
    cups_dest_t *copy = nullptr;
    if (!found || cupsCopyDest(found, 0, &copy) != 1)
        return nullptr;
    return DestPtr(copy);
}

std::optional<QString> defaultFromEnvironment()
{
    if (qEnvironmentVariableIsSet("LPDEST"))
        return qEnvironmentVariable("LPDEST");
    if (!qEnvironmentVariableIsSet("PRINTER"))
        return std::nullopt;
    const QString printer = qEnvironmentVariable("PRINTER");
    if (printer == QLatin1String("lp"))
        return std::nullopt;
    return printer;
}

bool storeUserOptions(http_t *http, const QString &name, const Options &options, const QList<QByteArray> &removed,
                      bool makeDefault, const std::function<void()> &written)
{
    const QString path = userOptionsFile();
    if (!http || path.isEmpty())
        return false;
    // The folder as libcups makes it: the user's own.
    const QString folder = QFileInfo(path).path();
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 ? !ownedAsItsFolder(folder) : errno != EEXIST)
        return false;
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return false;

    const auto before = readText(path);
    const auto parsed = before ? parse(before->text) : std::nullopt;
    if (!parsed)
        return false;
    const DestName target(name);
    const FileChange change{target, options, removed, makeDefault, makeDefault ? std::optional(target) : std::nullopt};
    const QByteArray after = changedText(*parsed, change);
    const bool changed = after != before->text;
    if (changed && !writeText(path, after))
        return false;
    if (written)
        written();
    if (inEffect(http, target, options, removed, makeDefault))
        return true;
    if (changed)
        takeBack(path, *before, *parsed, after, change);
    return false;
}

} // namespace printer
