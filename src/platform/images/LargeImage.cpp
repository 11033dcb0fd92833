#include "platform/images/LargeImage.h"

#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include <sys/mman.h>

namespace lunessa::LargeImage {

namespace {

struct Mapping {
    void* address = nullptr;
    std::size_t length = 0;
};

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it and the pages fault in as usual
#endif

// Backs [address, address + bytes) with writable pages in one call instead of
// one page fault per page.
void populate(void* address, std::size_t bytes)
{
    madvise(address, bytes, MADV_POPULATE_WRITE);
}

// A private anonymous mapping advised for huge pages; nullptr on failure.
void* map(std::size_t bytes)
{
    void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return nullptr;
    // Only advice: where the kernel has no huge pages the mapping works as it is.
    madvise(address, bytes, MADV_HUGEPAGE);
    return address;
}

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

} // namespace

QImage allocate(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    // Indexed formats need a colour table and the small ones gain nothing.
    if (depth < 8 || bytes < qint64(kMinBytes) || bytesPerLine > std::numeric_limits<int>::max())
        return QImage(size, format);
    void* address = map(std::size_t(bytes));
    if (!address)
        return QImage(size, format);
    // Every pixel is written: back them all at once.
    populate(address, std::size_t(bytes));
    auto* mapping = new Mapping{address, std::size_t(bytes)};
    QImage image(static_cast<uchar*>(address), size.width(), size.height(), qsizetype(bytesPerLine), format, &unmap,
                 mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

QImage read(QImageReader& reader)
{
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    // A scaled or clipped read decodes to another size: the reader allocates then.
    if (size.isValid() && format != QImage::Format_Invalid && !reader.scaledSize().isValid()
        && !reader.clipRect().isValid() && !reader.scaledClipRect().isValid()) {
        QImage image = allocate(size, format);
        if (!image.isNull() && reader.read(&image))
            return image;
        if (!image.isNull())
            return {};  // the reader's error stays in errorString()
    }
    return reader.read();
}

Buffer::Buffer(std::size_t bytes) : m_size(bytes)
{
    if (bytes >= kMinBytes) {
        m_data = static_cast<unsigned char*>(map(bytes));
        m_mapped = m_data != nullptr;
    }
    if (!m_data)
        m_data = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!m_data)
        m_size = 0;
}

void Buffer::prepare(std::size_t bytes)
{
    if (!m_mapped || bytes <= m_prepared)
        return;
    // In steps of 4 MiB (two huge pages), so a buffer sized for the worst case
    // only gets pages for what is written.
    constexpr std::size_t kStep = std::size_t(4) << 20;
    const std::size_t end = std::min(m_size, (bytes + kStep - 1) / kStep * kStep);
    populate(m_data + m_prepared, end - m_prepared);
    m_prepared = end;
}

Buffer::~Buffer()
{
    release();
}

Buffer::Buffer(Buffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_prepared(std::exchange(other.m_prepared, 0)), m_mapped(std::exchange(other.m_mapped, false))
{
}

Buffer& Buffer::operator=(Buffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_prepared = std::exchange(other.m_prepared, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

void Buffer::release()
{
    if (m_data && m_mapped)
        munmap(m_data, m_size);
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_prepared = 0;
    m_mapped = false;
}

} // namespace lunessa::LargeImage
