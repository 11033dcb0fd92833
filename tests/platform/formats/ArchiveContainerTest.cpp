/*
 * Checks the archive writer and reader against each other, against a separate command-line tool,
 * and against damaged input. Helpers turn lists of name and content pairs into an archive and turn
 * an archive back into entries, so most tests come down to comparing two lists. The tool works in
 * both directions: it lists what the writer produced, and it creates archives from JSON recipes in
 * layouts the writer helper does not produce. One test looks at header encoding alone. The last
 * feeds hand-built broken streams through the same reading helper, with memory capped, and
 * compares the kind of error thrown.
 */
#include "platform/formats/ArchiveFormatError.h"
#include "platform/formats/ArchiveReader.h"
#include "platform/formats/ArchiveWriter.h"

#include "support/ArchiveTestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lunessa;
using namespace lunessa::test;

namespace {

constexpr qint64 MiB = qint64(1024) * 1024;

// Holds its own copy of the header, so an entry stays usable after the reader that produced it is
// gone.
struct Entry {
    ArchiveHeader header;
    QByteArray data;  // the DAT blob; other blobs are skipped
};

// Reads the device to its end, in archive order. Errors from the reader are not caught here, so
// the malformed stream test sees them exactly as thrown.
QList<Entry> readEntries(QIODevice* device)
{
    ArchiveReader reader(device);
    QList<Entry> entries;
    while (auto header = reader.nextHeader()) {
        Entry entry{*header, {}};
        // The pointer is null when the header has no such field, as with a folder entry, and data
        // then stays empty. The result cannot tell that apart from a blob of zero bytes.
        const ArchiveField* dat = header->field("DAT");
        if (dat && dat->kind() == ArchiveField::Kind::blob)
            entry.data = reader.readBlob("DAT");
        entries.append(entry);
    }
    return entries;
}

QList<Entry> readEntriesFromFile(const QString& path)
{
    // Opening failure throws because ASSERT macros need a function returning void, and this one
    // returns the entries.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open test archive");
    return readEntries(&file);
}

QList<Entry> readEntriesFromBytes(const QByteArray& bytes)
{
    // QBuffer wants a pointer to a modifiable array and does not own it, so the const argument is
    // copied into a local that outlives the buffer. The copy shares its data until written to, so
    // it costs little.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readEntries(&buffer);
}

// Each pair becomes one entry with the fields PAT, TYP and DAT in that order; the listing check
// further down relies on this order.
void writeFiles(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& files,
                qint64 blockSize = Lz4BlockStreamWriter::defaultBlockSize)
{
    QFile file(path);
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and
    // fails later when it reads the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ArchiveWriter writer(&file, blockSize);
    for (const auto& [name, data] : files) {
        ArchiveHeader header;
        header.addString("PAT", name);
        header.addUnsignedInteger("TYP", ArchiveHeader::regularFileType);
        // The blob's size goes into the header before any of its data, so the pieces written below
        // must add up to exactly this number. Empty data declares 0 and the loop writes nothing.
        header.addBlob("DAT", quint64(data.size()));
        writer.writeHeader(header);
        // In uneven pieces, so entries and pieces straddle block borders.
        for (qsizetype at = 0; at < data.size(); at += 300001)
            writer.writeBlobData(QByteArrayView(data).sliced(at, std::min<qsizetype>(300001, data.size() - at)));
    }
    // Must come after the last blob. With an empty file list it is the only call made on the
    // writer, and the empty archive test expects just the stream header on disk.
    writer.finish();
}

QString sha256(const QByteArray& bytes)
{
    // Lowercase hex, the form in which the tool's listing is compared.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A 32 KiB random pattern over and over: with 32 KiB chunks every chunk after
// the first compresses only by matching into the chunk before it.
QByteArray repeatedPattern(qsizetype size)
{
    const QByteArray pattern = randomBytes(qsizetype(32) * 1024, 7);
    QByteArray out;
    // Whole patterns are added until the size is reached, then the surplus is cut. For 2 MiB +
    // 12345 bytes that is 65 patterns, the last cut to 12345 bytes.
    while (out.size() < size)
        out += pattern;
    return out.left(size);
}

} // namespace

TEST(ArchiveContainer, WriterOutputReadsBackAndPassesTheIndependentTool)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.lunessawallpapers"));
    // Sizes and contents are picked to reach different paths: random data that does not shrink,
    // data that does, an empty blob, a name with UTF-8 bytes outside ASCII, and 70000 bytes, just
    // too many for a 16-bit size.
    const QList<std::pair<QByteArray, QByteArray>> files = {
        {"lunessa_presets.json", "[{\"name\":\"Beach\"}]"},
        {"A_noise.png", randomBytes(3 * MiB + 17, 1)},
        {"B_smooth.heic", compressibleBytes(2 * MiB + 5)},
        {"empty.png", {}},
        {"C_\xC3\xA9t\xC3\xA9.jpg", randomBytes(70000, 2)},
    };
    writeFiles(path, files);

    const QList<Entry> entries = readEntriesFromFile(path);
    // Fatal, because the loop below indexes both lists by the same position.
    ASSERT_EQ(entries.size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        EXPECT_EQ(entries[i].header.field("PAT")->bytes, files[i].first);
        EXPECT_EQ(entries[i].header.field("TYP")->number, 70u);
        EXPECT_EQ(entries[i].data, files[i].second) << files[i].first.constData();
    }

    const ToolRun run = runArchiveTool({QStringLiteral("list"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonObject listing = QJsonDocument::fromJson(run.out).object();
    // No block size was passed to the writer, so this also pins its default to 1 MiB.
    EXPECT_EQ(listing[QStringLiteral("blockSize")].toInteger(), MiB);

    const QJsonArray blocks = listing[QStringLiteral("blocks")].toArray();
    // The files fill a little over 5 MiB, so there are five full blocks and a short one. The
    // second and third lie wholly inside the noise and should be stored; the fifth lies wholly
    // inside the smooth data and should be compressed.
    bool sawStored = false;
    bool sawCompressed = false;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const QJsonObject block = blocks[i].toObject();
        // The last block holds whatever is left, so its raw size is not checked.
        if (i + 1 < blocks.size()) {
            EXPECT_EQ(block[QStringLiteral("raw")].toInteger(), MiB) << "block " << i;
        }
        const bool stored = block[QStringLiteral("stored")].toBool();
        (stored ? sawStored : sawCompressed) = true;
        if (!stored) {  // chunks of at most 64 KiB: 16 per full block, then the end marker
            EXPECT_LE(block[QStringLiteral("chunks")].toArray().size(), 17);
        }
    }
    EXPECT_TRUE(sawStored);
    EXPECT_TRUE(sawCompressed);

    const QJsonArray listed = listing[QStringLiteral("entries")].toArray();
    ASSERT_EQ(listed.size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QByteArray& data = files[i].second;
        // Each field is listed as key, subtype and value. The subtype follows the size: 70 fits
        // one byte and gives "1", the empty file's blob gives "A", and 70000 is above 0xFFFF and
        // gives "B".
        const QJsonArray expectedFields = {
            QJsonArray{"PAT", "P", QString::fromUtf8(files[i].first)},
            QJsonArray{"TYP", "1", 70},
            QJsonArray{"DAT", data.size() <= 0xFFFF ? "A" : "B", data.size()},
        };
        const QJsonObject entry = listed[i].toObject();
        EXPECT_EQ(entry[QStringLiteral("fields")].toArray(), expectedFields) << files[i].first.constData();
        // The listing carries a hash in place of the content, so the blob is compared by its
        // SHA-256.
        const QJsonObject dat = entry[QStringLiteral("blobs")].toObject()[QStringLiteral("DAT")].toObject();
        EXPECT_EQ(dat[QStringLiteral("sha256")].toString(), sha256(data)) << files[i].first.constData();
    }
}

TEST(ArchiveContainer, SmallBlockSizeAndEmptyArchiveRoundTrip)
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    // Both blobs are shorter than the 300001-byte pieces of writeFiles, so each reaches the writer
    // in one call. With 4096-byte blocks the writer itself has to spread the 250000 bytes over
    // more than 60 blocks.
    const QList<std::pair<QByteArray, QByteArray>> files = {{"a", compressibleBytes(250000)}, {"b", randomBytes(9999)}};
    writeFiles(small, files, 4096);
    const QList<Entry> entries = readEntriesFromFile(small);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].data, files[0].second);
    EXPECT_EQ(entries[1].data, files[1].second);
    EXPECT_EQ(runArchiveTool({QStringLiteral("list"), small}).exitCode, 0);

    const QString empty = dir.filePath(QStringLiteral("empty"));
    writeFiles(empty, {});
    // An archive without entries is the stream header and nothing more, with no empty block after
    // it.
    EXPECT_EQ(readFile(empty), pbz4Header());
    EXPECT_TRUE(readEntriesFromFile(empty).isEmpty());
}

// The opposite direction: the tool writes and the reader must cope with block layouts and field
// widths that the writer helper does not choose.
TEST(ArchiveContainer, ReadsArchivesTheToolWrites)
{
    QTemporaryDir dir;
    auto dataFile = [&](const QString& name, const QByteArray& bytes) {
        QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    };
    const QByteArray linked = repeatedPattern(2 * MiB + 12345);
    const QByteArray noise = randomBytes(MiB + MiB / 2, 3);
    const QByteArray smooth = compressibleBytes(3 * MiB);
    // Serves twice: as the content of a normal entry, and as an XAT blob placed before DAT, which
    // the reader has to pass over to reach the right bytes.
    const QByteArray xattr = "user.comment=kept aside";
    const QString linkedPath = dataFile(QStringLiteral("linked"), linked);
    const QString noisePath = dataFile(QStringLiteral("noise"), noise);
    const QString smoothPath = dataFile(QStringLiteral("smooth"), smooth);
    const QString smallPath = dataFile(QStringLiteral("small"), "[]");
    const QString xattrPath = dataFile(QStringLiteral("xattr"), xattr);

    auto fileEntryJson = [](const char* name, const QString& path) {
        return QJsonObject{{"name", name}, {"file", path}};
    };
    struct Case {
        const char* label;
        QJsonObject recipe;
        QList<std::pair<QByteArray, QByteArray>> expected;
    };
    // With 16-byte blocks, a 20-character name alone is longer than a block, so a header must be
    // pieced together from several. The last case gives the value 70 eight bytes, so the reader
    // may not insist on the smallest width; its folder entry has no DAT and is expected with empty
    // data.
    const QList<Case> cases = {
        {"chunks matching into earlier chunks, several blocks",
         QJsonObject{{"blocks", "lz4"}, {"chunkSize", 32768}, {"linked", true},
                     {"entries", QJsonArray{fileEntryJson("linked.png", linkedPath)}}},
         {{"linked.png", linked}}},
        {"stored blocks only",
         QJsonObject{{"blocks", "store"},
                     {"entries", QJsonArray{fileEntryJson("lunessa_presets.json", smallPath),
                                            fileEntryJson("noise.png", noisePath)}}},
         {{"lunessa_presets.json", "[]"}, {"noise.png", noise}}},
        {"stored and compressed blocks by turns, chunks over 64 KiB",
         QJsonObject{{"blocks", "alternate"}, {"chunkSize", 200000},
                     {"entries", QJsonArray{fileEntryJson("smooth.heic", smoothPath),
                                            fileEntryJson("noise.png", noisePath)}}},
         {{"smooth.heic", smooth}, {"noise.png", noise}}},
        {"blocks smaller than an entry header",
         QJsonObject{{"blockSize", 16}, {"blocks", "lz4"},
                     {"entries", QJsonArray{fileEntryJson("lunessa_presets.json", smallPath),
                                            fileEntryJson("a_longer_name_than_one_block.png", xattrPath)}}},
         {{"lunessa_presets.json", "[]"}, {"a_longer_name_than_one_block.png", xattr}}},
        {"other field widths, extra fields and blobs, a folder entry",
         QJsonObject{{"entries",
                      QJsonArray{
                          QJsonObject{{"fields", QJsonArray{QJsonArray{"TYP", "8", 70}, QJsonArray{"XAT", "A", xattrPath},
                                                            QJsonArray{"FLG", "*"},
                                                            QJsonArray{"SH2", "H", "ab"},
                                                            QJsonArray{"MTM", "T", ""},
                                                            QJsonArray{"PAT", "P", "wide.png"},
                                                            QJsonArray{"DAT", "C", smoothPath}}}},
                          QJsonObject{{"fields", QJsonArray{QJsonArray{"TYP", "1", 68}, QJsonArray{"PAT", "P", "folder"}}}},
                          fileEntryJson("after.png", smallPath)}}},
         {{"wide.png", smooth}, {"folder", {}}, {"after.png", "[]"}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString recipe = dir.filePath(QStringLiteral("recipe.json"));
        ASSERT_TRUE(writeFile(recipe, QJsonDocument(c.recipe).toJson()));
        const QString archive = dir.filePath(QStringLiteral("tool.lunessawallpapers"));
        const ToolRun run = runArchiveTool({QStringLiteral("create"), archive, recipe});
        // The archive name is the same in each round, so a failed create must stop the test before
        // an earlier case's archive could be read in its place.
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();

        const QList<Entry> entries = readEntriesFromFile(archive);
        ASSERT_EQ(entries.size(), c.expected.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].header.field("PAT")->bytes, c.expected[i].first);
            // Compared inside EXPECT_TRUE so that a mismatch prints the name and not megabytes of
            // binary data.
            EXPECT_TRUE(entries[i].data == c.expected[i].second) << c.expected[i].first.constData();
        }
    }

    // The linked case really depends on the window: its blocks shrink far
    // below what independent chunks of random data could reach.
    const QString recipe = dir.filePath(QStringLiteral("recipe.json"));
    // Takes the recipe by position, so the linked case has to stay first in the list.
    writeFile(recipe, QJsonDocument(cases[0].recipe).toJson());
    const QString archive = dir.filePath(QStringLiteral("linked.lunessawallpapers"));
    ASSERT_EQ(runArchiveTool({QStringLiteral("create"), archive, recipe}).exitCode, 0);
    // The input is 2109497 bytes, so the archive must stay below 527374. Each 32 KiB chunk is
    // random within itself, and without matches into the previous chunk the archive would be about
    // as large as the input.
    EXPECT_LT(QFileInfo(archive).size(), linked.size() / 4);
}

TEST(ArchiveContainer, HeaderFieldsUseTheSmallestWidthAndDecodeBack)
{
    // The numbers sit on both sides of each width limit: 255 is the last to fit one byte and 256
    // needs two, 65536 needs four, and 2^32 needs eight. Blob sizes have no one-byte form, so they
    // start at "A" with two bytes.
    ArchiveHeader header;
    header.addUnsignedInteger("SMA", 255);
    header.addUnsignedInteger("MID", 256);
    header.addUnsignedInteger("BIG", 65536);
    header.addUnsignedInteger("HUG", quint64(1) << 32);
    header.addBlob("DAT", 65535);
    header.addBlob("DBB", 65536);
    header.addBlob("DCC", quint64(1) << 32);
    header.addString("PAT", "x");
    header.addFlag("FLG");
    const QByteArray bytes = header.encode();
    const QByteArray expectedSubtypes = "1248ABCP*";
    QByteArray subtypes;
    for (const ArchiveField& f : header.fields())
        subtypes += f.subtype;
    EXPECT_EQ(subtypes, expectedSubtypes);
    // A 6-byte prefix, then for each field a 3-byte key and 1-byte subtype followed by the value:
    // 74 bytes in all. A string has a 2-byte length before its text, and a flag has no value.
    EXPECT_EQ(bytes.size(), 6 + (4 + 1) + (4 + 2) + (4 + 4) + (4 + 8) + (4 + 2) + (4 + 4) + (4 + 8) + (4 + 2 + 1) + 4);
    // Bytes 4 and 5 hold the header's size, low byte first, and count the prefix too: 74 is stored
    // as 4A 00.
    EXPECT_EQ(quint8(bytes[4]) | (quint8(bytes[5]) << 8), bytes.size());
    // decodeFields takes the fields alone, so the prefix is cut off first.
    EXPECT_EQ(ArchiveHeader::decodeFields(QByteArrayView(bytes).sliced(6)), header);

    ArchiveHeader tooLong;
    // Adding the string succeeds and encode is what throws: 70000 does not fit the 16-bit length.
    tooLong.addString("PAT", QByteArray(70000, 'a'));
    EXPECT_THROW(tooLong.encode(), ArchiveFormatError);
}

TEST(ArchiveContainer, MalformedStreamsAreRefusedWithoutLargeAllocations)
{
    using Kind = ArchiveFormatError::Kind;
    // A complete, valid entry. Cases that put it first show that the error is found after a good
    // entry has been read.
    const QByteArray good = fileEntry("a.png", "hello");
    const QByteArray nameAndType = pathField("a.png") + typeField();
    // Builds a stream with a single block. The payload size in the block header is taken from the
    // payload and so is true; cases that need a false one call blockHeader themselves.
    auto frame = [](quint64 rawSize, const QByteArray& payload, quint64 blockSize = MiB) {
        return pbz4Header(blockSize) + blockHeader(rawSize, quint64(payload.size())) + payload;
    };
    const QByteArray ten(10, 'x');

    struct Case {
        const char* label;
        QByteArray bytes;
        Kind expected;
    };
    // The kind tells input that ends too early (truncated) from input that contradicts itself. A
    // block size of 16 MiB passes and fails only later for lack of bytes, while one byte more is a
    // badBlock. Sixteen LZ4 bytes can decode to roughly 4 KB at most, so a chunk claiming 15 MiB
    // from them is refused. The string of declared length 100 has 200 bytes after its header, yet
    // must be badHeader: a field may not reach beyond its own header even when the stream goes on.
    const QList<Case> cases = {
        {"empty file", {}, Kind::truncated},
        {"not a block stream", QByteArray("PK\x03\x04 and more bytes", 20), Kind::badMagic},
        {"stream header cut", QByteArray("pbz4\0\0", 6), Kind::truncated},
        {"block size zero", pbz4Header(0), Kind::badBlock},
        {"block size past the limit", pbz4Header(quint64(1) << 40), Kind::badBlock},
        {"block header cut", pbz4Header() + QByteArray(10, '\0'), Kind::truncated},
        {"block payload cut", pbz4Header() + blockHeader(MiB, MiB) + good, Kind::truncated},
        {"huge block declared over a few bytes",
         pbz4Header(16 * MiB) + blockHeader(16 * MiB, 15 * MiB) + good, Kind::truncated},
        {"block size over 16 MiB", pbz4Header(16 * MiB + 1), Kind::badBlock},
        {"block larger than the block size", frame(2000, QByteArray(2000, 'a'), 1000), Kind::badBlock},
        {"payload larger than its block", pbz4Header() + blockHeader(100, 200) + QByteArray(200, 'a'), Kind::badBlock},
        {"compressed chunk larger than the block", frame(MiB, lz4ChunkHeader(2 * MiB, 4) + "abcd" + "bv4$"),
         Kind::badBlock},
        {"stored chunk larger than the block", frame(MiB, storedChunkHeader(2 * MiB) + ten + "bv4$"),
         Kind::badBlock},
        {"chunk declaring more than its bytes can decode to",
         frame(16 * MiB, lz4ChunkHeader(15 * MiB, 16) + QByteArray(16, '\x1f') + "bv4$", 16 * MiB),
         Kind::badBlock},
        {"compressed chunk running past the block", frame(1000, lz4ChunkHeader(1000, 500) + ten), Kind::badBlock},
        {"chunk that does not decode", frame(1000, lz4ChunkHeader(1000, 10) + QByteArray(10, '\xff') + "bv4$"),
         Kind::badBlock},
        {"chunk chain without end marker", frame(20, storedChunkHeader(10) + ten), Kind::badBlock},
        {"bytes after the end marker", frame(100, storedChunkHeader(10) + ten + "bv4$" + "xx"), Kind::badBlock},
        {"chunks short of the block", frame(100, storedChunkHeader(10) + ten + "bv4$"), Kind::badBlock},
        {"unknown chunk type", frame(100, QByteArray("bv4x") + ten), Kind::badBlock},
        {"entry header cut in its prefix", storedStream(good + "AA01\x20"), Kind::truncated},
        {"entry header cut in its fields", storedStream(entryHeader(nameAndType).left(12)), Kind::truncated},
        {"header size below 6", storedStream(entryHeader({}, 5) + nameAndType), Kind::badHeader},
        {"string running past the header",
         storedStream(entryHeader(QByteArray("PATP\x64\x00", 6) + "abc") + QByteArray(200, 'z')), Kind::badHeader},
        {"field value running past the header", storedStream(entryHeader(nameAndType + QByteArray("DATC\1\0\0", 7))), Kind::badHeader},
        {"unknown field subtype", storedStream(entryHeader(nameAndType + "XYZQ")), Kind::badHeader},
        {"entry without magic", storedStream(good + QByteArray("ZZ01\x06\x00", 6)), Kind::badMagic},
        {"blob cut", storedStream(entryHeader(nameAndType + QByteArray("DATA\x64\x00", 6)) + ten), Kind::truncated},
        {"blob of 1 TiB declared over a few bytes", storedStream(entryHeader(nameAndType + dataFieldC(quint64(1) << 40)) + ten),
         Kind::truncated},
        {"blob of 1 GiB declared over a few bytes", storedStream(entryHeader(nameAndType + dataFieldC(1024 * MiB)) + ten),
         Kind::truncated},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Any allocation of a declared size (100 MiB or more in every case
        // that declares one) runs into the cap and fails the test.
        withAddressSpaceCap(64 * MiB, [&] {
            // The failures recorded here are not fatal, so the remaining cases still run.
            try {
                // Reads headers and DAT blobs alike, so a false blob size is reached as well as a
                // false block size.
                readEntriesFromBytes(c.bytes);
                ADD_FAILURE() << "accepted";
            } catch (const ArchiveFormatError& error) {
                // Only the kind is compared; the message is printed to help when it differs, and
                // its wording may change freely.
                EXPECT_EQ(error.kind(), c.expected) << error.what();
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "allocated a declared size";
            }
        });
    }
}
