// JPEG through libjpeg-turbo. The library reports a fatal error by calling
// error_exit, which by default ends the process; ours jumps back instead. Every
// jump target sits in a small function that holds only plain C data, so a jump
// never skips a C++ destructor; the C++ side allocates between those calls,
// and the row consumer they call holds no objects of its own.

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <vector>

#include "core/icon/lanczos_resampler.h"
#include "core/icon/picture_codecs.h"
#include "core/platform/lazy_library.h"

namespace mirrovane::icon {

namespace {

// A progressive file can hold any number of scans over the same pixels; far
// more than any encoder writes only serves to make decoding endless.
constexpr int kMaxScans = 1000;

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct JpegProgress {
    jpeg_progress_mgr base;
};

extern "C" void jpeg_error_exit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings (a truncated file, a corrupt stretch) are not printed; libjpeg
// still decodes what it can, as viewers do.
extern "C" void jpeg_silent_output(j_common_ptr) {}

extern "C" void jpeg_scan_limit(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
        auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
        std::snprintf(manager->message, sizeof manager->message, "more than %d scans", kMaxScans);
        std::longjmp(manager->jump, 1);
    }
}

// The library's state, set up and torn down around the guarded calls.
struct JpegSession {
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    JpegProgress progress{};
    bool created = false;

    JpegSession() = default;
    ~JpegSession() {
        if (created) jpeg_destroy_decompress(&info);
    }
    JpegSession(const JpegSession&) = delete;
    JpegSession& operator=(const JpegSession&) = delete;
};

// Reads the header and chooses the output colour space. Plain data only.
bool read_header_guarded(JpegSession* session, const unsigned char* bytes, unsigned long size) {
    session->info.err = jpeg_std_error(&session->error.base);
    session->error.base.error_exit = jpeg_error_exit;
    session->error.base.output_message = jpeg_silent_output;
    session->error.message[0] = '\0';
    if (setjmp(session->error.jump)) return false;
    jpeg_create_decompress(&session->info);
    session->created = true;
    session->progress.base.progress_monitor = jpeg_scan_limit;
    session->info.progress = &session->progress.base;
    jpeg_mem_src(&session->info, bytes, size);
    jpeg_read_header(&session->info, TRUE);
    const J_COLOR_SPACE stored = session->info.jpeg_color_space;
    session->info.out_color_space = stored == JCS_CMYK || stored == JCS_YCCK ? JCS_CMYK : JCS_EXT_RGBA;
    return true;
}

// Where decoded rows go: straight into a whole picture, or one at a time
// through a buffer to a consumer.
struct RowTarget {
    unsigned char* rows = nullptr;  // the picture, or the one-row buffer
    std::size_t stride = 0;         // 0 when every row lands in the buffer
    void (*take_row)(void* context, unsigned char* row) = nullptr;
    void* context = nullptr;
};

// Decodes every row into the target. Plain data only.
bool read_rows_guarded(JpegSession* session, const RowTarget* target) {
    if (setjmp(session->error.jump)) return false;
    jpeg_start_decompress(&session->info);
    while (session->info.output_scanline < session->info.output_height) {
        JSAMPROW row = target->rows + session->info.output_scanline * target->stride;
        jpeg_read_scanlines(&session->info, &row, 1);
        if (target->take_row) target->take_row(target->context, row);
    }
    jpeg_finish_decompress(&session->info);
    return true;
}

// The four bytes of CMYK pixels become RGBA in place. Files written with an
// Adobe marker (almost every CMYK JPEG) store the inks inverted, 255 for none.
void convert_cmyk(std::uint8_t* pixel, std::size_t count, bool inverted) {
    for (std::size_t i = 0; i < count; ++i, pixel += 4) {
        unsigned inks[4] = {pixel[0], pixel[1], pixel[2], pixel[3]};
        if (!inverted)
            for (unsigned& ink : inks) ink = 255 - ink;
        for (int channel = 0; channel < 3; ++channel)
            pixel[channel] = static_cast<std::uint8_t>(inks[channel] * inks[3] / 255);
        pixel[3] = 255;
    }
}

struct ResizingConsumer {
    Lanczos3Resizer* resizer;
    std::size_t width;
    bool cmyk;
    bool inverted;
};

void resize_row(void* context, unsigned char* row) {
    const auto* consumer = static_cast<const ResizingConsumer*>(context);
    if (consumer->cmyk) convert_cmyk(row, consumer->width, consumer->inverted);
    consumer->resizer->add_row(row);
}

CoreError jpeg_failure(const JpegSession& session) {
    return CoreError::operation_failed(std::string("undecodable JPEG data: ") + session.error.message);
}

Result<void> begin_jpeg(JpegSession& session, std::string_view bytes) {
    if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xD8)
        return unexpected(CoreError::operation_failed("not a JPEG file"));
    if (auto failure = platform::lazy_library_failure(platform::LazyLibrary::Jpeg))
        return unexpected(CoreError::operation_failed(std::move(*failure)));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!read_header_guarded(&session, data, static_cast<unsigned long>(bytes.size())))
        return unexpected(jpeg_failure(session));
    return check_picture_size(session.info.image_width, session.info.image_height);
}

}  // namespace

Result<RgbaCanvas> decode_jpeg(std::string_view bytes) {
    JpegSession session;
    TRY(begin_jpeg(session, bytes));
    RgbaCanvas canvas(session.info.image_width, session.info.image_height);
    RowTarget target;
    target.rows = canvas.data();
    target.stride = 4 * std::size_t{canvas.width()};
    if (!read_rows_guarded(&session, &target)) return unexpected(jpeg_failure(session));
    if (session.info.out_color_space == JCS_CMYK)
        convert_cmyk(canvas.data(), canvas.pixel_count(), session.info.saw_Adobe_marker);
    return canvas;
}

Result<RgbaCanvas> decode_jpeg_resized(std::string_view bytes, std::uint32_t width, std::uint32_t height) {
    JpegSession session;
    TRY(begin_jpeg(session, bytes));
    Lanczos3Resizer resizer(session.info.image_width, session.info.image_height, width, height);
    std::vector<unsigned char> row(4 * std::size_t{session.info.image_width});
    ResizingConsumer consumer{&resizer, session.info.image_width, session.info.out_color_space == JCS_CMYK,
                              session.info.saw_Adobe_marker != 0};
    RowTarget target;
    target.rows = row.data();
    target.take_row = resize_row;
    target.context = &consumer;
    if (!read_rows_guarded(&session, &target)) return unexpected(jpeg_failure(session));
    return resizer.finish();
}

}  // namespace mirrovane::icon
