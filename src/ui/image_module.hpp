#pragma once

#include "ui/image_module_api.hpp"
#include "util/result.hpp"

#include <filesystem>
#include <memory>
#include <vector>

namespace dunefold::ui {

/// The loaded image module; unloading it is left to the destructor.
class ImageModule {
public:
    /// Loads the first of `candidates` that exists and checks its version.
    static util::Result<ImageModule> load(const std::vector<std::filesystem::path>& candidates);

    [[nodiscard]] const ImageModuleApi& api() const { return *m_api; }

private:
    struct Close {
        void operator()(void* handle) const noexcept;
    };
    ImageModule(std::unique_ptr<void, Close> handle, const ImageModuleApi* api)
        : m_handle(std::move(handle)), m_api(api) {}

    std::unique_ptr<void, Close> m_handle;
    const ImageModuleApi* m_api;
};

/// Where the module is looked for: next to the running program, then in the
/// library directory the program was configured to be installed with.
std::vector<std::filesystem::path> image_module_candidates();

}  // namespace dunefold::ui
