#pragma once

namespace lunessa {

// Initialises libheif once per process (thread-safe); the library stays
// initialised until the process ends. Every user of libheif calls this first.
void ensureHeifInitialized();

} // namespace lunessa
