/*
 * Draws a configured image as the program's logo. The image file is read with a size limit, the
 * decoder and renderer are reached through a module loaded at run time, and the terminal is asked
 * which graphics protocol it speaks. build_image_screen runs these steps in order and turns each
 * failure into a warning and an absent result, so show_image_logo reports false and its caller
 * prints the text screen instead. The environment is gathered once by current_image_environment
 * and passed in, so the steps read no process state themselves.
 */
#include "ui/image_logo.hpp"

#include "ui/image_module.hpp"
#include "ui/image_pipeline.hpp"
#include "ui/image_screen.hpp"
#include "util/log.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace dunefold::ui {

namespace {

// Owns a read-only descriptor and closes it on every return path of read_image_file; a failed open
// keeps -1, which is never closed. Copying is deleted so that two owners never close the same
// descriptor.
class ReadFd {
public:
    // Without blocking, so that a named pipe given as the image cannot hang the run.
    explicit ReadFd(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~ReadFd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

ImageEnvironment current_image_environment() {
    ImageEnvironment environment;
    if (const char* program = std::getenv("TERM_PROGRAM")) {
        environment.term_program = program;
    }
    environment.module_candidates = image_module_candidates();
    return environment;
}

util::Result<std::string> read_image_file(const std::filesystem::path& path) {
    const ReadFd fd(path);
    if (fd.get() < 0) {
        return util::failure(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return util::failure(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return util::failure(std::strerror(EISDIR));
    }
    // A named pipe or device opened without blocking is rejected here, before any read could wait
    // on it.
    if (!S_ISREG(st.st_mode)) {
        return util::failure("not a regular file");
    }
    // The size is checked here and again while reading, since the file can grow between fstat and
    // the reads.
    if (static_cast<std::uintmax_t>(st.st_size) > k_max_image_file_bytes) {
        return util::failure("file too large (" + std::to_string(st.st_size) + " bytes; at most " +
                             std::to_string(k_max_image_file_bytes) + ")");
    }
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return util::failure(std::strerror(errno));
        }
        // End of file returns everything read so far; an empty file yields an empty string.
        if (n == 0) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > k_max_image_file_bytes) {
            return util::failure("file too large (more than " + std::to_string(k_max_image_file_bytes) + " bytes)");
        }
    }
}

std::optional<std::string> build_image_screen(const std::string& image_path,
                                              const std::vector<std::string>& info_lines,
                                              const ImageEnvironment& environment) {
    const std::string path = util::expand_tilde(image_path);
    auto load_failed = [&path](const std::string& error) {
        util::log_warning("Failed to load image '" + path + "': " + error);
        return std::nullopt;
    };
    auto file = read_image_file(path);
    if (!file) {
        return load_failed(file.error());
    }
    // The module is loaded only after the file was read, so a missing file is reported without
    // touching it. api points into the loaded library, so module must stay alive for every use of
    // api below.
    auto module = ImageModule::load(environment.module_candidates);
    if (!module) {
        return load_failed(module.error());
    }
    const ImageModuleApi& api = module.value().api();
    auto image = api.decode(file.value());
    if (!image) {
        return load_failed(image.error());
    }

    // The terminal is queried only once an image has decoded, so a bad file never switches the
    // terminal to raw input. An error means asking failed; an empty optional means no protocol was
    // found.
    auto backend = detect_image_backend(environment.term_program, environment.tty_path, environment.timeout);
    if (!backend) {
        util::log_warning("Failed to detect image backend: " + backend.error());
        return std::nullopt;
    }
    if (!backend.value()) {
        util::log_warning("No supported image protocol detected, falling back to ASCII");
        return std::nullopt;
    }

    const RenderRequest request{*backend.value(), &info_lines, 256};
    auto rendered = api.render(image.value(), request);
    if (!rendered) {
        util::log_warning("Image rendering failed: " + rendered.error() + ", falling back to ASCII");
        return std::nullopt;
    }
    // For example, a kitty image under ghostty gets 2 added, so a first ESC[10A becomes ESC[12A
    // before the text is framed.
    const unsigned extra = cursor_up_correction(rendered.value(), environment.term_program);
    std::string screen = image_screen_text(add_to_first_cursor_up(rendered.value(), extra));
    // The printing leaves out text that looks blank once escape sequences are
    // skipped, which an image sequence can look like; printing only the empty
    // frame would lose the whole screen.
    if (screen == image_screen_text("")) {
        // image_screen_text of an empty string is "\n\n", so a result equal to it means every
        // rendered line was dropped as blank.
        util::log_warning("Image rendering failed: the drawing looks blank beside no visible text, falling back to ASCII");
        return std::nullopt;
    }
    return screen;
}

bool show_image_logo(const std::string& image_path, const std::vector<std::string>& info_lines) {
    auto screen = build_image_screen(image_path, info_lines, current_image_environment());
    if (!screen) {
        return false;
    }
    std::fwrite(screen->data(), 1, screen->size(), stdout);
    std::fflush(stdout);
    return true;
}

}  // namespace dunefold::ui
