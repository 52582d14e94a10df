#include "printer/options_text.h"

#include <QList>

#include <algorithm>
#include <cctype>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace printer {

namespace {

// libcups reads the options file in pieces of at most this many bytes less one: a longer line is read as several.
constexpr int kLineLength = 8192;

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

QList<const DestLine *> linesOf(const OptionsText &file, const DestName &destination)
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
std::optional<DestName> defaultIn(const OptionsText &file)
{
    for (const DestLine &line : file.destLines)
        if (line.isDefault)
            return line.destination;
    return std::nullopt;
}

// The file's lines with some of them replaced or taken out and new ones put in.
class Rewrite {
public:
    explicit Rewrite(const OptionsText &file)
        : lines_(file.lines.begin(), file.lines.end()),
          ends_(file.ends),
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

    // Lines kept end as they ended (a last line without an end gets one only where a line now follows it); new and
    // rewritten lines end in a line feed.
    QByteArray text() const
    {
        QByteArray text;
        for (qsizetype i = 0; i <= end(); ++i) {
            for (const QByteArray &line : inserted_[i])
                text += line + '\n';
            if (i == end() || !lines_[i])
                continue;
            QByteArray ending = touched_[i] ? QByteArray("\n") : ends_[i];
            if (ending.isEmpty() && !inserted_[end()].isEmpty())
                ending = "\n"; // the last line, which new lines now follow
            text += *lines_[i] + ending;
        }
        return text;
    }

private:
    QList<std::optional<QByteArray>> lines_;
    QList<QByteArray> ends_;
    QList<bool> touched_;
    QList<QList<QByteArray>> inserted_;
};

// libcups gives an instance, when it reads the instance's first line, the options of its queue's lines read
// before: an instance keeps what it applied when its queue's line changes. Each option whose inherited value
// would change, it holds itself with the value it had; an instance that would inherit an option it had not, is
// put before its queue's line, holding itself every option it inherited.
void keepInstances(const OptionsText &file, const FileChange &change, const QList<const DestLine *> &queueLines,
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

} // namespace

std::optional<OptionsText> parseOptions(const QByteArray &text)
{
    // Read with libcups's own readers, over a copy of the text.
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
    std::vector<char> line(kLineLength);
    // The lines as libcups ends them (at a line feed, a carriage return, or both), whole however long, each with
    // where it begins.
    OptionsText parsed;
    std::vector<off_t> lineStarts;
    QByteArray whole;
    for (off_t at = 0; const size_t size = cupsFileGetLine(file, line.data(), line.size()); at = cupsFileTell(file)) {
        if (whole.isEmpty())
            lineStarts.push_back(at);
        whole.append(line.data(), qsizetype(size));
        if (whole.endsWith('\n') || whole.endsWith('\r')) {
            const qsizetype end = whole.endsWith("\r\n") ? 2 : 1;
            parsed.lines.append(whole.left(whole.size() - end));
            parsed.ends.append(whole.right(end));
            whole.clear();
        }
    }
    if (!whole.isEmpty()) { // a last line without an end
        parsed.lines.append(whole);
        parsed.ends.append(QByteArray());
    }
    // The Dest and Default lines as libcups's reader of settings finds them (comments stripped). It counts the
    // pieces it reads, a line longer than its buffer being several: the first pass finds where each piece begins.
    std::vector<off_t> pieces;
    cupsFileRewind(file);
    for (off_t at = 0; cupsFileGets(file, line.data(), line.size()); at = cupsFileTell(file))
        pieces.push_back(at);
    cupsFileRewind(file);
    char *value = nullptr;
    int number = 0;
    while (cupsFileGetConf(file, line.data(), line.size(), &value, &number)) {
        const bool isDefault = qstricmp(line.data(), "default") == 0;
        if (!value || (!isDefault && qstricmp(line.data(), "dest") != 0) || number < 1
            || size_t(number) > pieces.size())
            continue;
        const auto lineOfPiece = std::upper_bound(lineStarts.begin(), lineStarts.end(), pieces[size_t(number - 1)]);
        // The destination runs up to the first white space; its options follow.
        const QByteArray rest(value);
        qsizetype end = 0;
        while (end < rest.size() && !std::isspace(uchar(rest[end])))
            ++end;
        parsed.destLines.append(
            {qsizetype(lineOfPiece - lineStarts.begin()) - 1, isDefault, DestName(rest.left(end)), rest.mid(end)});
    }
    cupsFileClose(file);
    return parsed;
}

bool FileChange::isDefaultAfter(const DestName &other, const QList<const DestLine *> &lines) const
{
    if (setsDefault)
        return defaultDest && *defaultDest == other;
    return std::any_of(lines.begin(), lines.end(), [](const DestLine *line) { return line->isDefault; });
}

QByteArray changedText(const OptionsText &file, const FileChange &change)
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

FileChange undoing(const FileChange &change, const OptionsText &before, const OptionsText &now)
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

} // namespace printer
