#pragma once

// The text of a user's options file (~/.cups/lpoptions) as libcups reads it, and the same text with a change of one
// destination's lines: the lines the change means are rewritten, every other line stays byte for byte.

#include "printer/cups_dests.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace printer {

// A Dest or Default line of the file, as libcups reads it.
struct DestLine {
    qsizetype index; // among the file's lines
    bool isDefault;
    DestName destination;
    QByteArray options;
};

struct OptionsText {
    QList<QByteArray> lines; // the file's lines without their line ends
    QList<QByteArray> ends;  // each line's end as written ("\n", "\r\n", "\r"; empty for a last line without one)
    QList<DestLine> destLines;
};

// nullopt when the text cannot be read.
std::optional<OptionsText> parseOptions(const QByteArray &text);

// A change of the file: options set on a destination and options taken out of it, and with setsDefault the
// default printer made defaultDest, or none.
struct FileChange {
    DestName destination;
    Options options;
    QList<QByteArray> removed;
    bool setsDefault = false;
    std::optional<DestName> defaultDest;

    bool isDefaultAfter(const DestName &other, const QList<const DestLine *> &lines) const;
};

// The file with the change: the destination's lines become one holding what they all held with the change, and
// its instances keep what they had. With setsDefault the default printer's lines become its Default line and
// every other Default line a Dest line. Every other line stays as it was.
QByteArray changedText(const OptionsText &file, const FileChange &change);

// The change that takes a change back where the file still holds what it wrote: each option it set or took out
// gets its earlier value again where the destination still has the one the change gave it, and the default
// printer is again the earlier one where it is still the one the change made. What others wrote stays.
FileChange undoing(const FileChange &change, const OptionsText &before, const OptionsText &now);

} // namespace printer
