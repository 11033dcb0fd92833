// The archive container and its LZ4 block stream, entry by entry.
#include "FuzzSupport.h"

#include "platform/formats/ArchiveReader.h"

#include <QBuffer>

#include <exception>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lunessa::fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QBuffer works on this array in place, so it must outlive buffer and reader.
    QByteArray bytes = lunessa::fuzz::bytesOf(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        lunessa::ArchiveReader reader(&buffer);
        // Ends when no header is left; a std::exception from the reader also ends the input, as an
        // accepted outcome.
        while (const auto header = reader.nextHeader()) {
            const lunessa::ArchiveField* blob = header->field("DAT");
            // An entry without a DAT blob goes straight to the next header.
            if (blob && blob->kind() == lunessa::ArchiveField::Kind::blob)
                (void)reader.readBlob("DAT");
        }
    } catch (const std::exception&) {
    }
    return 0;
}
