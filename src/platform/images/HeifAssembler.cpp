/*
 * Joins separately coded HEIF files into one. parse() takes a file apart into a Part: items,
 * references, property boxes and coded bytes, with the extents rebased onto those bytes. add()
 * renumbers the ids, property indices and offsets of a Part so that they follow what is already
 * there, keeping the boxes in memory and the coded bytes in a scratch file. writeTo() builds the
 * boxes that go in front and copies the scratch file in behind them. Parts go in before writing,
 * in the order wanted, as the first one decides the primary item.
 */
#include "platform/images/HeifAssembler.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace lunessa {

namespace {

// A run of item bytes. For method 0 the offset counts from the start of the file while parse()
// reads it, then from the start of Part::data, and after add() from the start of the scratch file.
// For method 1 it counts within "idat".
struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Item {
    std::uint32_t id = 0;
    // Written out again byte for byte, except for the id, which add() overwrites.
    QByteArray infe;         // the whole "infe" box
    bool located = false;    // listed in "iloc"
    int method = 0;          // 0: data in "mdat", 1: in "idat"
    std::vector<Extent> extents;
    // The index is the position in the list of property boxes, one less than the number stored in
    // "ipma", where 0 means none.
    std::vector<std::pair<bool, std::uint32_t>> properties;  // essential, index (0-based)
};

// Both ends are item ids, so add() has to renumber `from` and `to` alike. The type is that of the
// box the reference was read from.
struct Reference {
    QByteArray type;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

// Reads big-endian fields of a box; any read past the end clears `ok`.
class Reader {
public:
    // Holds the bytes by reference, so they must outlive the reader. `from` must not lie past
    // `end`: the unsigned m_end - m_at would wrap around.
    Reader(const QByteArray& bytes, std::size_t from, std::size_t end) : m_bytes(bytes), m_at(from), m_end(end) {}
    bool ok() const { return m_ok; }
    std::size_t at() const { return m_at; }
    bool atEnd() const { return m_at >= m_end; }
    std::uint64_t read(int bytes)
    {
        // A field of width 0 is absent, which "iloc" allows for its optional fields; it reads as 0
        // and is no error.
        if (bytes == 0)
            return 0;
        // A failure sticks: later reads return 0 as well, so a caller can read several fields in a
        // row and check ok() once.
        if (!m_ok || bytes < 0 || bytes > 8 || m_end - m_at < std::size_t(bytes)) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        // The bytes 01 02 give 1, then 1 << 8 | 2 = 258.
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | std::uint8_t(m_bytes[qsizetype(m_at++)]);
        return v;
    }
    void skip(std::size_t bytes)
    {
        if (m_end - m_at < bytes)
            m_ok = false;
        else
            m_at += bytes;
    }

private:
    const QByteArray& m_bytes;
    std::size_t m_at;
    std::size_t m_end;
    bool m_ok = true;
};

struct Box {
    QByteArray type;
    std::size_t start = 0;    // of the box
    std::size_t content = 0;  // after the size and type
    std::size_t end = 0;
};

// The box at `at` within [at, end); false at a malformed header.
bool boxAt(const QByteArray& bytes, std::size_t at, std::size_t end, Box& box)
{
    // The reader ends where the enclosing box does, so a header cut off there clears ok().
    Reader r(bytes, at, end);
    std::uint64_t size = r.read(4);
    box.type = bytes.mid(qsizetype(r.at()), 4);
    r.skip(4);
    // Size 1 means that the real size follows the type in 64 bits; size 0 means that the box runs
    // to the end of its surroundings.
    if (size == 1)
        size = r.read(8);
    else if (size == 0)
        size = end - at;
    // The size includes the header, so a smaller one is malformed. Refusing it also guarantees
    // that box.end lies past `at`, without which forEachBox() could loop forever.
    if (!r.ok() || size < r.at() - at || size > end - at)
        return false;
    box.start = at;
    box.content = r.at();
    box.end = at + std::size_t(size);
    return true;
}

// Calls f for the boxes lying side by side in [from, end). f returns false to stop the walk, which
// then returns false as a malformed header does; an empty range gives true.
template<typename F>
bool forEachBox(const QByteArray& bytes, std::size_t from, std::size_t end, F&& f)
{
    for (std::size_t at = from; at < end;) {
        Box box;
        if (!boxAt(bytes, at, end, box) || !f(box))
            return false;
        at = box.end;
    }
    return true;
}

void putU16(QByteArray& out, std::uint64_t v)
{
    out.append(char(v >> 8)).append(char(v));
}

void putU32(QByteArray& out, std::uint64_t v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// Big-endian in the given width: 258 in 4 bytes is 00 00 01 02. Higher bits are cut off, so the
// caller must choose a width that holds the value.
void putN(QByteArray& out, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(v >> (8 * i)));
}

// The size counts its own four bytes and those of the type: 4 bytes of content make a box of size
// 12. It is a 32-bit size; writeTo() builds the header of "mdat" itself for that reason.
QByteArray box(const char* type, const QByteArray& content)
{
    QByteArray out;
    putU32(out, std::uint64_t(content.size()) + 8);
    out.append(type, 4);
    out.append(content);
    return out;
}

// A box whose content starts with one byte of version and three of flags: version 1 with flags 0
// is 01 00 00 00.
QByteArray fullBox(const char* type, int version, std::uint32_t flags, const QByteArray& content)
{
    QByteArray head;
    putU32(head, std::uint32_t(version) << 24 | (flags & 0xFFFFFF));
    return box(type, head + content);
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    // write() may take fewer bytes than asked for, so the loop goes on behind what was taken. A
    // call interrupted by a signal is repeated.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as a failure too; going on would risk an endless loop.
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

// One parsed file, holding its own boxes and data, so the bytes given to parse() are not needed
// afterwards. The offsets, ids and indices in it are local to this one image until add() shifts
// them.
struct HeifAssembler::Part {
    QByteArray majorBrand;
    QByteArray brands;  // the compatible brands, four bytes each
    QByteArray hdlr;
    std::uint32_t primary = 0;
    std::vector<Item> items;
    std::vector<Reference> references;
    std::vector<QByteArray> properties;
    QByteArray idat;
    QByteArray data;  // the "mdat" extents of the items, one after the other
};

std::shared_ptr<const HeifAssembler::Part> HeifAssembler::parse(const QByteArray& file, QString* error)
{
    auto part = std::make_shared<Part>();
    QString why;
    // Returns false so that a callback can record the reason and stop the walk in one statement.
    const auto fail = [&](const QString& what) {
        why = what;
        return false;
    };
    const std::size_t size = std::size_t(file.size());
    bool sawMeta = false;
    const auto meta = [&](const Box& m) {
        // "meta" has four bytes of version and flags in front of its child boxes.
        Reader head(file, m.content, m.end);
        head.read(4);  // version and flags
        if (!head.ok())
            return fail(QStringLiteral("short meta box"));
        return forEachBox(file, head.at(), m.end, [&](const Box& b) {
            Reader r(file, b.content, b.end);
            if (b.type == "hdlr") {
                // Kept with its header, as meta() puts it into the new file unchanged.
                part->hdlr = file.mid(qsizetype(b.start), qsizetype(b.end - b.start));
                return true;
            }
            if (b.type == "idat") {
                part->idat = file.mid(qsizetype(b.content), qsizetype(b.end - b.content));
                return true;
            }
            if (b.type == "dinf")
                return true;  // "the data is in this file", which is what is written again
            // The boxes handled from here on start with a version and flags; the version decides
            // how wide their ids and counts are.
            const int version = int(r.read(1));
            r.read(3);
            if (b.type == "pitm") {
                part->primary = std::uint32_t(r.read(version == 0 ? 2 : 4));
                return r.ok() || fail(QStringLiteral("short pitm box"));
            }
            if (b.type == "iinf") {
                // The entry count is only read past; the entries are found by walking the boxes.
                r.read(version == 0 ? 2 : 4);
                return forEachBox(file, r.at(), b.end, [&](const Box& e) {
                    if (e.type != "infe")
                        return true;
                    Reader infe(file, e.content, e.end);
                    const int v = int(infe.read(1));
                    infe.read(3);
                    Item item;
                    // From version 3 on the id has 32 bits, before that 16. add() makes the same
                    // distinction when it overwrites the id.
                    item.id = std::uint32_t(infe.read(v >= 3 ? 4 : 2));
                    item.infe = file.mid(qsizetype(e.start), qsizetype(e.end - e.start));
                    if (!infe.ok())
                        return fail(QStringLiteral("short infe box"));
                    part->items.push_back(std::move(item));
                    return true;
                }) && r.ok();
            }
            if (b.type == "iref") {
                return forEachBox(file, r.at(), b.end, [&](const Box& e) {
                    Reader ref(file, e.content, e.end);
                    Reference reference;
                    reference.type = e.type;
                    // The width of the ids follows from the version of the surrounding "iref", as
                    // the entries have none of their own.
                    reference.from = std::uint32_t(ref.read(version == 0 ? 2 : 4));
                    const auto count = ref.read(2);
                    for (std::uint64_t i = 0; i < count && ref.ok(); ++i)
                        reference.to.push_back(std::uint32_t(ref.read(version == 0 ? 2 : 4)));
                    if (!ref.ok())
                        return fail(QStringLiteral("short iref box"));
                    part->references.push_back(std::move(reference));
                    return true;
                }) && r.ok();
            }
            if (b.type == "iloc")
                return true;  // read below, once the items are known
            if (b.type == "iprp")
                return true;
            // Any other box ends the parse with an error, so that it is not silently lacking from
            // the file written later.
            return fail(QStringLiteral("unexpected box %1 in meta").arg(QString::fromLatin1(b.type)));
        });
    };
    // The pointer stays valid only while part->items does not grow; the second pass adds no items.
    const auto find = [&](std::uint32_t id) -> Item* {
        for (Item& item : part->items)
            if (item.id == id)
                return &item;
        return nullptr;
    };
    // The location and property boxes name items by id: read after "iinf".
    const auto locations = [&](const Box& m) {
        // Skipping the four bytes of version and flags stays inside the box because meta() has
        // already checked that they are there.
        return forEachBox(file, m.content + 4, m.end, [&](const Box& b) {
            if (b.type == "iloc") {
                Reader r(file, b.content, b.end);
                const int version = int(r.read(1));
                r.read(3);
                const int sizes = int(r.read(1));
                // Two widths share one byte: 0x44 means 4-byte offsets and 4-byte lengths, 0x84
                // means 8-byte offsets and 4-byte lengths.
                const int offsetSize = sizes >> 4, lengthSize = sizes & 15;
                const int more = int(r.read(1));
                // The extent index exists only from version 1 on; with width 0 the read below
                // consumes nothing.
                const int baseSize = more >> 4, indexSize = version >= 1 ? more & 15 : 0;
                const auto count = r.read(version < 2 ? 2 : 4);
                for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
                    const auto id = std::uint32_t(r.read(version < 2 ? 2 : 4));
                    const int method = version >= 1 ? int(r.read(2) & 15) : 0;
                    const auto reference = r.read(2);
                    const auto base = r.read(baseSize);
                    const auto extents = r.read(2);
                    Item* item = find(id);
                    // Accepted are known items whose data is in this same file (reference 0) and
                    // addressed by file offset or within "idat".
                    if (!r.ok() || !item || reference != 0 || method > 1)
                        return fail(QStringLiteral("unsupported item location"));
                    item->located = true;
                    item->method = method;
                    for (std::uint64_t e = 0; e < extents && r.ok(); ++e) {
                        // Read only to get to the offset behind it.
                        r.read(indexSize);
                        const auto offset = r.read(offsetSize);
                        const auto length = r.read(lengthSize);
                        // The base is added in here, so the rest of the code needs no base offset
                        // and meta() writes none.
                        item->extents.push_back({base + offset, length});
                    }
                }
                return r.ok() || fail(QStringLiteral("short iloc box"));
            }
            if (b.type == "iprp") {
                return forEachBox(file, b.content, b.end, [&](const Box& p) {
                    if (p.type == "ipco") {
                        return forEachBox(file, p.content, p.end, [&](const Box& property) {
                            // All property boxes are kept in their order, since "ipma" names them
                            // by position.
                            part->properties.push_back(
                                file.mid(qsizetype(property.start), qsizetype(property.end - property.start)));
                            return true;
                        });
                    }
                    if (p.type != "ipma")
                        return true;
                    Reader r(file, p.content, p.end);
                    const int version = int(r.read(1));
                    const auto flags = r.read(3);
                    const auto entries = r.read(4);
                    for (std::uint64_t i = 0; i < entries && r.ok(); ++i) {
                        Item* item = find(std::uint32_t(r.read(version < 1 ? 2 : 4)));
                        const auto count = r.read(1);
                        if (!item)
                            return fail(QStringLiteral("properties of an unknown item"));
                        for (std::uint64_t a = 0; a < count && r.ok(); ++a) {
                            // The top bit marks the property as essential, the rest is the 1-based
                            // index. In the one-byte form 0x83 is essential, index 3, stored as 2;
                            // in the two-byte form the same is 0x8003.
                            const auto value = r.read(flags & 1 ? 2 : 1);
                            const auto highBit = std::uint64_t(1) << ((flags & 1 ? 16 : 8) - 1);
                            const auto index = std::uint32_t(value & (highBit - 1));
                            if (index == 0)
                                continue;  // "no property"
                            item->properties.emplace_back((value & highBit) != 0, index - 1);
                        }
                    }
                    return r.ok() || fail(QStringLiteral("short ipma box"));
                });
            }
            return true;
        });
    };
    // Other boxes at the top level, "mdat" among them, are passed over here; the coded data is
    // fetched later through the extents.
    const bool read = forEachBox(file, 0, size, [&](const Box& b) {
        if (b.type == "ftyp") {
            if (b.end - b.content < 8)
                return fail(QStringLiteral("short ftyp box"));
            part->majorBrand = file.mid(qsizetype(b.content), 4);
            // Within the file: the box lies inside it and holds at least 8 bytes.
            part->brands = file.mid(qsizetype(b.content) + 8, qsizetype(b.end - b.content - 8));
            return true;
        }
        if (b.type == "meta") {
            sawMeta = true;
            // The order matters: locations() looks up items that meta() has collected, wherever
            // "iinf" stands in the box.
            return meta(b) && locations(b);
        }
        return true;
    });
    if (!read || !sawMeta || part->items.empty() || part->majorBrand.isEmpty()) {
        // `why` stays empty when a box header was malformed or a needed box was not there; then
        // the general message is used.
        if (error)
            *error = why.isEmpty() ? QStringLiteral("not a HEIF file") : why;
        return nullptr;
    }
    for (Item& item : part->items) {
        for (const auto& [essential, index] : item.properties) {
            Q_UNUSED(essential);
            // add() and meta() use the indices without checking them again.
            if (index >= part->properties.size()) {
                if (error)
                    *error = QStringLiteral("property index out of range");
                return nullptr;
            }
        }
        // File offsets are bounded by the file, offsets of method 1 by the "idat" content.
        const std::uint64_t limit = item.method == 0 ? size : std::uint64_t(part->idat.size());
        for (Extent& extent : item.extents) {
            // Compared by subtraction so that a huge length cannot overflow the sum: with a limit
            // of 100 and an offset of 90, a length of 20 exceeds the 10 bytes left.
            if (extent.length == 0 || extent.offset > limit || extent.length > limit - extent.offset) {
                if (error)
                    *error = QStringLiteral("item data outside the file");
                return nullptr;
            }
            if (item.method == 0) {
                // Packs the extents one behind the other: if the first has 1000 bytes, it gets
                // offset 0 and the second gets 1000, wherever they were in the file.
                const std::uint64_t at = std::uint64_t(part->data.size());
                part->data.append(file.constData() + extent.offset, qsizetype(extent.length));
                extent.offset = at;
            }
        }
    }
    return part;
}

// Counts the coded bytes only, not the boxes describing them.
std::size_t HeifAssembler::dataBytes(const Part& part)
{
    return std::size_t(part.data.size() + part.idat.size());
}

struct HeifAssembler::Private {
    QString folder;
    int scratch = -1;
    // The sum of the data added so far, which is where the data of the next part begins.
    std::uint64_t scratchBytes = 0;
    QByteArray majorBrand;
    QByteArray brands;
    QByteArray hdlr;
    std::uint32_t primary = 0;
    // The highest id given out. Ids start at 1 and run on across all images, so none occurs twice.
    std::uint32_t lastId = 0;
    int images = 0;
    std::vector<Item> items;
    std::vector<Reference> references;
    std::vector<QByteArray> properties;
    QByteArray idat;
    QString error;

    ~Private()
    {
        if (scratch >= 0)
            ::close(scratch);
    }

    bool openScratch()
    {
        if (scratch >= 0)
            return true;
        const QByteArray dir = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
        // Unnamed: nothing is left behind whatever becomes of the process.
        scratch = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (scratch < 0) {
            // Where an unnamed file cannot be made, a named one is created and unlinked at once;
            // it lives on until the descriptor is closed. mkostemp() fills in the X's in place, so
            // the name must be writable.
            QByteArray name = dir + "/.heif-data.XXXXXX";
            scratch = ::mkostemp(name.data(), O_CLOEXEC);
            if (scratch >= 0)
                ::unlink(name.constData());
        }
        if (scratch < 0)
            error = QStringLiteral("Cannot make a scratch file in %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return scratch >= 0;
    }

    // "meta" for data that starts at `dataStart` in the file.
    QByteArray meta(std::uint64_t dataStart, int offsetSize, int lengthSize) const
    {
        QByteArray pitm;
        putU16(pitm, primary);

        QByteArray iloc;
        iloc.append(char(offsetSize << 4 | lengthSize));
        iloc.append(char(0));  // no base offset, no extent index
        // Items without a location are left out below, so the count written in front must leave
        // them out as well.
        std::size_t located = 0;
        for (const Item& item : items)
            located += item.located ? 1 : 0;
        putU16(iloc, located);
        for (const Item& item : items) {
            if (!item.located)
                continue;
            putU16(iloc, item.id);
            putU16(iloc, std::uint64_t(item.method));
            putU16(iloc, 0);  // this file
            putU16(iloc, item.extents.size());
            for (const Extent& extent : item.extents) {
                // "iloc" wants positions in the finished file for method 0: with data starting at
                // 532, an extent at 3000 in the scratch file is written as 3532. Offsets into
                // "idat" do not depend on where the data starts.
                putN(iloc, item.method == 0 ? dataStart + extent.offset : extent.offset, offsetSize);
                putN(iloc, extent.length, lengthSize);
            }
        }

        QByteArray iinf;
        putU16(iinf, items.size());
        for (const Item& item : items)
            iinf.append(item.infe);

        QByteArray iref;
        for (const Reference& reference : references) {
            QByteArray entry;
            putU16(entry, reference.from);
            putU16(entry, reference.to.size());
            for (std::uint32_t to : reference.to)
                putU16(entry, to);
            iref.append(box(reference.type.constData(), entry));
        }

        QByteArray ipco;
        for (const QByteArray& property : properties)
            ipco.append(property);
        // The one-byte form has 7 bits for the index, so it reaches 127. One property more and all
        // entries take two bytes, which flag 1 of "ipma" announces.
        const bool wide = properties.size() > 127;
        QByteArray ipma;
        std::uint32_t entries = 0;
        for (const Item& item : items)
            entries += item.properties.empty() ? 0 : 1;
        putU32(ipma, entries);
        for (const Item& item : items) {
            if (item.properties.empty())
                continue;
            putU16(ipma, item.id);
            ipma.append(char(item.properties.size()));
            for (const auto& [essential, index] : item.properties) {
                // Undoes what parse() did: the index is 1-based again, so an essential property at
                // position 2 becomes 0x83, or 0x8003 in the wide form.
                if (wide)
                    putU16(ipma, (essential ? 0x8000u : 0u) | (index + 1));
                else
                    ipma.append(char((essential ? 0x80u : 0u) | (index + 1)));
            }
        }

        QByteArray content = hdlr;
        content += fullBox("pitm", 0, 0, pitm);
        // Version 1, because version 0 has no field for the method and could not describe items in
        // "idat".
        content += fullBox("iloc", 1, 0, iloc);
        content += fullBox("iinf", 0, 0, iinf);
        if (!references.empty())
            content += fullBox("iref", 0, 0, iref);
        content += box("iprp", box("ipco", ipco) + fullBox("ipma", 0, wide ? 1 : 0, ipma));
        if (!idat.isEmpty())
            content += box("idat", idat);
        return fullBox("meta", 0, 0, content);
    }
};

HeifAssembler::HeifAssembler(const QString& folder) : d(std::make_unique<Private>())
{
    d->folder = folder;
}

HeifAssembler::~HeifAssembler() = default;

bool HeifAssembler::add(const Part& part)
{
    if (!d->openScratch())
        return false;
    // Every id and count of the file is written in 16 bits.
    if (d->lastId + part.items.size() > 0xFFFF || d->properties.size() + part.properties.size() > 0x7FFF) {
        d->error = QStringLiteral("Too many items for one file");
        return false;
    }
    if (!writeAll(d->scratch, part.data.constData(), std::size_t(part.data.size()))) {
        d->error = QStringLiteral("Writing the scratch file failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The first image sets the major brand and the handler box for the whole file; later images
    // add only compatible brands to these.
    if (d->images == 0) {
        d->majorBrand = part.majorBrand;
        d->hdlr = part.hdlr;
    }
    // Each brand once, in the order first seen.
    for (qsizetype at = 0; at + 4 <= part.brands.size(); at += 4) {
        const QByteArray brand = part.brands.mid(at, 4);
        bool known = false;
        for (qsizetype k = 0; k + 4 <= d->brands.size() && !known; k += 4)
            known = d->brands.mid(k, 4) == brand;
        if (!known)
            d->brands += brand;
    }
    // Old id to new id, for this part only. With lastId at 3, the items 1 and 2 become 4 and 5.
    // The map must be complete before the references are translated, as they may name any of the
    // items.
    QHash<std::uint32_t, std::uint32_t> ids;
    for (const Item& item : part.items)
        ids.insert(item.id, ++d->lastId);
    // Each image keeps property boxes of its own, as libheif writes them.
    const auto firstProperty = std::uint32_t(d->properties.size());
    d->properties.insert(d->properties.end(), part.properties.begin(), part.properties.end());
    for (const Item& item : part.items) {
        Item added = item;
        added.id = ids.value(item.id);
        // The id sits right after the infe box's version and flags.
        Reader version(item.infe, 8, std::size_t(item.infe.size()));
        const int v = int(version.read(1));
        QByteArray id;
        putN(id, added.id, v >= 3 ? 4 : 2);
        // 8 bytes of box header and 4 of version and flags put the id at byte 12. The new id has
        // the width of the old one, so the size of the box stays right.
        added.infe.replace(12, id.size(), id);
        // Moves the extents behind the data of earlier images: with 3000 bytes in the scratch
        // file, offset 0 becomes 3000. Extents in "idat" move by its present length instead.
        for (Extent& extent : added.extents)
            extent.offset += item.method == 0 ? d->scratchBytes : std::uint64_t(d->idat.size());
        // With 5 property boxes from earlier images, index 0 of this part becomes 5.
        for (auto& property : added.properties)
            property.second += firstProperty;
        d->items.push_back(std::move(added));
    }
    for (const Reference& reference : part.references) {
        Reference added = reference;
        added.from = ids.value(reference.from);
        for (std::uint32_t& to : added.to)
            to = ids.value(to);
        d->references.push_back(std::move(added));
    }
    if (d->images == 0)
        d->primary = ids.value(part.primary);
    // Only now do both totals grow; the loop over the items needed them as they were before this
    // part.
    d->idat += part.idat;
    d->scratchBytes += std::uint64_t(part.data.size());
    ++d->images;
    return true;
}

int HeifAssembler::imageCount() const
{
    return d->images;
}

bool HeifAssembler::writeTo(const QString& path)
{
    if (d->images == 0) {
        d->error = QStringLiteral("No image to write");
        return false;
    }
    // Major brand, a minor version of 0, then the compatible brands: the layout parse() reads,
    // with the brands from byte 8 on.
    QByteArray ftyp = d->majorBrand;
    putU32(ftyp, 0);
    ftyp += d->brands;
    ftyp = box("ftyp", ftyp);

    // The 32-bit size includes the 8-byte header, so the data may have at most 0xFFFFFFF7 bytes.
    // Beyond that the size field holds 1 and a 64-bit size follows, which makes the header 16
    // bytes long.
    const bool largeData = d->scratchBytes + 8 > 0xFFFFFFFFu;
    QByteArray mdat;
    if (largeData) {
        putU32(mdat, 1);
        mdat.append("mdat", 4);
        putN(mdat, d->scratchBytes + 16, 8);
    } else {
        putU32(mdat, d->scratchBytes + 8);
        mdat.append("mdat", 4);
    }
    // The longest extent decides the width of all length fields; the items in "idat" count as
    // well.
    std::uint64_t longest = 0;
    for (const Item& item : d->items)
        for (const Extent& extent : item.extents)
            longest = std::max(longest, extent.length);
    const int lengthSize = longest > 0xFFFFFFFFu ? 8 : 4;
    // The size of "meta" does not depend on the offsets in it, only on their width.
    const std::uint64_t before = std::uint64_t(ftyp.size() + d->meta(0, 8, lengthSize).size() + mdat.size());
    // `before` was measured with 8-byte offsets, the larger form, so when the end of the file fits
    // into 32 bits by this measure, every 4-byte offset is wide enough.
    const int offsetSize = before + d->scratchBytes > 0xFFFFFFFFu ? 8 : 4;
    // Built twice: once with start 0 for its size, then with the real start of the data, which
    // lies behind "ftyp", "meta" and the "mdat" header. Both calls must use the same widths, or
    // the offsets would be wrong.
    const QByteArray meta =
        d->meta(std::uint64_t(ftyp.size()) + std::uint64_t(d->meta(0, offsetSize, lengthSize).size()) + std::uint64_t(mdat.size()),
                offsetSize, lengthSize);
    const QByteArray head = ftyp + meta + mdat;

    const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const auto failed = [&](const char* what) {
        // The message is made before close(), which could change errno.
        d->error = QStringLiteral("Writing %1 failed (%2): %3").arg(path, QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        if (out >= 0)
            ::close(out);
        return false;
    };
    if (out < 0)
        return failed("open");
    if (!writeAll(out, head.constData(), std::size_t(head.size())))
        return failed("header");
    // The coded data, copied by the kernel where it can.
    loff_t from = 0;
    std::uint64_t left = d->scratchBytes;
    while (left > 0) {
        // Given an explicit source position, the call advances `from` and leaves the scratch
        // file's own position alone, so add() can still append afterwards. The output moves on by
        // its own position. One call is asked for at most 1 GiB.
        const ssize_t n = ::copy_file_range(d->scratch, &from, out, nullptr, std::size_t(std::min<std::uint64_t>(left, 1u << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Not an error yet: the kernel may refuse this pair of files, and the loop below takes
        // over what is left.
        if (n <= 0)
            break;
        left -= std::uint64_t(n);
    }
    if (left > 0) {
        // Goes on at `from`, up to where the kernel copied, in pieces of 1 MiB.
        std::vector<char> buffer(std::size_t(1) << 20);
        while (left > 0) {
            const ssize_t n = ::pread(d->scratch, buffer.data(), std::size_t(std::min<std::uint64_t>(left, buffer.size())), from);
            if (n < 0 && errno == EINTR)
                continue;
            // Reading nothing while bytes are still due is a failure, as the file would end up
            // shorter than its "mdat" header says.
            if (n <= 0 || !writeAll(out, buffer.data(), std::size_t(n)))
                return failed("data");
            from += n;
            left -= std::uint64_t(n);
        }
    }
    // Some file systems report a failed write only on closing, so the file counts as written only
    // after this check.
    if (::close(out) != 0) {
        d->error = QStringLiteral("Writing %1 failed: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

QString HeifAssembler::errorString() const
{
    return d->error;
}

} // namespace lunessa
