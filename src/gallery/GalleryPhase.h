#pragma once

namespace lunessa {

// Phase of the gallery's current thumbnail run.
enum class GalleryPhase {
    loading, // a run is under way
    loaded,  // the last run ended normally, also when images were skipped
    failed,  // the last run stalled
};

} // namespace lunessa
