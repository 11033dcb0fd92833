#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Reading TIFF files reduced while their rows come in: each block of k x k
// stored pixels is averaged into one as the scanlines are read, so memory
// holds a row and the reduced picture, never the full-size bitmap. Qt's
// reader decodes the whole picture first.
namespace lunessa::TiffReader {

// The file's first picture reduced by the largest whole factor that keeps
// both sides at least `atLeast` (the stored size when none does), as stored
// (the orientation tag not applied), with the file's ICC colour space. Each
// few rows tick the read's progress (ReadProgress). Only 8-bit RGB, RGBA and
// grey files with their samples interleaved are read here; for any other
// file, and on any failure, a null image: the caller falls back.
QImage readReduced(const QString& path, QSize atLeast);

} // namespace lunessa::TiffReader
