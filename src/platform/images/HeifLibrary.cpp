/*
 * Defines C functions under libheif's own names that pass their arguments unchanged to the shared
 * library, opened at run time. A first call goes from the forwarder through heifFunction to
 * heifLibrary, which opens the library if no earlier call has; later calls go straight through the
 * pointer the forwarder keeps. ensureHeifInitialized takes the same path, since the heif_init it
 * calls is the forwarder defined further down. The shared state is the library handle, the
 * function pointers and the initialisation flag, all function-local statics. A library or function
 * that cannot be found ends the process through qFatal, so callers get no error value for it.
 */
#include "platform/images/HeifLibrary.h"

#include <QtGlobal>

#include <libheif/heif.h>

#include <dlfcn.h>

// libheif and the codecs it brings with it (x265, aom, dav1d, libde265: some
// 25 MB of code with tens of thousands of relocations) are not linked into the
// program: the dynamic loader would map and relocate them at every start,
// though they are needed only once an HEIC file is read or written. The
// functions of libheif the program calls are defined here instead; each looks
// up its namesake in the library, loaded on the first call, and forwards to it.
// A function of libheif used elsewhere and missing here fails the link, so
// none is silently left out.

namespace lunessa {

namespace {

// The handle is never closed: the function pointers kept by the forwarders point into the library
// and would dangle after a dlclose.
void* heifLibrary()
{
    // If several threads arrive together, one runs the lambda and the others wait for its result,
    // so the library is opened once.
    static void* const library = [] {
        // RTLD_NOW resolves the library's undefined functions here, so a broken installation shows
        // up at loading rather than in the middle of a decode. RTLD_LOCAL keeps its symbols from
        // serving later loaded libraries.
        void* handle = dlopen(LUNESSA_HEIF_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            qFatal("Cannot load %s: %s", LUNESSA_HEIF_SONAME, dlerror());
        return handle;
    }();
    return library;
}

// Function is a function type taken from the declaration in heif.h, not a pointer type. Nothing
// compares it with what the library really contains, so the header compiled against and the
// library loaded must agree on the signature.
template <typename Function>
Function* heifFunction(const char* name)
{
    // The search is tied to the library's handle. A search through the program's global symbols
    // could find the forwarder of the same name, which would then call itself without end.
    void* found = dlsym(heifLibrary(), name);
    if (!found)
        qFatal("%s has no function %s", LUNESSA_HEIF_SONAME, name);
    return reinterpret_cast<Function*>(found);
}

} // namespace

// Calls after the first only test the static. Threads that come during the first call wait until
// heif_init has returned, so none goes on with a half-initialised library.
void ensureHeifInitialized()
{
    // The value is a dummy: the static exists for the one-time run of its initialiser. That run
    // also sets up the statics in heif_init and heifLibrary, which do not call back here, so the
    // nested waits cannot lock up.
    static const bool initialized = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)initialized;
}

} // namespace lunessa

// Looked up once per function, on its first call (thread-safe).
#define LUNESSA_HEIF_FORWARD(name, ...)                                                                   \
    static auto* const real = lunessa::heifFunction<decltype(::name)>(#name);                             \
    return real(__VA_ARGS__)

extern "C" {

// ---- library ----
heif_error heif_init(heif_init_params* params) { LUNESSA_HEIF_FORWARD(heif_init, params); }
// The parameters must match heif.h: C linkage allows no overloads, so a differing list is a
// conflict and not a second function.
heif_filetype_result heif_check_filetype(const uint8_t* data, int len)
{
    LUNESSA_HEIF_FORWARD(heif_check_filetype, data, len);
}

// ---- context ----
heif_context* heif_context_alloc(void) { LUNESSA_HEIF_FORWARD(heif_context_alloc); }
void heif_context_free(heif_context* context) { LUNESSA_HEIF_FORWARD(heif_context_free, context); }
heif_error heif_context_read_from_file(heif_context* context, const char* filename, const heif_reading_options* options)
{
    LUNESSA_HEIF_FORWARD(heif_context_read_from_file, context, filename, options);
}
// Returning the call's result is valid in a void function too, because the forwarded call is
// itself of type void; one macro therefore serves both kinds.
void heif_context_set_maximum_image_size_limit(heif_context* ctx, int maximum_width)
{
    LUNESSA_HEIF_FORWARD(heif_context_set_maximum_image_size_limit, ctx, maximum_width);
}
heif_error heif_context_get_primary_image_handle(heif_context* ctx, heif_image_handle** handle)
{
    LUNESSA_HEIF_FORWARD(heif_context_get_primary_image_handle, ctx, handle);
}
int heif_context_get_number_of_top_level_images(heif_context* ctx)
{
    LUNESSA_HEIF_FORWARD(heif_context_get_number_of_top_level_images, ctx);
}
int heif_context_get_list_of_top_level_image_IDs(heif_context* ctx, heif_item_id* ID_array, int count)
{
    LUNESSA_HEIF_FORWARD(heif_context_get_list_of_top_level_image_IDs, ctx, ID_array, count);
}
heif_error heif_context_get_image_handle(heif_context* ctx, heif_item_id id, heif_image_handle** handle)
{
    LUNESSA_HEIF_FORWARD(heif_context_get_image_handle, ctx, id, handle);
}
heif_error heif_context_set_primary_image(heif_context* context, heif_image_handle* handle)
{
    LUNESSA_HEIF_FORWARD(heif_context_set_primary_image, context, handle);
}
heif_error heif_context_get_encoder_for_format(heif_context* context, heif_compression_format format,
                                               heif_encoder** encoder)
{
    LUNESSA_HEIF_FORWARD(heif_context_get_encoder_for_format, context, format, encoder);
}
heif_error heif_context_encode_image(heif_context* context, const heif_image* image, heif_encoder* encoder,
                                     const heif_encoding_options* options, heif_image_handle** handle)
{
    LUNESSA_HEIF_FORWARD(heif_context_encode_image, context, image, encoder, options, handle);
}
heif_error heif_context_add_XMP_metadata(heif_context* context, const heif_image_handle* handle, const void* data,
                                         int size)
{
    LUNESSA_HEIF_FORWARD(heif_context_add_XMP_metadata, context, handle, data, size);
}
// The writer holds a callback of the program, which the library runs before this call returns;
// userdata is handed to it untouched.
heif_error heif_context_write(heif_context* context, heif_writer* writer, void* userdata)
{
    LUNESSA_HEIF_FORWARD(heif_context_write, context, writer, userdata);
}

// ---- image handles ----
void heif_image_handle_release(const heif_image_handle* handle)
{
    LUNESSA_HEIF_FORWARD(heif_image_handle_release, handle);
}
int heif_image_handle_get_width(const heif_image_handle* handle)
{
    LUNESSA_HEIF_FORWARD(heif_image_handle_get_width, handle);
}
int heif_image_handle_get_height(const heif_image_handle* handle)
{
    LUNESSA_HEIF_FORWARD(heif_image_handle_get_height, handle);
}
int heif_image_handle_has_alpha_channel(const heif_image_handle* handle)
{
    LUNESSA_HEIF_FORWARD(heif_image_handle_has_alpha_channel, handle);
}
heif_color_profile_type heif_image_handle_get_color_profile_type(const heif_image_handle* handle)
{
    LUNESSA_HEIF_FORWARD(heif_image_handle_get_color_profile_type, handle);
}
// Gives the byte count for the buffer that heif_image_handle_get_raw_color_profile fills; that
// call takes no size, so the caller must ask here first.
size_t heif_image_handle_get_raw_color_profile_size(const heif_image_handle* handle)
{
    LUNESSA_HEIF_FORWARD(heif_image_handle_get_raw_color_profile_size, handle);
}
heif_error heif_image_handle_get_raw_color_profile(const heif_image_handle* handle, void* out_data)
{
    LUNESSA_HEIF_FORWARD(heif_image_handle_get_raw_color_profile, handle, out_data);
}
// A progress callback set in the options runs inside this call.
heif_error heif_decode_image(const heif_image_handle* in_handle, heif_image** out_img, heif_colorspace colorspace,
                             heif_chroma chroma, const heif_decoding_options* options)
{
    LUNESSA_HEIF_FORWARD(heif_decode_image, in_handle, out_img, colorspace, chroma, options);
}

// ---- images ----
heif_error heif_image_create(int width, int height, heif_colorspace colorspace, heif_chroma chroma,
                             heif_image** image)
{
    LUNESSA_HEIF_FORWARD(heif_image_create, width, height, colorspace, chroma, image);
}
void heif_image_release(const heif_image* image) { LUNESSA_HEIF_FORWARD(heif_image_release, image); }
heif_error heif_image_add_plane(heif_image* image, heif_channel channel, int width, int height, int bit_depth)
{
    LUNESSA_HEIF_FORWARD(heif_image_add_plane, image, channel, width, height, bit_depth);
}
int heif_image_get_width(const heif_image* image, heif_channel channel)
{
    LUNESSA_HEIF_FORWARD(heif_image_get_width, image, channel);
}
// Has the same signature as heif_image_get_width, so the wrong name in the macro would still
// compile and return the other side.
int heif_image_get_height(const heif_image* image, heif_channel channel)
{
    LUNESSA_HEIF_FORWARD(heif_image_get_height, image, channel);
}
// The pointer leads into the image's own memory and is valid only until heif_image_release. Rows
// lie out_stride bytes apart, which can be more than the pixels of a row take.
uint8_t* heif_image_get_plane(heif_image* image, heif_channel channel, int* out_stride)
{
    LUNESSA_HEIF_FORWARD(heif_image_get_plane, image, channel, out_stride);
}
const uint8_t* heif_image_get_plane_readonly(const heif_image* image, heif_channel channel, int* out_stride)
{
    LUNESSA_HEIF_FORWARD(heif_image_get_plane_readonly, image, channel, out_stride);
}
heif_error heif_image_set_nclx_color_profile(heif_image* image, const heif_color_profile_nclx* profile)
{
    LUNESSA_HEIF_FORWARD(heif_image_set_nclx_color_profile, image, profile);
}
heif_color_profile_nclx* heif_nclx_color_profile_alloc() { LUNESSA_HEIF_FORWARD(heif_nclx_color_profile_alloc); }
void heif_nclx_color_profile_free(heif_color_profile_nclx* profile)
{
    LUNESSA_HEIF_FORWARD(heif_nclx_color_profile_free, profile);
}

// ---- encoders and options ----
void heif_encoder_release(heif_encoder* encoder) { LUNESSA_HEIF_FORWARD(heif_encoder_release, encoder); }
heif_error heif_encoder_set_lossless(heif_encoder* encoder, int enable)
{
    LUNESSA_HEIF_FORWARD(heif_encoder_set_lossless, encoder, enable);
}
heif_error heif_encoder_set_lossy_quality(heif_encoder* encoder, int quality)
{
    LUNESSA_HEIF_FORWARD(heif_encoder_set_lossy_quality, encoder, quality);
}
heif_error heif_encoder_set_parameter_string(heif_encoder* encoder, const char* name, const char* value)
{
    LUNESSA_HEIF_FORWARD(heif_encoder_set_parameter_string, encoder, name, value);
}
heif_encoding_options* heif_encoding_options_alloc() { LUNESSA_HEIF_FORWARD(heif_encoding_options_alloc); }
void heif_encoding_options_free(heif_encoding_options* options)
{
    LUNESSA_HEIF_FORWARD(heif_encoding_options_free, options);
}
// The library allocates the structure and fills in its defaults, so callers change just the fields
// they need and hand it back to heif_decoding_options_free.
heif_decoding_options* heif_decoding_options_alloc() { LUNESSA_HEIF_FORWARD(heif_decoding_options_alloc); }
void heif_decoding_options_free(heif_decoding_options* options)
{
    LUNESSA_HEIF_FORWARD(heif_decoding_options_free, options);
}

} // extern "C"
