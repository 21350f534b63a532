/*
 * Finds and loads the shared module that holds the decoder and renderer. image_module_candidates
 * lists where to look. ImageModule::load opens the first existing path, fetches the operations
 * table from its entry symbol and checks the version. Only then does it hand out an ImageModule,
 * which keeps the library open.
 */
#include "ui/image_module.hpp"

#include <dlfcn.h>
#include <system_error>

#ifndef DUNEFOLD_IMAGE_MODULE_DIR
#define DUNEFOLD_IMAGE_MODULE_DIR "/usr/lib/dunefold"
#endif

namespace dunefold::ui {

void ImageModule::Close::operator()(void* handle) const noexcept {
    ::dlclose(handle);
}

util::Result<ImageModule> ImageModule::load(const std::vector<std::filesystem::path>& candidates) {
    std::string looked_in;
    for (const auto& path : candidates) {
        std::error_code ec;
        // Missing paths are only collected for the final message. A path that exists but fails to
        // load or to pass the check ends the search with an error instead of trying the next one.
        if (!std::filesystem::is_regular_file(path, ec)) {
            looked_in += (looked_in.empty() ? "" : ", ") + path.string();
            continue;
        }
        // glib, which the renderer brings in, must never be unloaded.
        std::unique_ptr<void, Close> handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
        if (!handle) {
            const char* error = ::dlerror();
            return util::failure("cannot load the image module: " + std::string(error ? error : path.string()));
        }
        using Entry = const ImageModuleApi* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle.get(), k_image_module_entry));
        const ImageModuleApi* api = entry ? entry() : nullptr;
        if (api == nullptr || api->version != k_image_module_version) {
            return util::failure("the image module " + path.string() + " belongs to another build");
        }
        return ImageModule(std::move(handle), api);
    }
    return util::failure("image module not found (looked for " + looked_in + ")");
}

std::vector<std::filesystem::path> image_module_candidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    // When /proc/self/exe cannot be read, only the installed directory is tried.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(self.parent_path() / k_image_module_file);
    }
    candidates.push_back(std::filesystem::path(DUNEFOLD_IMAGE_MODULE_DIR) / k_image_module_file);
    return candidates;
}

}  // namespace dunefold::ui
