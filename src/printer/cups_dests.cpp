#include "printer/cups_dests.h"

#include "printer/options_folder.h"
#include "printer/options_text.h"
#include "printer/user_options_file.h"

namespace printer {

namespace {

// Every destination with the user's options, as cupsGetDests2 gives them.
struct DestList {
    int count = 0;
    cups_dest_t *dests = nullptr;
    explicit DestList(http_t *http)
    {
        if (fitToRead(kOptionsFile))
            count = cupsGetDests2(http, &dests);
    }
    ~DestList() { cupsFreeDests(count, dests); }
    DestList(const DestList &) = delete;
    DestList &operator=(const DestList &) = delete;
};

// libcups reads the change: the destination's options, and with makeDefault the destination as the default.
bool inEffect(http_t *http, const DestName &target, const Options &options, const QList<QByteArray> &removed,
              bool makeDefault)
{
    if (!fitToRead(kOptionsFile))
        return false;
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

// Takes back a change that libcups did not read: the file as it was where it still holds just what the change
// wrote (a file that was not there is left empty, which libcups reads alike), else the change undone where the file
// still holds it, another writer's lines and options kept.
void takeBack(UserOptionsFile &file, const QByteArray &before, const OptionsText &parsedBefore,
              const QByteArray &written, const FileChange &change)
{
    const auto now = file.read();
    if (!now)
        return;
    if (*now == written) {
        file.write(before, *now);
        return;
    }
    const auto parsedNow = parseOptions(*now);
    if (!parsedNow)
        return;
    const QByteArray undone = changedText(*parsedNow, undoing(change, parsedBefore, *parsedNow));
    if (undone != *now)
        file.write(undone, *now);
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
        return fitToRead(kOptionsFile) ? DestPtr(cupsGetNamedDest(http, parts.queue.constData(), nullptr)) : nullptr;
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
    if (!http)
        return false;
    const auto file = UserOptionsFile::open();
    if (!file)
        return false;
    const auto before = file->read();
    const auto parsed = before ? parseOptions(*before) : std::nullopt;
    if (!parsed)
        return false;
    const DestName target(name);
    const FileChange change{target, options, removed, makeDefault, makeDefault ? std::optional(target) : std::nullopt};
    const QByteArray after = changedText(*parsed, change);
    const bool changed = after != *before;
    if (changed && !file->write(after, *before)) {
        // What a write that failed part way left is taken back.
        if (const auto now = file->read(); now && *now != *before)
            file->write(*before, *now);
        return false;
    }
    if (written)
        written();
    if (inEffect(http, target, options, removed, makeDefault))
        return true;
    if (changed)
        takeBack(*file, *before, *parsed, after, change);
    return false;
}

} // namespace printer
