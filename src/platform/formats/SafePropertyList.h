#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace lunessa {

struct PlistNodeDeleter {
    void operator()(void* node) const;
};
// An owned libplist tree (the root node).
using PlistNode = std::unique_ptr<void, PlistNodeDeleter>;

// libplist parses a property list by recursion and asserts (aborting the
// process) on a dictionary key that holds a NUL character, so bytes from a file
// the program did not write are checked here before libplist sees them: the
// nesting depth is bounded and a binary list's object graph is walked for
// sizes, references, cycles and keys libplist would abort on. libplist also
// builds one value for every reference to an object, copying a shared string
// or data object each time, so a binary list whose objects each refer twice to
// the next grows by doubling, and a small file that refers many times to one
// large string asks for gigabytes: the values and the bytes that libplist and a
// typed copy of its tree would build are counted, shared objects once per
// reference, and bounded. The check itself reads each object of the file once,
// however often it is referred to, and applies the bounds as it reads each
// reference, so that it costs time and memory linear in the file.
namespace SafePropertyList {

// Deeper than any list the program reads or writes.
constexpr int maxDepth = 64;
// Far more values than any settings or picture metadata file holds.
constexpr quint64 maxValues = 20000;
// The memory a list may cost to read: libplist's tree and a typed copy of it,
// as estimated by the check. Far above what the largest settings the program
// writes cost (a few hundred display setups and port layouts: well under one
// MB), and small enough that every start stays quick.
constexpr quint64 maxBytes = quint64(8) * 1024 * 1024;

// Why the bytes must not be handed to libplist; nothing when they may.
std::optional<QString> refusal(const QByteArray& bytes);

// The parsed tree (XML or binary), or null with the reason in `why`.
PlistNode parse(const QByteArray& bytes, QString* why = nullptr);

// The items of an array node in order, in one pass: libplist reads an item by
// index by walking the array from its start.
std::vector<void*> arrayItems(void* array);

} // namespace SafePropertyList

} // namespace lunessa
