#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>

class QImageReader;

// Memory for the large bitmaps and buffers of an apply (decoded sources,
// slices, encoder output): each one is mapped on its own and marked for
// transparent huge pages. Fresh memory is paid for page by page on its first
// touch; a 4K-display slice is 8,000 small pages but only 16 huge ones, which
// on virtual machines makes the difference between milliseconds and a third
// of a second per bitmap. The pages are also backed in one call rather than
// one fault at a time (each fault is a trap, dear under a hypervisor). Below
// kMinBytes the ordinary allocator serves.
namespace lunessa::LargeImage {

inline constexpr std::size_t kMinBytes = std::size_t(4) << 20;

// An image of that size and format (pixels undefined), null when it cannot
// be allocated. Copies and conversions of it are ordinary images.
QImage allocate(QSize size, QImage::Format format);

// reader.read() into an image from allocate() when the reader tells the
// size and format it decodes to; the reader's own image otherwise.
QImage read(QImageReader& reader);

// A writable buffer of a fixed size, mapped like the images above.
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(std::size_t bytes);
    ~Buffer();
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isNull() const { return m_data == nullptr; }
    // Backs the first `bytes` with pages in one go (rounded up to a few
    // MiB) before they are written; optional, the pages fault in otherwise.
    void prepare(std::size_t bytes);

private:
    void release();
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_prepared = 0;
    bool m_mapped = false;
};

} // namespace lunessa::LargeImage
