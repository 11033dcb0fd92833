#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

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
// builds one value for every reference to an object, so a binary list whose
// objects each refer twice to the next grows by doubling: the values it would
// build are counted, shared objects once per reference, and bounded.
namespace SafePropertyList {

// Deeper than any list the program reads or writes.
constexpr int maxDepth = 64;
// Far more values than any settings or picture metadata file holds.
constexpr quint64 maxValues = 20000;

// Why the bytes must not be handed to libplist; nothing when they may.
std::optional<QString> refusal(const QByteArray& bytes);

// The parsed tree (XML or binary), or null with the reason in `why`.
PlistNode parse(const QByteArray& bytes, QString* why = nullptr);

} // namespace SafePropertyList

} // namespace lunessa
